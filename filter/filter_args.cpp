// SPDX-License-Identifier: Apache-2.0
// Maps argv positions to their meaning; the count is the only check made here.
#include "filter_args.h"

std::optional<FilterArgs> parse_filter_args(int argc, char* const argv[]) {
    if ((argc != 6 && argc != 7) || argv == nullptr) return std::nullopt;
    FilterArgs args;
    args.user = argv[2];
    args.title = argv[3];
    args.copies = argv[4];
    args.options = argv[5];
    if (argc == 7) args.document = argv[6];
    return args;
}
