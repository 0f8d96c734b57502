// SPDX-License-Identifier: Apache-2.0
// The documents that go through the existing chain rather than the raster
// callbacks: PDF (pdftopdf, then kvpdfdrv), PostScript (gstopdf first) and
// JPEG and PNG images (imagetopdf first, once their size is checked:
// image_size.h), registered as PAPPL MIME filters to the printers' own
// format, and printer data a client sends ready-made in that format, copied
// to the device as it is. A document sent as application/octet-stream that
// PAPPL could not type ends at once with a message (document_formats.h).
#pragma once

#include <pappl/pappl.h>

/// The format of the printer data the chain writes, the drivers' "format".
inline constexpr const char* kPrinterFormat = "application/vnd.kvdriver-printer";

/// Registers the filters with `system`.
void add_document_filters(pappl_system_t* system);

/// The print-file callback of the drivers: printer data in kPrinterFormat.
bool print_printer_data(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device);
