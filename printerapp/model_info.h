// SPDX-License-Identifier: Apache-2.0
// What kvprinterapp knows about one printer model, all of it read from the
// model's PPD at start-up (model_reader.h): the IPP names a client may use,
// each beside the PPD choice it stands for, and the defaults. Nothing here is
// kept by hand; a new model is a new PPD in the model folder.
//
// Names are PWG keywords as libcups's PPD cache maps them (media sizes such
// as "iso_a4_210x297mm", sources such as "tray-1", types such as
// "stationery"); lengths are in hundredths of a millimetre, the unit of IPP's
// media-col.
#pragma once

#include <string>
#include <vector>

struct MediaSizeInfo {
    std::string pwg;  // "iso_a5_148x210mm"
    std::string ppd;  // "A5"
    int width = 0, length = 0;
    int left = 0, bottom = 0, right = 0, top = 0;  // margins of the imageable area
};

struct NamedChoice {
    std::string pwg;  // IPP keyword
    std::string ppd;  // PPD choice it marks
};

struct ResolutionInfo {
    int x = 0, y = 0;  // dots per inch
    std::string ppd;   // "600dpi"
};

/// The IPP "sides" values, as bits.
enum SidesBits : unsigned {
    kSidesOneSided = 1,
    kSidesTwoSidedLongEdge = 2,
    kSidesTwoSidedShortEdge = 4,
};

/// The IPP "print-color-mode" values a model can be asked for, as bits.
enum ColorModeBits : unsigned {
    kColorModeMonochrome = 1,
    kColorModeColor = 2,
};

struct ModelInfo {
    std::string driver_name;     // the PPD's file name without ".ppd": "kvsample-color"
    std::string ppd_path;        // absolute path of the PPD
    std::string make_and_model;  // *ModelName
    std::string device_id;       // *1284DeviceID, or MFG and MDL from the PPD
    bool color_device = false;   // *ColorDevice
    int pages_per_minute = 0;    // *Throughput, 0 when absent

    std::vector<MediaSizeInfo> media;  // PageSize choices, PPD order
    size_t default_media = 0;          // index into media
    std::vector<NamedChoice> sources;  // InputSlot choices
    int default_source = -1;           // index into sources, -1 for none
    std::vector<NamedChoice> types;    // MediaType choices
    int default_type = -1;
    std::vector<NamedChoice> bins;  // OutputBin choices
    int default_bin = -1;
    std::vector<ResolutionInfo> resolutions;  // Resolution choices, lowest first
    int default_resolution = -1;

    unsigned sides = kSidesOneSided;  // the values cupsMarkOptions maps to distinct choices
    unsigned sides_default = kSidesOneSided;
    unsigned color_modes = 0;  // print-color-mode values the model can be asked for
    unsigned color_mode_default = 0;
};
