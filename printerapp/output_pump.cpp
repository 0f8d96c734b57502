// SPDX-License-Identifier: Apache-2.0
#include "output_pump.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace {

// How often a pump with nothing to read looks at the job.
constexpr int kWatchMillis = 100;

}  // namespace

OutputPump::OutputPump(Fd fd, pappl_device_t* device, pappl_job_t* job, std::function<void()> stop)
    : fd_(std::move(fd)), device_(device), job_(job), stop_(std::move(stop)) {
    // Started in the body, once every other member is initialised, because run() uses them at once
    // from the new thread.
    thread_ = std::thread([this] { run(); });
}

OutputPump::~OutputPump() {
    finish();
}

// Called only from the pump's thread. The flag is set before the callback, so a cancellation seen
// on every later pass does not call it again.
void OutputPump::stop_once() {
    if (stopped_) return;
    stopped_ = true;
    if (stop_) stop_();
}

void OutputPump::run() {
    std::vector<unsigned char> buffer(1 << 16);
    for (;;) {
        if (papplJobIsCanceled(job_)) stop_once();
        pollfd p{fd_.get(), POLLIN, 0};
        const int ready = poll(&p, 1, kWatchMillis);
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        const ssize_t n = read(fd_.get(), buffer.data(), buffer.size());
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) break;
        // Reading goes on after a stop so that a writer blocked on a full pipe can proceed and
        // exit, which brings the end of the pipe.
        if (stopped_) continue;  // drained, not printed
        if (papplDeviceWrite(device_, buffer.data(), static_cast<size_t>(n)) != n) {
            device_failed_ = true;
            stop_once();
            continue;
        }
        bytes_ += static_cast<size_t>(n);
    }
    if (!stopped_) papplDeviceFlush(device_);
    fd_.reset();
}

bool OutputPump::finish() {
    // Joining first makes the two plain flags readable here without a lock. The joinable test lets
    // the destructor call this again after an explicit finish.
    if (thread_.joinable()) thread_.join();
    return !device_failed_ && !stopped_;
}
