// SPDX-License-Identifier: Apache-2.0
// kvrasterpdl: the raster module. argv[1] command descriptor, argv[2] data
// descriptor, argv[3] job options, argv[4] user, argv[5] title. It writes no
// messages; the exit status (0 or 1) is its only report.
#include <cstdlib>

#include "command_loop.h"

namespace {

int descriptor_arg(int argc, char** argv, int index) {
    return index < argc ? static_cast<int>(std::strtol(argv[index], nullptr, 10)) : -1;
}

const char* text_arg(int argc, char** argv, int index) {
    return index < argc ? argv[index] : nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    ModuleFds fds{descriptor_arg(argc, argv, 1), descriptor_arg(argc, argv, 2)};
    JobTexts texts{text_arg(argc, argv, 3), text_arg(argc, argv, 4), text_arg(argc, argv, 5)};
    return run_command_loop(fds, texts);
}
