// SPDX-License-Identifier: Apache-2.0
#include "process_tree.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

#include "e2e_process.h"
#include "temp_file.h"

namespace e2e {

namespace {

using Clock = std::chrono::steady_clock;

// Reaps every child of ours that has ended.
void reap_ended() {
    // This takes the exit status of any ended child, so a caller that needs a status must call
    // wait_exit before wait_gone.
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

}  // namespace

pid_t parent_of(pid_t pid) {
    const std::string stat = kvtest::read_file("/proc/" + std::to_string(pid) + "/stat");
    // The command name stands in parentheses and may itself contain spaces or ')', hence the last
    // one. In "42 (a) b) S 7", the scan starts at S, skips it and reads 7.
    const size_t paren = stat.rfind(')');
    int ppid = -1;
    if (paren == std::string::npos || std::sscanf(stat.c_str() + paren + 2, "%*c %d", &ppid) != 1)
        return -1;
    return ppid;
}

std::string command_of(pid_t pid) {
    return kvtest::read_file("/proc/" + std::to_string(pid) + "/cmdline");
}

bool exists(pid_t pid) {
    return access(("/proc/" + std::to_string(pid)).c_str(), F_OK) == 0;
}

std::set<pid_t> descendants(pid_t root) {
    std::set<pid_t> found;
    for (pid_t pid : processes_with("")) {
        // Climbs from each process towards `root`. The walk stops at 1, 0 or the -1 of a vanished
        // parent, and starts at the parent, so `root` itself is not included.
        for (pid_t p = parent_of(pid); p > 1; p = parent_of(p)) {
            if (p == root) {
                found.insert(pid);
                break;
            }
        }
    }
    return found;
}

pid_t wait_for_descendant(pid_t root, const std::string& needle,
                          std::chrono::milliseconds timeout) {
    for (const auto end = Clock::now() + timeout; Clock::now() < end;
         std::this_thread::sleep_for(std::chrono::milliseconds(10))) {
        for (pid_t pid : descendants(root)) {
            if (command_of(pid).find(needle) != std::string::npos) return pid;
        }
    }
    return -1;
}

bool wait_gone(const std::set<pid_t>& pids, std::chrono::milliseconds timeout) {
    for (const auto end = Clock::now() + timeout;;
         std::this_thread::sleep_for(std::chrono::milliseconds(10))) {
        // Reaping comes first because a zombie keeps its /proc entry and would still count as
        // existing.
        reap_ended();
        bool gone = true;
        for (pid_t pid : pids) gone = gone && !exists(pid);
        if (gone) return true;
        if (Clock::now() > end) return false;
    }
}

bool adopt_orphans() {
    return prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
}

}  // namespace e2e
