// SPDX-License-Identifier: Apache-2.0
// Helpers of the stand-in library tests: running a piece of a test in a child
// process (fresh call counts, standard output sent to a file).
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace stubtest {

/// Runs `body` in a child process with standard output on `stdout_path` (when
/// given) and returns its exit status, or -1 when it did not exit normally.
inline int run_child(const std::function<int()>& body, const std::string& stdout_path = "") {
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        if (!stdout_path.empty()) {
            int fd = open(stdout_path.c_str(), O_WRONLY | O_TRUNC);
            if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) _exit(120);
            close(fd);
        }
        _exit(body());
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace stubtest
