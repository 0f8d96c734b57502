// SPDX-License-Identifier: Apache-2.0
#include "document_filters.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app_paths.h"
#include "document_formats.h"
#include "filter_chain.h"
#include "job_cancel_guard.h"
#include "job_device.h"
#include "job_once.h"
#include "image_size.h"
#include "owned_fd.h"
#include "printable_formats.h"
#include "read_write_all.h"

namespace {

std::string cups_filter(const char* name) {
    return app_paths().cups_serverbin + "/filter/" + name;
}

// The first `max_bytes` of `file` (fewer when it is shorter or unreadable).
std::vector<unsigned char> read_head(const char* file, size_t max_bytes) {
    std::vector<unsigned char> head(max_bytes);
    const Fd fd(file != nullptr ? open(file, O_RDONLY | O_CLOEXEC) : -1);
    head.resize(fd.get() >= 0 ? read_all(fd.get(), head.data(), head.size()) : 0);
    return head;
}

// "" when the image in `file` (of MIME type `format`) may be decoded, else why not.
std::string image_problem(const char* file, const char* format) {
    const std::vector<unsigned char> head = read_head(file, kImageHeadBytes);
    const bool png = format != nullptr && std::string_view(format) == "image/png";
    const std::optional<ImageSize> size = png ? png_size(head) : jpeg_size(head);
    if (!size)
        return png ? "The document is not a PNG image"
                   : "The document is not a JPEG image, or its size comes too late in it";
    return image_size_problem(*size);
}

bool print_pdf(pappl_job_t* job, pappl_device_t* device, void*) {
    return run_filter_chain(job, device,
                            {{cups_filter("pdftopdf"), false}, {app_paths().filter, true}});
}

// JPEG and PNG: the size is checked before anything decodes the image, then
// imagetopdf places it on the page as CUPS does, and the PDF takes the PDF
// path (copies, sides and resolution applied once, by the driver).
bool print_image(pappl_job_t* job, pappl_device_t* device, void*) {
    const std::string problem = image_problem(papplJobGetFilename(job), papplJobGetFormat(job));
    if (!problem.empty()) {
        papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "%s.", problem.c_str());
        papplJobSetMessage(job, "%s", problem.c_str());
        papplJobSetReasons(job, PAPPL_JREASON_DOCUMENT_UNPRINTABLE_ERROR, PAPPL_JREASON_NONE);
        return false;
    }
    return run_filter_chain(job, device,
                            {{cups_filter("imagetopdf"), false},
                             {cups_filter("pdftopdf"), false},
                             {app_paths().filter, true}});
}

// A document sent as application/octet-stream that PAPPL could not type.
bool print_untyped(pappl_job_t* job, pappl_device_t*, void*) {
    std::vector<unsigned char> head = read_head(papplJobGetFilename(job), 64);
    const std::string problem = untyped_document_problem(head);
    papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "%s.", problem.c_str());
    papplJobSetMessage(job, "%s", problem.c_str());
    papplJobSetReasons(job, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR, PAPPL_JREASON_NONE);
    return false;
}

bool print_postscript(pappl_job_t* job, pappl_device_t* device, void*) {
    return run_filter_chain(job, device,
                            {{cups_filter("gstopdf"), false},
                             {cups_filter("pdftopdf"), false},
                             {app_paths().filter, true}});
}

}  // namespace

void add_document_filters(pappl_system_t* system) {
    add_printable_format(system, "application/pdf", print_pdf);
    add_printable_format(system, "application/postscript", print_postscript);
    // Taken before PAPPL's own image filters, which decode any size in the
    // server's memory and repeat the copies themselves.
    add_printable_format(system, "image/jpeg", print_image);
    add_printable_format(system, "image/png", print_image);
    add_printable_format(system, "application/octet-stream", print_untyped);
    // Printer data sent ready-made goes to the drivers' print-file callback.
    add_printable_format(kPrinterFormat);
}

namespace {

// Printer data sent ready-made, copied to the device.
bool copy_printer_data(pappl_job_t* job, pappl_device_t* device) {
    if (job_canceled_before_print(job)) return true;
    const JobDevice out(job, device);
    if (out.get() == nullptr) {
        papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "%s.", out.error().c_str());
        papplJobSetMessage(job, "%s", out.error().c_str());
        return false;
    }
    const char* file = papplJobGetFilename(job);
    const Fd fd(file != nullptr ? open(file, O_RDONLY | O_CLOEXEC) : -1);
    if (fd.get() < 0) {
        papplJobSetMessage(job, "Cannot read the job's file");
        return false;
    }
    std::vector<char> buffer(1 << 16);
    bool ok = true;
    for (;;) {
        if (papplJobIsCanceled(job)) break;
        const ssize_t n = read(fd.get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        if (papplDeviceWrite(out.get(), buffer.data(), static_cast<size_t>(n)) != n) {
            papplJobSetMessage(job, "The printer's device did not take the printer data");
            ok = false;
            break;
        }
    }
    return ok;
}

}  // namespace

bool print_printer_data(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t* device) {
    return run_job_once(job, [&] { return copy_printer_data(job, device); });
}
