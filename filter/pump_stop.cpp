// SPDX-License-Identifier: Apache-2.0
// The handler makes one store and nothing else, so it is async-signal-safe.
#include "pump_stop.h"

#include <signal.h>

volatile std::sig_atomic_t g_stop_requested = 0;

namespace {

void on_sigterm(int) {
    g_stop_requested = 1;
}

int set_disposition(int signal_number, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    return sigaction(signal_number, &action, nullptr);
}

}  // namespace

int install_stop_handler() {
    if (set_disposition(SIGTERM, on_sigterm) != 0) return -1;
    if (set_disposition(SIGPIPE, SIG_IGN) != 0) return -1;
    return 0;
}
