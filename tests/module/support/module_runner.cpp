// SPDX-License-Identifier: Apache-2.0
#include "module_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "packet_codec.h"

namespace {

// Runs a program as a child process on three pipes and gathers what it leaves behind into a
// ModuleRun. Each input pipe gets its own writer thread while the calling thread drains the
// output, so no side waits on a full pipe. After the output ends, the writers are joined, the
// child is reaped, and only then are the trace and error files read and removed. The remaining
// functions split the trace into calls and parameters and build packets and fixture paths.
void write_all_and_close(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // the module stopped reading
        done += static_cast<size_t>(n);
    }
    // The child sees end of input only once this write end is closed.
    close(fd);
}

std::string read_all(int fd) {
    std::string out;
    char buf[65536];
    ssize_t n;
    // Zero means end of file, which comes when every write end of the pipe is closed.
    while ((n = read(fd, buf, sizeof buf)) != 0) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return out;
}

std::string unique_trace_path() {
    // The counter separates runs within one process, the process id separates test processes
    // sharing the directory.
    static std::atomic<int> counter{0};
    return testing::TempDir() + "/module_trace_" + std::to_string(getpid()) + "_" +
           std::to_string(counter++) + ".txt";
}

std::vector<std::string> read_lines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The child's environment: ours, PPD and ZU_TRACE set, ZU_FAIL and
// DEVICE_URI only when the job asks for them.
std::vector<std::string> child_environment(const ModuleJob& job, const std::string& trace) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry(*e);
        std::string name = entry.substr(0, entry.find('='));
        if (name != "PPD" && name != "ZU_TRACE" && name != "ZU_FAIL" && name != "DEVICE_URI") {
            env.push_back(entry);
        }
    }
    if (!job.ppd.empty()) env.push_back("PPD=" + job.ppd);
    env.push_back("ZU_TRACE=" + trace);
    for (const auto& [k, v] : job.env) env.push_back(k + "=" + v);
    return env;
}

}  // namespace

std::vector<std::string> ModuleRun::calls() const {
    std::vector<std::string> out;
    for (const auto& line : trace) {
        if (line.rfind("param\t", 0) != 0) out.push_back(line);
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> ModuleRun::params() const {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& line : trace) {
        if (line.rfind("param\t", 0) != 0) continue;
        // The name starts at 6, after "param" and its tab. In "param\tuser\talice" the second tab
        // is at 10, giving "user" and "alice"; without a second tab the value is empty.
        size_t tab = line.find('\t', 6);
        out.emplace_back(line.substr(6, tab - 6),
                         tab == std::string::npos ? "" : line.substr(tab + 1));
    }
    return out;
}

ModuleRun run_module(const ModuleJob& job) {
    // Writing to a child that has closed its input then fails with EPIPE, which ends the write
    // loop, instead of killing the test process.
    signal(SIGPIPE, SIG_IGN);
    ModuleRun run;
    const std::string trace = unique_trace_path();
    int cmd[2], data[2], out[2];
    // Close-on-exec keeps the child from holding the write ends of its own inputs, which would
    // hide their end of file.
    if (pipe2(cmd, O_CLOEXEC) || pipe2(data, O_CLOEXEC) || pipe2(out, O_CLOEXEC)) {
        ADD_FAILURE() << "pipe";
        return run;
    }
    const std::string errors = trace + ".stderr";
    const int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    std::vector<std::string> env = child_environment(job, trace);
    std::vector<char*> envp;
    // These pointers refer into env, so its strings must stay unchanged until the exec.
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string prog = KV_RASTERPDL, c = std::to_string(cmd[0]), d = std::to_string(data[0]);
    std::string options = job.options, user = job.user, title = job.title;
    char* argv[] = {prog.data(), c.data(),     d.data(), options.data(),
                    user.data(), title.data(), nullptr};
    pid_t pid = fork();
    if (pid == 0) {
        // Only the two read ends named in the arguments stay open across the exec; the dup2 copies
        // do not inherit close-on-exec.
        if (fcntl(cmd[0], F_SETFD, 0) || fcntl(data[0], F_SETFD, 0) ||
            dup2(out[1], STDOUT_FILENO) < 0 || (err >= 0 && dup2(err, STDERR_FILENO) < 0)) {
            _exit(127);
        }
        execve(argv[0], argv, envp.data());
        _exit(127);
    }
    close(cmd[0]);
    close(data[0]);
    // While the parent kept this write end open, read_all would never reach end of file.
    close(out[1]);
    if (err >= 0) close(err);
    if (pid < 0) {
        ADD_FAILURE() << "fork";
        close(cmd[1]);
        close(data[1]);
        close(out[0]);
        return run;
    }
    std::thread data_writer(write_all_and_close, data[1], job.data_bytes);
    std::thread cmd_writer(write_all_and_close, cmd[1], job.command_bytes);
    run.output = read_all(out[0]);
    cmd_writer.join();
    data_writer.join();
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by signal 9 gives 137.
    run.status = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
    struct stat trace_stat {};
    if (stat(trace.c_str(), &trace_stat) == 0) run.trace_mode = trace_stat.st_mode & 07777;
    run.trace = read_lines(trace);
    std::remove(trace.c_str());
    // kvrasterpdl writes nothing; in a sanitizer build a report lands here
    // (a leak report leaves the exit status as it was).
    std::ifstream error_text(errors);
    run.errors.assign(std::istreambuf_iterator<char>(error_text), std::istreambuf_iterator<char>());
    std::remove(errors.c_str());
    EXPECT_EQ(run.errors, "") << "kvrasterpdl wrote to standard error";
    return run;
}

std::string packet(int command, const std::string& payload, int size) {
    // An explicit size lets the header disagree with the payload length.
    if (size < 0) size = static_cast<int>(payload.size());
    return command_header(command, size).value() + payload;
}

std::string fixture(const std::string& name) {
    return std::string(KV_FIXTURES) + "/" + name;
}
