// SPDX-License-Identifier: Apache-2.0
#include "kvpk_client.h"

#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "child_wait.h"
#include "kvpk_data_block.h"
#include "kvproc_log.h"
#include "kvproc_process.h"
#include "module_commands.h"
#include "packet_codec.h"

namespace {

// An attribute text for the module (with its NUL) or for the local list.
int set_text(kvpkClient* c, int command, const char* text) {
    if (c == nullptr || text == nullptr) return -1;
    if (c->mode == 0) return kvpkAttrParse(c->attrs, text) < 0 ? -1 : 0;
    return kvpk_exchange(*c, command, text, std::strlen(text) + 1);
}

int set_value(kvpkClient* c, int command, int32_t value) {
    if (c == nullptr) return -1;
    if (c->mode == 0) return 0;
    const std::optional<std::string> bytes = int32_payload(value);
    if (!bytes) return -1;
    return kvpk_exchange(*c, command, bytes->data(), bytes->size());
}

// Flush, end output and next page: the waiting bytes, then their own command.
int pending_then(kvpkClient* c, int command, const char* log_message, bool stop_on_reject) {
    if (c == nullptr) return -1;
    if (c->mode == 0) return 0;
    if (c->fill > 0) {
        const BlockOutcome outcome = kvpk_send_block(*c, c->data, c->fill);
        if (outcome == BlockOutcome::accepted) c->fill = 0;
        if (outcome == BlockOutcome::rejected && stop_on_reject) return -1;
    }
    if (c->broken || kvprocWriteCommand(c->pipes, command, nullptr, 0) != 0) {
        c->broken = 1;
        kvprocLogError("%s", log_message);
        return -1;
    }
    return kvpk_note_result(*c, command, kvprocReadResponse(c->pipes, command, nullptr, nullptr));
}

// How the module ended, for the log: after a command it failed, its exit
// status 0 only means it obeyed the terminate command; 126 and 127 mean that
// it never ran (the dynamic linker, or a shell, could not start it).
void log_module_end(const kvpkClient& c, int status) {
    char failed[96] = "";
    if (c.failed_command != 0) {
        std::snprintf(failed, sizeof failed,
                      "the module failed command %d of the job (its ERROR line tells why); ",
                      static_cast<int>(c.failed_command));
    }
    if (status < 0) {
        kvproc_log_debug("%sthe module's exit status is lost", failed);
    } else if (WIFSIGNALED(status)) {
        kvproc_log_debug("%sthe module was ended by signal %d", failed, WTERMSIG(status));
    } else if (WEXITSTATUS(status) == 127 || WEXITSTATUS(status) == 126) {
        kvproc_log_debug(
            "the module %s could not start (exit status %d): %s", kvproc_render_module_path(),
            WEXITSTATUS(status),
            WEXITSTATUS(status) == 127
                ? "most likely a library it needs was not found; run ldconfig, and check it with "
                  "ldd"
                : "it is not a program this system can run, or it may not be run");
    } else if (c.failed_command != 0) {
        kvproc_log_debug("%sit then exited with status %d", failed, WEXITSTATUS(status));
    } else {
        kvproc_log_debug("the module exited with status %d", WEXITSTATUS(status));
    }
}

// Command 240, then the wait for the module's exit. A module whose channel
// broke part-way may be stuck reading a packet or data that never comes and
// could not see 240, so it is sent SIGTERM instead.
int end_module(const kvpkClient& c, const void* payload, size_t length) {
    if (c.broken) {
        kvproc_log_debug("the module channel broke; the module is sent SIGTERM");
        kvprocKillModule(c.pid);
        log_module_end(c, wait_child(c.pid));
        return -1;
    }
    if (kvprocWriteCommand(c.pipes, kModuleTerminate, payload, length) != 0) {
        kvproc_log_debug("the module cannot be told to terminate: %s", std::strerror(errno));
        return -1;
    }
    log_module_end(c, wait_child(c.pid));
    return 0;
}

// Why the probe chose direct mode, for the log.
void log_direct_mode(const kvprocProbeDetail& detail) {
    const char* module = kvproc_render_module_path();
    const char* what = "direct mode, the document goes to the printer unchanged";
    if (detail.error != 0) {
        kvproc_log_debug("%s %s: %s cannot be run (%s)", kvproc_version(), what, module,
                         std::strerror(detail.error));
    } else {
        kvproc_log_debug("%s %s: %s reports that it is not installed (exit status 44)",
                         kvproc_version(), what, module);
    }
}

}  // namespace

// A module that is not installed means direct mode; a probe that could not
// tell (no process, no pipe, an exec that failed for want of resources) must
// not: the document would reach the printer raw and the job look printed.
kvpkClient* kvpkNew(int format, int out_fd) {
    auto c = std::make_unique<kvpkClient>();
    kvprocProbeDetail detail;
    const int probe = kvproc_probe_module(&detail);
    if (probe < 0) {
        kvproc_log_reason("cannot check whether the rendering module %s is installed (%s): %s",
                          kvproc_render_module_path(), std::strerror(detail.error),
                          kvprocShortageAdvice);
        return nullptr;
    }
    if (probe == 0) {
        log_direct_mode(detail);
        c->out_fd = out_fd;
        return c.release();
    }
    c->mode = 1;
    if (kvprocStartModule(&c->pid, &c->pipes, format, out_fd) != 0) {
        kvproc_log_reason("cannot start the rendering module %s (%s): %s",
                          kvproc_render_module_path(), std::strerror(errno), kvprocShortageAdvice);
        return nullptr;
    }
    kvproc_log_debug("%s module mode: started %s (pid %d)", kvproc_version(),
                     kvproc_render_module_path(), static_cast<int>(c->pid));
    return c.release();
}

kvpkClient* kvpkBidiNew(int format, int out_fd, const char* opt_list) {
    auto c = std::make_unique<kvpkClient>();
    c->mode = 1;
    if (kvprocStartBidiModule(&c->pid, &c->pipes, format, out_fd, opt_list) != 0) return nullptr;
    kvproc_log_debug("%s started the bidirectional module (pid %d)", kvproc_version(),
                     static_cast<int>(c->pid));
    return c.release();
}

int kvpkSetJobAttr(kvpkClient* client, const char* text) {
    return set_text(client, kModuleSetJobAttr, text);
}
int kvpkSetAttr4(kvpkClient* client, const char* text) {
    return set_text(client, kModuleSetAttr4, text);
}
int kvpkSetAttr6(kvpkClient* client, const char* text) {
    return set_text(client, kModuleSetAttr6, text);
}

int kvpkStartOutput(kvpkClient* client) {
    if (client == nullptr) return -1;
    return client->mode == 0 ? 0 : kvpk_exchange(*client, kModuleStartOutput, nullptr, 0);
}

int kvpkFlushSendData(kvpkClient* client) {
    return pending_then(client, kModuleFlushData, "kvpklib -->kvpkFlushSendData\n", false);
}
int kvpkEndOutput(kvpkClient* client) {
    return pending_then(client, kModuleEndOutput, "kvpklib -->kvpkEndOutput\n", false);
}
int kvpkNextPage(kvpkClient* client) {
    return pending_then(client, kModuleNextPage, "kvpklib -->kvpkNextPage\n", true);
}

int kvpkGetPageInfo(kvpkClient* client, kvpkPageInfo* info) {
    if (client == nullptr || info == nullptr) return -1;
    if (client->mode == 0) {
        kvpk_derive_page_info(client->attrs.get(), *info);
        return 0;
    }
    if (client->broken || kvprocWriteCommand(client->pipes, kModulePageInfo, nullptr, 0) != 0) {
        client->broken = 1;
        return -1;
    }
    std::vector<unsigned char> payload;
    const int result =
        kvpk_note_result(*client, kModulePageInfo,
                         kvprocReadResponse(client->pipes, kModulePageInfo, nullptr, &payload));
    if (result != 0) return result;
    if (payload.empty()) return 0;
    // The text ends at its NUL, or at the bytes received when it came short.
    const auto* text = reinterpret_cast<const char*>(payload.data());
    kvpk_parse_page_info(std::string_view(text, strnlen(text, payload.size())), *info);
    return 0;
}

int kvpkSetValue18(kvpkClient* client, int32_t value) {
    return set_value(client, kModuleSetValue18, value);
}
int kvpkSetValue19(kvpkClient* client, int32_t value) {
    return set_value(client, kModuleSetValue19, value);
}

int kvpkDestroy(kvpkClient* client) {
    if (client == nullptr) return -1;
    std::unique_ptr<kvpkClient> owner(client);
    return client->mode == 0 ? 0 : end_module(*client, nullptr, 0);
}

int kvpkBidiDestroy(kvpkClient* client) {
    if (client == nullptr) return 0;
    std::unique_ptr<kvpkClient> owner(client);
    const unsigned char payload[4] = {0, 0, 0, 0};
    return client->mode == 0 ? 0 : end_module(*client, payload, sizeof payload);
}
