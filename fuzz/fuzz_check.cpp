// SPDX-License-Identifier: Apache-2.0
#include "fuzz_check.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

// Copies an input into an anonymous in-memory file whose descriptor the caller must close, and can
// send standard output to /dev/null.
int fuzz_memory_fd(const void* bytes, size_t size) {
    const int fd = memfd_create("fuzz-input", MFD_CLOEXEC);
    if (fd < 0) return -1;
    const auto* p = static_cast<const char*>(bytes);
    size_t done = 0;
    while (done < size) {
        // A write may be short, so each pass resumes at done.
        const ssize_t n = write(fd, p + done, size - done);
        if (n <= 0) {
            close(fd);
            return -1;
        }
        done += static_cast<size_t>(n);
    }
    // Writing left the offset at the end, where a reader would get nothing.
    if (lseek(fd, 0, SEEK_SET) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void fuzz_silence_stdout() {
    const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    // On failure standard output stays as it was.
    if (null_fd < 0) return;
    dup2(null_fd, STDOUT_FILENO);
    close(null_fd);
}
