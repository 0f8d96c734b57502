// SPDX-License-Identifier: Apache-2.0
// A SIGTERM while a page is being rendered and sent, to the rendering module
// alone or to the filter's whole process group: every process of the chain
// ends, none is left behind as a zombie or an orphan, and the job fails.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "e2e_process.h"

namespace {

using namespace std::chrono_literals;

pid_t parent_of(pid_t pid) {
    const std::string stat = e2e::read_file("/proc/" + std::to_string(pid) + "/stat");
    const size_t paren = stat.rfind(')');
    int ppid = -1;
    if (paren == std::string::npos || std::sscanf(stat.c_str() + paren + 2, "%*c %d", &ppid) != 1)
        return -1;
    return ppid;
}

std::string command_of(pid_t pid) {
    return e2e::read_file("/proc/" + std::to_string(pid) + "/cmdline");
}

bool exists(pid_t pid) {
    return access(("/proc/" + std::to_string(pid)).c_str(), F_OK) == 0;
}

// kvpdfdrv on the sample at 1200 dpi in its own process group, output to
// /dev/null; its pid.
pid_t start_filter(const std::string& tmpdir) {
    const std::string ppd = std::string(KV_PPD_DIR) + "/kvsample-color.ppd";
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        const int null_fd = open("/dev/null", O_RDWR);
        if (null_fd < 0 || dup2(null_fd, 0) < 0 || dup2(null_fd, 1) < 0) _exit(126);
        setenv("PPD", ppd.c_str(), 1);
        setenv("TMPDIR", tmpdir.c_str(), 1);
        unsetenv("KV_STUB_MODULE_LOG");
        execl(KV_E2E_KVPDFDRV, "kvpdfdrv", "1", "user", "title", "1", "Resolution=1200x1200dpi",
              KV_SAMPLE_PDF, static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// The processes of the chain once kvrasterpdl and the renderer both run:
// the module, the renderer and kvrasterpdl (empty when that never happens).
std::set<pid_t> running_chain(pid_t filter) {
    for (auto end = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(20ms)) {
        std::set<pid_t> chain;
        for (pid_t module : e2e::processes_with("")) {
            if (parent_of(module) != filter) continue;
            chain.insert(module);
            for (pid_t child : e2e::processes_with("")) {
                if (parent_of(child) == module) chain.insert(child);
            }
        }
        int seen = 0;
        for (pid_t pid : chain) {
            seen += command_of(pid).find("kvrasterpdl") != std::string::npos;
            seen += command_of(pid).find("ppmraw") != std::string::npos;
        }
        if (seen == 2 && chain.size() == 3) return chain;
    }
    return {};
}

TEST(RenderStop, SigtermMidPageEndsEveryProcessOfTheChain) {
    struct Row {
        const char* name;
        bool whole_group;
    } rows[] = {{"module alone", false}, {"whole process group", true}};
    for (const Row& r : rows) {
        e2e::TempDir tmp;
        const pid_t filter = start_filter(tmp.path());
        ASSERT_GT(filter, 0);
        const std::set<pid_t> chain = running_chain(filter);
        ASSERT_EQ(chain.size(), 3u) << r.name;
        pid_t module = -1;
        for (pid_t pid : chain) {
            if (parent_of(pid) == filter) module = pid;
        }
        if (r.whole_group)
            kill(-filter, SIGTERM);
        else
            kill(module, SIGTERM);
        int status = 0;
        ASSERT_EQ(waitpid(filter, &status, 0), filter);
        EXPECT_TRUE(WIFEXITED(status)) << r.name;
        if (!r.whole_group) {
            EXPECT_EQ(WEXITSTATUS(status), 255) << r.name;
        }
        bool gone = false;
        for (auto end = std::chrono::steady_clock::now() + 30s;
             !gone && std::chrono::steady_clock::now() < end; std::this_thread::sleep_for(20ms)) {
            gone = true;
            for (pid_t pid : chain) gone = gone && !exists(pid);
        }
        EXPECT_TRUE(gone) << r.name << ": a process of the chain is left";
        EXPECT_TRUE(e2e::list_dir(tmp.path()).empty()) << r.name;
    }
}

}  // namespace
