// SPDX-License-Identifier: Apache-2.0
// Helpers of the stand-in library tests: temporary files, environment
// variables set for one scope, and running a piece of a test in a child
// process (fresh call counts, standard output sent to a file).
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace stubtest {

class TempFile {
  public:
    TempFile() {
        char name[] = "/tmp/kvstubtestXXXXXX";
        int fd = mkstemp(name);
        if (fd >= 0) close(fd);
        path_ = name;
    }
    ~TempFile() { unlink(path_.c_str()); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::string& path() const { return path_; }
    std::string read() const {
        std::ifstream in(path_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        std::istringstream in(read());
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }

  private:
    std::string path_;
};

class ScopedEnv {
  public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    const char* name_;
    std::optional<std::string> old_;
};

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
