// SPDX-License-Identifier: Apache-2.0
// A kvrasterpdl process for fault tests: the test holds the write ends of its
// command and data pipes and may close either at any point; standard output
// goes to a temporary file, the stand-in libraries' call trace is read back,
// and the address space may be limited. Every wait has a deadline, so a
// module that hangs fails the test instead of stopping the suite.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

extern char** environ;

namespace kvfault {

inline constexpr auto kDeadline = std::chrono::seconds(60);

struct ModuleSetup {
    std::string options;
    std::string ppd;
    rlim_t address_space = 0;                              // bytes; 0: no limit
    std::vector<std::pair<std::string, std::string>> env;  // added or replaced
};

/// The fixture printer with `options`, no limit and no extra environment.
inline ModuleSetup module_setup(const std::string& options, const std::string& ppd) {
    ModuleSetup setup;
    setup.options = options;
    setup.ppd = ppd;
    return setup;
}

class RasterModule {
  public:
    explicit RasterModule(const ModuleSetup& setup) {
        signal(SIGPIPE, SIG_IGN);
        char dir[] = "/tmp/kvfault_XXXXXX";
        if (mkdtemp(dir) == nullptr) return;
        dir_ = dir;
        int cmd[2], data[2];
        if (pipe2(cmd, O_CLOEXEC) != 0 || pipe2(data, O_CLOEXEC) != 0) return;
        const int out = open(file("out").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        const int err = open(file("err").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        std::vector<std::string> args{
            KV_RASTERPDL, std::to_string(cmd[0]), std::to_string(data[0]), setup.options, "alice",
            "report"};
        std::vector<std::string> env = environment(setup);
        std::vector<char*> argv = pointers(args), envp = pointers(env);
        pid_ = fork();
        if (pid_ == 0) {
            if (setup.address_space > 0) {
                const rlimit limit{setup.address_space, setup.address_space};
                if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
            }
            if (fcntl(cmd[0], F_SETFD, 0) != 0 || fcntl(data[0], F_SETFD, 0) != 0 ||
                dup2(out, STDOUT_FILENO) < 0 || dup2(err, STDERR_FILENO) < 0) {
                _exit(127);
            }
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        close(cmd[0]);
        close(data[0]);
        close(out);
        close(err);
        cmd_ = cmd[1];
        data_ = data[1];
    }
    ~RasterModule() {
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close_commands();
        close_data();
        for (const char* name : {"out", "err", "trace"}) std::remove(file(name).c_str());
        if (!dir_.empty()) rmdir(dir_.c_str());
    }
    RasterModule(const RasterModule&) = delete;
    RasterModule& operator=(const RasterModule&) = delete;

    bool started() const { return pid_ > 0 && cmd_ >= 0 && data_ >= 0; }
    /// Writes the bytes whole; false when the module stopped reading.
    bool send_commands(const std::string& bytes) { return write_all(cmd_, bytes); }
    bool send_data(const std::string& bytes) { return write_all(data_, bytes); }
    void close_commands() { close_fd(cmd_); }
    void close_data() { close_fd(data_); }

    /// The exit status (128 + signal when killed); -1 when the module was
    /// still running at the deadline (it is then killed). A sanitizer error
    /// the module reported (a leak leaves the status as it was) fails the
    /// test; a sanitizer's warning about an allocation it refused does not.
    int wait() {
        const int status = reap();
        const std::string errors = read(file("err"));
        EXPECT_EQ(errors.find("ERROR: "), std::string::npos) << errors;
        EXPECT_EQ(errors.find("runtime error"), std::string::npos) << errors;
        return status;
    }

    /// Trace lines whose call name is `call`.
    int calls_of(const std::string& call) const {
        std::ifstream in(file("trace"));
        int count = 0;
        for (std::string line; std::getline(in, line);) {
            count += line.substr(0, line.find('\t')) == call ? 1 : 0;
        }
        return count;
    }
    std::string output() const { return read(file("out")); }

  private:
    int reap() {
        const auto deadline = std::chrono::steady_clock::now() + kDeadline;
        int status = 0;
        while (true) {
            const pid_t done = waitpid(pid_, &status, WNOHANG);
            if (done == pid_) break;
            if (done < 0 && errno != EINTR) return -1;
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
                reaped_ = true;
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        reaped_ = true;
        return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
    }
    static std::string read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::string file(const std::string& name) const { return dir_ + "/" + name; }
    std::vector<std::string> environment(const ModuleSetup& setup) const {
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            const std::string name = entry.substr(0, entry.find('='));
            if (name == "PPD" || name == "ZU_TRACE" || name == "ZU_FAIL" || name == "DEVICE_URI")
                continue;
            bool replaced = false;
            for (const auto& [key, value] : setup.env) replaced |= key == name;
            if (!replaced) env.push_back(entry);
        }
        env.push_back("PPD=" + setup.ppd);
        env.push_back("ZU_TRACE=" + file("trace"));
        for (const auto& [key, value] : setup.env) env.push_back(key + "=" + value);
        return env;
    }
    static std::vector<char*> pointers(std::vector<std::string>& texts) {
        std::vector<char*> result;
        for (std::string& text : texts) result.push_back(text.data());
        result.push_back(nullptr);
        return result;
    }
    static bool write_all(int fd, const std::string& bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }
    static void close_fd(int& fd) {
        if (fd >= 0) close(fd);
        fd = -1;
    }

    std::string dir_;
    pid_t pid_ = -1;
    int cmd_ = -1, data_ = -1;
    bool reaped_ = false;
};

}  // namespace kvfault
