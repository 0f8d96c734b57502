// SPDX-License-Identifier: Apache-2.0
// What a job asks of the printer beyond the raster itself, read from the
// parameter list the encoder was given: copies, two-sided printing, media
// type and media source. Every page header of the job carries it, so a
// reader of the printer data sees what the job asked. A value the encoder
// cannot read falls back to the printer's plain default (one copy, one side,
// no media type, source 0); nothing here fails. Pure functions, no I/O.
#pragma once

#include <cups/raster.h>

#include <string>

#include "job_params.h"

namespace zu {

/// Most copies a page header asks for; a larger count is not trusted.
inline constexpr unsigned kMaxCopies = 9999;

struct JobRequest {
    unsigned copies = 1;          // KVCopies, 1..kMaxCopies
    bool duplex = false;          // Duplex is DuplexNoTumble or DuplexTumble
    bool tumble = false;          // Duplex is DuplexTumble
    std::string media_type;       // MediaType choice, as given
    unsigned media_position = 0;  // the number that ends the InputSlot choice
};

/// The job's request from its parameters.
JobRequest read_job_request(const JobParams& params);

/// Puts `request` into the header fields NumCopies, Duplex, Tumble,
/// MediaType (cut to fit, always NUL-terminated) and MediaPosition.
void put_job_request(const JobRequest& request, cups_page_header2_t* header);

}  // namespace zu
