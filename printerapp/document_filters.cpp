// SPDX-License-Identifier: Apache-2.0
#include "document_filters.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "app_paths.h"
#include "filter_chain.h"
#include "job_cancel_guard.h"

namespace {

std::string cups_filter(const char* name) {
    return app_paths().cups_serverbin + "/filter/" + name;
}

bool print_pdf(pappl_job_t* job, pappl_device_t* device, void*) {
    return run_filter_chain(job, device,
                            {{cups_filter("pdftopdf"), false}, {app_paths().filter, true}});
}

bool print_postscript(pappl_job_t* job, pappl_device_t* device, void*) {
    return run_filter_chain(job, device,
                            {{cups_filter("gstopdf"), false},
                             {cups_filter("pdftopdf"), false},
                             {app_paths().filter, true}});
}

}  // namespace

void add_document_filters(pappl_system_t* system) {
    papplSystemAddMIMEFilter(system, "application/pdf", kPrinterFormat, print_pdf, nullptr);
    papplSystemAddMIMEFilter(system, "application/postscript", kPrinterFormat, print_postscript,
                             nullptr);
}

bool print_printer_data(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t* device) {
    if (job_canceled_before_print(job)) return true;
    const char* file = papplJobGetFilename(job);
    const int fd = file != nullptr ? open(file, O_RDONLY | O_CLOEXEC) : -1;
    if (fd < 0) {
        papplJobSetMessage(job, "Cannot read the job's file");
        return false;
    }
    std::vector<char> buffer(1 << 16);
    bool ok = true;
    for (;;) {
        if (papplJobIsCanceled(job)) break;
        const ssize_t n = read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        if (papplDeviceWrite(device, buffer.data(), static_cast<size_t>(n)) != n) {
            papplJobSetMessage(job, "The printer's device did not take the printer data");
            ok = false;
            break;
        }
    }
    close(fd);
    return ok;
}
