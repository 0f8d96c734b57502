// SPDX-License-Identifier: Apache-2.0
// Reads a model from its PPD through the PPD adapter, and maps its choices
// to IPP names with libcups's PPD cache.
#include "model_reader.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <memory>

#include "ppd_adapter.h"
#include "ppd_cache_api.h"

namespace {

struct CacheCloser {
    void operator()(_ppd_cache_t* pc) const { _ppdCacheDestroy(pc); }
};
using CacheHandle = std::unique_ptr<_ppd_cache_t, CacheCloser>;

// Every marked choice after marking the defaults and then `name`=`value`
// (nothing when `name` is null), as one text to compare.
std::string marked_after(ppd_file_t* ppd, const char* name, const char* value) {
    // Going back to the defaults first makes each result independent of the value probed before
    // it. The PPD is left with the last marks made.
    ppd_mark_defaults(ppd);
    if (name != nullptr) {
        // cups_option_t holds non-const char pointers, so the casts are needed to fill it from
        // constant strings.
        cups_option_t option{const_cast<char*>(name), const_cast<char*>(value)};
        ppd_mark_options(ppd, &option, 1);
    }
    std::string marked;
    for (int g = 0; g < ppd->num_groups; ++g) {
        const ppd_group_t& group = ppd->groups[g];
        for (int o = 0; o < group.num_options; ++o) {
            const ppd_option_t& option = group.options[o];
            // An option with nothing marked adds no text. The result looks like
            // "PageSize=A4;Duplex=None;", in PPD order, so two results are equal exactly when the
            // same choices are marked.
            if (const char* choice = ppd_marked_choice_name(ppd, option.keyword))
                marked += std::string(option.keyword) + "=" + choice + ";";
        }
    }
    return marked;
}

// The choices of `keyword` whose IPP name `to_pwg` knows; `default_index`
// becomes the index of the default choice (-1 when it has no IPP name).
template <typename Map>
std::vector<NamedChoice> named_choices(ppd_file_t* ppd, const char* keyword, Map to_pwg,
                                       int* default_index) {
    std::vector<NamedChoice> out;
    *default_index = -1;
    // A PPD without this option gives an empty list and a default index of -1.
    const ppd_option_t* option = ppd_find_option_named(ppd, keyword);
    if (option == nullptr) return out;
    for (int i = 0; i < option->num_choices; ++i) {
        const char* ppd_name = option->choices[i].choice;
        const char* pwg = to_pwg(ppd_name);
        if (pwg == nullptr || *pwg == '\0') continue;
        // A client can ask only by IPP name, so each name may appear once; the first PPD choice
        // that maps to it is kept.
        if (std::any_of(out.begin(), out.end(), [&](const NamedChoice& c) { return c.pwg == pwg; }))
            continue;
        // The index is the place the choice is about to take in `out`, not `i`, since skipped
        // choices leave no gap. If choice 0 has no IPP name and choice 1 is the default, the index
        // is 0.
        if (std::string_view(option->defchoice) == ppd_name)
            *default_index = static_cast<int>(out.size());
        out.push_back({pwg, ppd_name});
    }
    return out;
}

// "600dpi" or "600x1200dpi".
std::optional<ResolutionInfo> parse_resolution(std::string_view name) {
    ResolutionInfo r;
    r.ppd = std::string(name);
    const char* p = name.data();
    const char* end = p + name.size();
    // from_chars stops at the first character that is not part of the number. "600dpi" gives x =
    // 600, copied to y, and leaves "dpi"; "600x1200dpi" stops at 'x', then reads y = 1200. It
    // accepts a minus sign, so zero and negative values are refused separately.
    auto [q, ec] = std::from_chars(p, end, r.x);
    if (ec != std::errc{} || r.x <= 0) return std::nullopt;
    r.y = r.x;
    if (q < end && *q == 'x') {
        auto [q2, ec2] = std::from_chars(q + 1, end, r.y);
        if (ec2 != std::errc{} || r.y <= 0) return std::nullopt;
        q = q2;
    }
    // The rest must be exactly "dpi", so "600" and "600dpi-fast" both give nothing.
    if (std::string_view(q, static_cast<size_t>(end - q)) != "dpi") return std::nullopt;
    return r;
}

// Fills `media` in PPD order, keeping the first choice for each IPP size name. A choice the cache
// has no size for is left out. default_media stays 0, the first size kept, unless the PPD's
// default choice is itself kept.
void read_media(ppd_file_t* ppd, _ppd_cache_t* pc, ModelInfo* m) {
    const ppd_option_t* option = ppd_find_option_named(ppd, "PageSize");
    if (option == nullptr) return;
    for (int i = 0; i < option->num_choices; ++i) {
        const char* name = option->choices[i].choice;
        const pwg_size_t* size = _ppdCacheGetSize(pc, name);
        if (size == nullptr || size->map.pwg == nullptr) continue;
        const std::string pwg = size->map.pwg;
        if (std::any_of(m->media.begin(), m->media.end(),
                        [&](const MediaSizeInfo& s) { return s.pwg == pwg; }))
            continue;
        if (std::string_view(option->defchoice) == name) m->default_media = m->media.size();
        m->media.push_back({pwg, name, size->width, size->length, size->left, size->bottom,
                            size->right, size->top});
    }
}

void read_resolutions(ppd_file_t* ppd, ModelInfo* m) {
    const ppd_option_t* option = ppd_find_option_named(ppd, "Resolution");
    if (option == nullptr) return;
    for (int i = 0; i < option->num_choices; ++i) {
        // A choice whose name does not parse is dropped and cannot be requested by resolution.
        if (auto r = parse_resolution(option->choices[i].choice)) m->resolutions.push_back(*r);
    }
    // Orders by dots per area: 600x600 (360000) comes before 600x1200 (720000). The product is
    // taken in 64 bits because two ints can overflow 32. Equal products, such as 600x1200 and
    // 1200x600, keep their PPD order.
    std::stable_sort(m->resolutions.begin(), m->resolutions.end(),
                     [](const ResolutionInfo& a, const ResolutionInfo& b) {
                         return int64_t{a.x} * a.y < int64_t{b.x} * b.y;
                     });
    // The default is looked up only now, because sorting moves the entries and an index taken
    // earlier could point to another resolution. It stays -1 when the default's name did not
    // parse.
    for (size_t i = 0; i < m->resolutions.size(); ++i) {
        if (m->resolutions[i].ppd == option->defchoice) m->default_resolution = static_cast<int>(i);
    }
}

// Which "sides" values mark a choice of their own, and which one the
// defaults equal.
void probe_sides(ppd_file_t* ppd, ModelInfo* m) {
    // Each probe returns all marked choices as text, so a value counts as supported when its text
    // differs. On a PPD where "sides" marks nothing, all four texts are equal and only one-sided
    // remains.
    const std::string defaults = marked_after(ppd, nullptr, nullptr);
    const std::string one = marked_after(ppd, "sides", "one-sided");
    const std::string long_edge = marked_after(ppd, "sides", "two-sided-long-edge");
    const std::string short_edge = marked_after(ppd, "sides", "two-sided-short-edge");
    m->sides = kSidesOneSided;
    if (long_edge != one) m->sides |= kSidesTwoSidedLongEdge;
    // Short edge must differ from long edge too; if both mark the same choices, only long edge is
    // offered, as the printer could not tell them apart.
    if (short_edge != one && short_edge != long_edge) m->sides |= kSidesTwoSidedShortEdge;
    m->sides_default = kSidesOneSided;
    // A two-sided default is taken only when its bit was set above, so sides_default is always one
    // of the bits in `sides`.
    if ((m->sides & kSidesTwoSidedLongEdge) && defaults == long_edge)
        m->sides_default = kSidesTwoSidedLongEdge;
    else if ((m->sides & kSidesTwoSidedShortEdge) && defaults == short_edge)
        m->sides_default = kSidesTwoSidedShortEdge;
}

// A colour model prints in colour; it also offers monochrome when that marks
// other choices (the PPD's presets). A monochrome model offers monochrome.
void probe_color_modes(ppd_file_t* ppd, ModelInfo* m) {
    if (!m->color_device) {
        m->color_modes = m->color_mode_default = kColorModeMonochrome;
        return;
    }
    const std::string defaults = marked_after(ppd, nullptr, nullptr);
    const std::string mono = marked_after(ppd, "print-color-mode", "monochrome");
    const std::string color = marked_after(ppd, "print-color-mode", "color");
    m->color_modes = kColorModeColor;
    m->color_mode_default = kColorModeColor;
    // Equal texts mean that asking for monochrome changes nothing against colour, so it is not
    // offered. When they differ, the default is monochrome only if the PPD's defaults mark exactly
    // what monochrome marks.
    if (mono != color) {
        m->color_modes |= kColorModeMonochrome;
        if (defaults == mono) m->color_mode_default = kColorModeMonochrome;
    }
}

// Keeps a PPD text fit for the device ID: no ";" or ":" of its own.
std::string device_id_value(const char* text) {
    // A null text becomes "". In a device ID ';' ends a field and ':' separates its key from its
    // value, so either one inside a value would split it: "LP:20;N" becomes "LP 20 N".
    std::string out = text != nullptr ? text : "";
    std::replace_if(
        out.begin(), out.end(), [](char c) { return c == ';' || c == ':'; }, ' ');
    return out;
}

}  // namespace

std::optional<ModelInfo> read_model(const std::string& path, std::string* error) {
    std::string why;
    const PpdFile ppd = ppd_open(path.c_str(), &why);
    if (!ppd) {
        *error = "libcups cannot read it (" + why + ")";
        return std::nullopt;
    }
    ppd_mark_defaults(ppd.get());
    CacheHandle pc(_ppdCacheCreateWithPPD(ppd.get()));
    if (!pc) {
        *error = "libcups cannot map its choices to IPP names";
        return std::nullopt;
    }
    ModelInfo m;
    std::filesystem::path file(path);
    m.ppd_path = std::filesystem::absolute(file).string();
    // stem() drops only the last extension: "x.ppd" gives "x", but "x.ppd.gz" gives "x.ppd", which
    // load_models shortens afterwards.
    m.driver_name = file.stem().string();
    m.make_and_model = ppd->modelname != nullptr ? ppd->modelname : m.driver_name;
    if (const char* id = ppd_attribute_value(ppd.get(), "1284DeviceID");
        id != nullptr && *id != '\0') {
        m.device_id = id;
    } else {
        // Used when the PPD has no device ID or an empty one. Both keys are written even if their
        // text is missing, as in "MFG:;MDL:;".
        m.device_id = "MFG:" + device_id_value(ppd->manufacturer) +
                      ";MDL:" + device_id_value(ppd->modelname) + ";";
    }
    m.color_device = ppd->color_device != 0;
    m.pages_per_minute = std::max(0, ppd->throughput);

    read_media(ppd.get(), pc.get(), &m);
    // default_media is a plain index with no value for "none", so a model must have at least one
    // size for index 0 to be valid.
    if (m.media.empty()) {
        *error = "it has no page size with an IPP name";
        return std::nullopt;
    }
    _ppd_cache_t* cache = pc.get();
    m.sources = named_choices(
        ppd.get(), "InputSlot", [&](const char* c) { return _ppdCacheGetSource(cache, c); },
        &m.default_source);
    m.types = named_choices(
        ppd.get(), "MediaType", [&](const char* c) { return _ppdCacheGetType(cache, c); },
        &m.default_type);
    m.bins = named_choices(
        ppd.get(), "OutputBin", [&](const char* c) { return _ppdCacheGetBin(cache, c); },
        &m.default_bin);
    read_resolutions(ppd.get(), &m);
    probe_sides(ppd.get(), &m);
    // Reads m.color_device, so it has to run after that field is set. Both probes re-mark the PPD,
    // and nothing after them depends on its marks.
    probe_color_modes(ppd.get(), &m);
    return m;
}
