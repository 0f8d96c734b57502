// SPDX-License-Identifier: Apache-2.0
// A stand-in child for the child start tests. It writes what it inherited
// (process_view.h form, plus "pdeathsig", "cpu", "as", "tmpdir", "stdin",
// "argc" and "pgid" facts) to <KV_CHILD_REPORT>/<its name>-<pid>, then exits 0; without
// KV_CHILD_REPORT it writes nothing.
//
// Built with KV_REPORT_THEN_EXEC it stands in front of a real program and then
// execs it with its own arguments; with KV_REPORT_LEAVES_FILE it first leaves
// a file in its TMPDIR, as a renderer killed mid-page leaves its temporary
// files.
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "process_view.h"

namespace {

std::string limit_text(int resource) {
    rlimit limit{};
    if (getrlimit(resource, &limit) != 0) return "?";
    return limit.rlim_cur == RLIM_INFINITY ? "unlimited" : std::to_string(limit.rlim_cur);
}

void write_report(const char* dir, int argc, char** argv) {
    kvproc_view::ProcessView view = kvproc_view::view_process(getpid());
    int death_signal = -1;
    prctl(PR_GET_PDEATHSIG, &death_signal);
    view.facts["pdeathsig"] = std::to_string(death_signal);
    view.facts["cpu"] = limit_text(RLIMIT_CPU);
    view.facts["as"] = limit_text(RLIMIT_AS);
    const char* tmpdir = std::getenv("TMPDIR");
    view.facts["tmpdir"] = tmpdir != nullptr ? tmpdir : "-";
    view.facts["argc"] = std::to_string(argc);
    view.facts["pgid"] = std::to_string(getpgrp());
    std::string name = argv[0];
    name = name.substr(name.rfind('/') + 1);
    const std::string path = std::string(dir) + "/" + name + "-" + std::to_string(getpid());
    const std::string text = kvproc_view::describe(view);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    if (write(fd, text.data(), text.size()) < 0) {
        // The test finds the report missing or short.
    }
    close(fd);
}

}  // namespace

int main(int argc, char** argv) {
    if (const char* dir = std::getenv("KV_CHILD_REPORT")) write_report(dir, argc, argv);
#ifdef KV_REPORT_THEN_EXEC
#ifdef KV_REPORT_LEAVES_FILE
    if (const char* tmpdir = std::getenv("TMPDIR")) {
        const std::string left = std::string(tmpdir) + "/kvtest-left-" + std::to_string(getpid());
        const int fd = open(left.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) close(fd);
    }
#endif
    argv[0] = const_cast<char*>(KV_REPORT_THEN_EXEC);
    execv(KV_REPORT_THEN_EXEC, argv);
    return 127;
#else
    return 0;
#endif
}
