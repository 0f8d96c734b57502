// SPDX-License-Identifier: Apache-2.0
// What a process got from whoever started it, as /proc shows it: the signals
// it ignores and blocks, and its open descriptors with what each points to.
// The child start tests read it of a running child, and child_report (a
// stand-in child) writes it of itself, in the same text form:
//   SigIgn <hex>
//   SigBlk <hex>
//   fd <n> <target>        one line per descriptor
//   <key> <value>          further facts child_report adds
#pragma once

#include <dirent.h>
#include <sys/types.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace kvproc_view {

/// Signals 32 up to SIGRTMIN, which the C library keeps for itself: no
/// program can change their disposition through it, so whatever the process
/// that started the tests passed on (a package build ignores them) reaches
/// every child.
inline uint64_t libc_reserved_signals() {
    uint64_t mask = 0;
    for (int sig = 32; sig < SIGRTMIN; ++sig) mask |= uint64_t{1} << (sig - 1);
    return mask;
}

struct ProcessView {
    bool ok = false;
    uint64_t sig_ignored = 0;  // without libc_reserved_signals()
    uint64_t sig_blocked = 0;
    std::map<int, std::string> fds;            // descriptor -> link target
    std::map<std::string, std::string> facts;  // further "<key> <value>" lines
};

/// The view of running process `pid` (ok false when it cannot be read). The
/// descriptor used to list /proc/<pid>/fd is left out when pid is our own.
inline ProcessView view_process(pid_t pid) {
    ProcessView view;
    const std::string base = "/proc/" + std::to_string(pid);
    int found = 0;
    {
        // Closed before the descriptors are listed.
        std::ifstream status(base + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("SigIgn:", 0) == 0) {
                view.sig_ignored =
                    std::stoull(line.substr(7), nullptr, 16) & ~libc_reserved_signals();
                ++found;
            } else if (line.rfind("SigBlk:", 0) == 0) {
                view.sig_blocked = std::stoull(line.substr(7), nullptr, 16);
                ++found;
            }
        }
    }
    DIR* dir = opendir((base + "/fd").c_str());
    if (dir == nullptr) return view;
    const int own = pid == getpid() ? dirfd(dir) : -1;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        const int fd = std::stoi(entry->d_name);
        if (fd == own) continue;
        char target[512] = {};
        const ssize_t n =
            readlink((base + "/fd/" + entry->d_name).c_str(), target, sizeof target - 1);
        view.fds[fd] = n > 0 ? std::string(target, static_cast<size_t>(n)) : "?";
    }
    closedir(dir);
    view.ok = found == 2;
    return view;
}

/// The text form of `view`.
inline std::string describe(const ProcessView& view) {
    std::ostringstream out;
    out << std::hex << "SigIgn " << view.sig_ignored << "\nSigBlk " << view.sig_blocked << "\n"
        << std::dec;
    for (const auto& [fd, target] : view.fds) out << "fd " << fd << " " << target << "\n";
    for (const auto& [key, value] : view.facts) out << key << " " << value << "\n";
    return out.str();
}

/// A view read back from its text form.
inline ProcessView parse_view(const std::string& text) {
    ProcessView view;
    std::istringstream in(text);
    int found = 0;
    for (std::string line; std::getline(in, line);) {
        const size_t space = line.find(' ');
        if (space == std::string::npos) continue;
        const std::string key = line.substr(0, space), value = line.substr(space + 1);
        if (key == "SigIgn") {
            view.sig_ignored = std::stoull(value, nullptr, 16) & ~libc_reserved_signals();
            ++found;
        } else if (key == "SigBlk") {
            view.sig_blocked = std::stoull(value, nullptr, 16);
            ++found;
        } else if (key == "fd") {
            const size_t gap = value.find(' ');
            view.fds[std::stoi(value.substr(0, gap))] =
                gap == std::string::npos ? "" : value.substr(gap + 1);
        } else {
            view.facts[key] = value;
        }
    }
    view.ok = found == 2;
    return view;
}

/// The whole text of a file ("" when it cannot be read).
inline std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace kvproc_view
