// SPDX-License-Identifier: Apache-2.0
// Parsing the kvpreview command line.
#include "preview_options.h"

#include <charconv>
#include <string_view>

#include "box_downscale.h"

namespace kvpreview {

namespace {

// Turns the arguments into options or a single error text, stopping at the first fault.
// parse_options() scans once for help and version, then walks the arguments in order, handing
// scale values to parse_scale(), and checks for an output directory last. A repeated option
// overwrites the earlier value.
bool parse_scale(std::string_view text, unsigned* scale) {
    unsigned value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first non-digit, so the end check rejects "4x"; a sign, an empty
    // text or an overflow sets ec.
    if (ec != std::errc() || end != text.data() + text.size() || value < 1 || value > kMaxScale)
        return false;
    *scale = value;
    return true;
}

}  // namespace

std::variant<PreviewOptions, std::string> parse_options(std::span<const char* const> args) {
    PreviewOptions opts;
    for (std::string_view arg : args) {
        if (arg == "-h" || arg == "--help") opts.action = PreviewOptions::Action::kHelp;
        if (arg == "-V" || arg == "--version") opts.action = PreviewOptions::Action::kVersion;
        if (opts.action != PreviewOptions::Action::kPreview) return opts;
    }
    bool have_input = false;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        const bool takes_value = arg == "--scale" || arg == "-o" || arg == "--output";
        if (takes_value && i + 1 == args.size()) return std::string(arg) + " needs a value";
        // Stepping i consumes the value, so "-o -x" names a directory "-x" instead of an unknown
        // option.
        std::string_view value = takes_value ? std::string_view(args[++i]) : std::string_view();
        // The value is cut out before arg is replaced: "--scale=4" gives "4", and "--scale=" gives
        // an empty value that parse_scale() refuses.
        if (arg.starts_with("--scale=")) value = arg.substr(8), arg = "--scale";
        if (arg == "--scale") {
            if (!parse_scale(value, &opts.scale))
                return "--scale takes a whole number from 1 to " + std::to_string(kMaxScale);
        } else if (arg == "-o" || arg == "--output") {
            if (value.empty()) return std::string("the output directory is empty");
            opts.output_dir = value;
        } else if (arg.size() > 1 && arg.front() == '-') {
            return "unknown option " + std::string(arg);
        } else if (arg.empty()) {
            return std::string("the input file name is empty");
        } else if (have_input) {
            return std::string("more than one input file");
        } else {
            have_input = true;
            // "-" leaves input empty but still counts as the input, so a file name after it is
            // refused.
            if (arg != "-") opts.input = arg;
        }
    }
    if (opts.output_dir.empty()) return std::string("no output directory (-o DIR)");
    return opts;
}

}  // namespace kvpreview
