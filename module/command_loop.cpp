// SPDX-License-Identifier: Apache-2.0
#include "command_loop.h"

#include <sys/select.h>

#include <climits>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "band_command.h"
#include "packet_codec.h"
#include "parameter_list_builder.h"
#include "raster_commands.h"

namespace {

struct ParamListFree {
    // unique_ptr skips the deleter when it holds null, so `list` is a real list here.
    void operator()(ParamNode* list) const { param_list_free(list); }
};
using ParamList = std::unique_ptr<ParamNode, ParamListFree>;

// Blocks until `fd` is readable; false when select fails.
bool wait_readable(int fd) {
    // select overwrites the set, so it is rebuilt on each round. With no timeout the wait is
    // unlimited. End of stream also counts as readable; read_header then reports it.
    while (true) {
        fd_set read_set;
        FD_ZERO(&read_set);
        FD_SET(fd, &read_set);
        int ready = select(fd + 1, &read_set, nullptr, nullptr, nullptr);
        if (ready < 0) return false;
        if (ready > 0 && FD_ISSET(fd, &read_set)) return true;
    }
}

std::optional<CommandHeader> read_header(int fd) {
    unsigned char raw[kCommandHeaderSize];
    if (read_full(fd, raw, sizeof raw) != 0) return std::nullopt;
    return read_command_header(raw);
}

// Command 1. A list left from an earlier start is released first, together
// with that job's encoder instance and colour context.
bool start_command(ModuleFds* fds, int size, const JobTexts& texts, ParamList* list) {
    // Checked before the cast below, which would turn a negative length into a huge size.
    if (size < 0) return false;
    std::string payload(static_cast<size_t>(size), '\0');
    if (read_full(fds->cmd_fd, payload.data(), size) != 0) return false;
    if (*list != nullptr) {
        // end_job runs while the list still exists, because start_job handed that list to the
        // encoder.
        end_job();
        list->reset();
    }
    // An empty payload passes read_full without reading and gives 0 copies.
    int copies = parse_copies(payload.c_str(), size);
    list->reset(build_parameter_list(texts.options, texts.user, texts.title, copies));
    if (*list == nullptr) return false;
    return start_job(fds, list->get()) == 0;
}

}  // namespace

int parse_copies(const char* payload, int size) {
    if (payload == nullptr || size <= 0) return 0;
    // The bounded copy adds the terminator strtol needs, so `payload` may lack one. "3 sets" gives
    // 3.
    std::string text(payload, static_cast<size_t>(size));  // ends at a NUL inside too
    long value = std::strtol(text.c_str(), nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

int run_command_loop(ModuleFds fds, JobTexts texts) {
    if (fds.cmd_fd < 0 || fds.cmd_fd >= FD_SETSIZE) return 1;  // select cannot watch it
    ParamList list;
    while (true) {
        if (!wait_readable(fds.cmd_fd)) return 1;
        const std::optional<CommandHeader> header = read_header(fds.cmd_fd);
        if (!header) return 1;
        switch (header->command) {
            case kCmdStartJob:
                if (!start_command(&fds, header->length, texts, &list)) return 1;
                break;
            case kCmdBand:
                // Before the first start of job the list is null, and band_command receives that
                // null.
                if (band_command(&fds, header->length, list.get()) != 0) return 1;
                break;
            case kCmdEndJob:
                // end_job runs before `list` goes out of scope and frees the parameters.
                return end_job() == 0 ? 0 : 1;
            case kCmdCancel:
                // Cancelling does not leave the loop: further commands are read, and an end of job
                // is still needed for exit status 0.
                cancel_job();
                break;
            default:
                return 1;
        }
    }
}
