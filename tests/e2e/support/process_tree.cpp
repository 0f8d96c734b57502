// SPDX-License-Identifier: Apache-2.0
#include "process_tree.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

#include "e2e_process.h"

extern char** environ;

namespace e2e {

namespace {

using Clock = std::chrono::steady_clock;

std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (std::string& t : texts) out.push_back(t.data());
    out.push_back(nullptr);
    return out;
}

// Reaps every child of ours that has ended.
void reap_ended() {
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

}  // namespace

pid_t parent_of(pid_t pid) {
    const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    const size_t paren = stat.rfind(')');
    int ppid = -1;
    if (paren == std::string::npos || std::sscanf(stat.c_str() + paren + 2, "%*c %d", &ppid) != 1)
        return -1;
    return ppid;
}

std::string command_of(pid_t pid) {
    return read_file("/proc/" + std::to_string(pid) + "/cmdline");
}

bool exists(pid_t pid) {
    return access(("/proc/" + std::to_string(pid)).c_str(), F_OK) == 0;
}

std::set<pid_t> descendants(pid_t root) {
    std::set<pid_t> found;
    for (pid_t pid : processes_with("")) {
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

pid_t start_background(const std::vector<std::string>& argv_in,
                       const std::vector<std::pair<std::string, std::string>>& env,
                       const std::string& out_path, const std::string& err_path) {
    std::vector<std::string> argv_text = argv_in, env_text;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry(*e);
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const auto& kv : env) replaced = replaced || kv.first == name;
        if (!replaced) env_text.push_back(entry);
    }
    for (const auto& [k, v] : env) env_text.push_back(k + "=" + v);
    std::vector<char*> argv = pointers(argv_text), envp = pointers(env_text);
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
            _exit(126);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    return pid;
}

int wait_exit(pid_t pid, std::chrono::milliseconds timeout) {
    for (const auto end = Clock::now() + timeout;;
         std::this_thread::sleep_for(std::chrono::milliseconds(10))) {
        int status = 0;
        const pid_t got = waitpid(pid, &status, WNOHANG);
        if (got == pid) return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
        if (got < 0 || Clock::now() > end) return -1;
    }
}

}  // namespace e2e
