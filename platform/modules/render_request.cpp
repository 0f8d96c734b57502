// SPDX-License-Identifier: Apache-2.0
#include "render_request.h"

#include <cctype>

#include "kvpk_attr.h"
#include "kvpk_page_info.h"

namespace {

// Names go into the option string unescaped, so anything beyond letters, digits, '_', '-' and '.'
// is refused.
bool is_option_name(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name) {
        // The cast matters: a negative char passed to isalnum is undefined behaviour.
        const auto u = static_cast<unsigned char>(c);
        if (!std::isalnum(u) && c != '_' && c != '-' && c != '.') return false;
    }
    return true;
}

// Digits of `value` up to its first other character; empty when it has none.
std::string leading_digits(std::string_view value) {
    size_t n = 0;
    while (n < value.size() && std::isdigit(static_cast<unsigned char>(value[n]))) ++n;
    return std::string(value.substr(0, n));
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

int resolution_of(std::string_view value) {
    const std::string digits = leading_digits(value);
    // The length limit keeps stoi from overflowing. "1200x600" is read as 1200; a value without
    // leading digits, or one outside the render limits, becomes 600.
    if (digits.empty() || digits.size() > 5) return 600;
    const int dpi = std::stoi(digits);
    return dpi < kMinRenderDpi || dpi > kMaxRenderDpi ? 600 : dpi;
}

// The pair's share of the request; `usr_name` keeps KVUsrName for a job
// string without KVJobUser.
void take_pair(RenderRequest& req, std::string& usr_name, std::string_view name,
               std::string_view value) {
    // These tests are not exclusive with the end of the function: a recognised pair is also passed
    // on as an option. When a name repeats, the later value replaces the field, but `options`
    // keeps both pairs.
    if (name == "KVJobUser") req.user = value;
    if (name == "KVUsrName") usr_name = value;
    if (name == "KVDocName") req.title = value;
    if (name == "KVCopies") {
        const std::string digits = leading_digits(value);
        // An unusable count leaves the earlier value in place. Digits are kept as text, so "2
        // sets" gives "2".
        if (!digits.empty() && digits.size() <= 4) req.copies = digits;
    }
    if (name == "Resolution") req.resolution = resolution_of(value);
    if (name == "KVColorMode") req.mono = equal_ignoring_case(value, "mono");
    if (!is_option_name(name)) return;
    if (!req.options.empty()) req.options += ' ';
    req.options.append(name).append("=").append(escape_option_value(value));
}

}  // namespace

std::string escape_option_value(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        if (std::isspace(static_cast<unsigned char>(c)) || c == '\'' || c == '"' || c == '\\' ||
            c == '{' || c == '}') {
            out += '\\';
        }
        out += c;
    }
    return out;
}

RenderRequest parse_render_request(std::string_view job) {
    RenderRequest req;
    std::string usr_name;
    bool has_job_user = false;
    while (!job.empty()) {
        const size_t semi = job.find(';');
        const std::string_view pair = job.substr(0, semi);
        // The last pair needs its own case: npos + 1 wraps to 0, which would hand back the same
        // string and loop forever.
        job = semi == std::string_view::npos ? std::string_view{} : job.substr(semi + 1);
        const size_t eq = pair.find('=');
        // Skips text without '=', including the empty pieces of ";;". Splitting at the first '='
        // lets a value contain more of them, but it cannot contain ';'.
        if (eq == std::string_view::npos) continue;
        // Records presence, not content, so an empty KVJobUser still wins over KVUsrName, whatever
        // their order.
        has_job_user = has_job_user || pair.substr(0, eq) == "KVJobUser";
        take_pair(req, usr_name, pair.substr(0, eq), pair.substr(eq + 1));
    }
    if (!has_job_user) req.user = usr_name;
    return req;
}

std::string page_info_text(std::string_view job) {
    kvpkAttrList attrs;
    // A string_view need not end in NUL, and the parser takes a C string.
    const std::string text(job);
    kvpkAttrParse(attrs, text.c_str());
    kvpkPageInfo info{};
    kvpk_derive_page_info(attrs.get(), info);
    const std::pair<const char*, const char*> fields[] = {
        {"page_name", info.page_name},   {"page_orient", info.page_orient},
        {"resolution", info.resolution}, {"color_mode", info.color_mode},
        {"media_type", info.media_type}, {"toner_save", info.toner_save},
        {"bind_edge", info.bind_edge},   {"bind_edge_shift", info.bind_edge_shift},
        {"duplex", info.duplex},
    };
    std::string out;
    for (const auto& [key, value] : fields) out.append(key).append("=").append(value).append(";");
    // The terminating NUL is part of the returned string and counts in its size().
    out += '\0';
    return out;
}
