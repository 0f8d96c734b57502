// SPDX-License-Identifier: Apache-2.0
// A deliberately faulty program: a sanitizer build must catch each fault it
// commits. "overflow" writes one byte past a heap block, "leak" loses a block,
// "ub" overflows a signed int. Built with the suite's own flags; a build that
// is silently uninstrumented runs every mode to exit status 0.
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

char* volatile g_sink = nullptr;

__attribute__((noinline)) void overflow() {
    g_sink = static_cast<char*>(std::malloc(8));
    g_sink[8] = 1;
    std::free(g_sink);
}

__attribute__((noinline)) void lose_block() {
    g_sink = static_cast<char*>(std::malloc(64));
    g_sink = nullptr;
}

// Clears the stack where the lost pointer may still lie, so only the leak remains.
__attribute__((noinline)) void clear_stack() {
    volatile char scratch[4096];
    for (char& c : const_cast<char(&)[4096]>(scratch)) c = 0;
}

__attribute__((noinline)) int signed_overflow() {
    volatile int value = INT_MAX;
    return value + 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    if (std::strcmp(argv[1], "overflow") == 0) overflow();
    if (std::strcmp(argv[1], "leak") == 0) {
        lose_block();
        clear_stack();
    }
    if (std::strcmp(argv[1], "ub") == 0) return signed_overflow() == INT_MIN ? 0 : 3;
    return 0;
}
