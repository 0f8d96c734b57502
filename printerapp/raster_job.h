// SPDX-License-Identifier: Apache-2.0
// Raster documents (PWG and Apple raster, and the JPEG and PNG images PAPPL
// turns into raster) straight into kvrasterpdl: PAPPL's raster callbacks
// hand over the pages line by line, the lines are turned into RGB and sent
// as band commands over kvrasterpdl's command and data pipes, the way the
// rendering module sends the pages it renders, and kvrasterpdl's printer data
// goes to the printer's device (output_pump.h). No page is ever held whole
// here: one band of lines at a time.
//
// kvrasterpdl starts with the first page, when its resolution is known, with
// the job's option text (job_request.h) and the model's PPD. A page header
// that is not accepted (raster_lines.h), a kvrasterpdl that fails or a
// device that refuses data aborts the job with a message that says which; a
// cancelled job ends kvrasterpdl at once.
#pragma once

#include <pappl/pappl.h>

#include <string>

#include "model_info.h"
#include "raster_lines.h"

/// The raster callbacks of a printer's driver data.
bool raster_start_job(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device);
bool raster_start_page(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device,
                       unsigned page);
bool raster_write_line(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device,
                       unsigned y, const unsigned char* line);
bool raster_end_page(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device,
                     unsigned page);
bool raster_end_job(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device);

/// Why page `page` of `geometry` cannot print on `model` (its resolution is
/// not one of the model's), or "" when it can.
std::string resolution_problem(const ModelInfo& model, const PageGeometry& geometry,
                               unsigned page);

/// The model of the printer `job` prints on (the driver data's extension).
const ModelInfo& job_model(pappl_job_t* job);
