// SPDX-License-Identifier: Apache-2.0
#include "program_runner.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

// Forks, runs args[0] as a path without a PATH search, and waits, retrying when a signal
// interrupts. A failed execv ends the child with 127; empty args give -1 before any fork.
int run_program(const std::vector<std::string>& args) {
    if (args.empty()) return -1;
    std::vector<std::string> copies = args;
    std::vector<char*> argv;
    for (auto& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}
