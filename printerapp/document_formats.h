// SPDX-License-Identifier: Apache-2.0
// What the job's message says of a document PAPPL could not type. A document
// sent as application/octet-stream is typed by PAPPL from its first bytes
// when the job is submitted; one it cannot type (plain text, a raster
// stream cut before its first page header) would fail with PAPPL's bare
// "Job aborted.". The application/octet-stream filter ends such a job at
// once with this message instead.
//
// PAPPL 1.3 offers no hook to refuse a document format at submission: its
// operation callback is consulted only for operations PAPPL does not
// implement, never for Print-Job, Validate-Job or Send-Document, and it takes
// any document-format a client names. A job in a format no filter takes
// (text/plain named as such) still ends "aborted" by PAPPL itself.
#pragma once

#include <span>
#include <string>

/// The job's message for a document PAPPL could not type, from its first
/// bytes `head`.
std::string untyped_document_problem(std::span<const unsigned char> head);
