// SPDX-License-Identifier: Apache-2.0
#include "private_cupsd.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "app_server.h"
#include "temp_file.h"

namespace printerapp_test {

// Builds a throwaway CUPS scheduler and drives it through the stock client programs. The
// constructor creates the directory tree, picks a port, writes both configuration files and starts
// cupsd on them, then polls until lpstat reports it running. Later client calls reach this
// instance through CUPS_SERVER, which carries the chosen port. If the temporary directory could
// not be made, construction stops early and started() stays false. The destructor stops the
// process.
PrivateCupsd::PrivateCupsd() {
    if (dir_.path().empty()) return;
    // Parents come before their children in this list, because mkdir creates a single level:
    // "conf/ppd" needs "conf" to exist.
    for (const char* d : {"conf", "conf/ppd", "spool", "spool/tmp", "cache", "state", "log"})
        mkdir(dir_.file(d).c_str(), 0755);
    port_ = e2e::free_port();
    std::ofstream(dir_.file("conf/cups-files.conf"))
        << "ServerRoot " << dir_.file("conf") << "\nServerBin /usr/lib/cups\n"
        << "DataDir /usr/share/cups\nDocumentRoot /usr/share/cups/doc-root\n"
        << "RequestRoot " << dir_.file("spool") << "\nTempDir " << dir_.file("spool/tmp")
        << "\nCacheDir " << dir_.file("cache") << "\nStateDir " << dir_.file("state")
        << "\nErrorLog " << dir_.file("log/error_log") << "\nAccessLog "
        << dir_.file("log/access_log") << "\nPageLog " << dir_.file("log/page_log") << "\nPrintcap "
        << dir_.file("conf/printcap") << "\nSystemGroup root\n";
    std::ofstream(dir_.file("conf/cupsd.conf"))
        << "Listen 127.0.0.1:" << port_
        << "\nLogLevel debug\nBrowsing No\nWebInterface No\nDefaultAuthType None\n"
           "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
           "<Policy default>\n  <Limit All>\n    Order deny,allow\n    Allow all\n"
           "  </Limit>\n</Policy>\n";
    const std::string conf = dir_.file("conf/cupsd.conf"),
                      files = dir_.file("conf/cups-files.conf");
    // The -f option keeps cupsd in the foreground, so pid_ is the scheduler itself and the
    // destructor can stop it.
    pid_ = e2e::start({"/usr/sbin/cupsd", "-f", "-c", conf, "-s", files}, {},
                      dir_.file("cupsd.out"), dir_.file("cupsd.err"));
    // A pid alone does not show that requests are answered, so startup counts as done when lpstat
    // both exits with 0 and prints "is running".
    started_ = pid_ > 0 && wait_for(
                               [&] {
                                   std::string out;
                                   return client({"/usr/bin/lpstat", "-r"}, &out) == 0 &&
                                          out.find("is running") != std::string::npos;
                               },
                               30);
}

PrivateCupsd::~PrivateCupsd() {
    stop_process(pid_);
}

int PrivateCupsd::client(const std::vector<std::string>& argv, std::string* out) {
    const e2e::RunResult r = e2e::run(argv, {{"CUPS_SERVER", "127.0.0.1:" + std::to_string(port_)}},
                                      dir_.file("client.out"));
    // The caller gets standard output followed by standard error, so messages from either stream
    // can be searched.
    if (out != nullptr) *out = kvtest::read_file(dir_.file("client.out")) + r.err;
    return r.status;
}

bool PrivateCupsd::wait_completed(const std::string& queue, const std::string& job) {
    return wait_for(
        [&] {
            std::string out;
            client({"/usr/bin/lpstat", "-W", "completed", "-o", queue}, &out);
            // The trailing space ends the job name: looking for "queue-1" must not match a line
            // for "queue-12".
            return out.find(job + " ") != std::string::npos;
        },
        120);
}

std::string PrivateCupsd::log() const {
    return kvtest::read_file(dir_.file("log/error_log"));
}

}  // namespace printerapp_test
