// SPDX-License-Identifier: Apache-2.0
// The kind of document the rendering module was given, from its first bytes.
// Only PDF is rendered: the renderer would run anything it accepts
// (PostScript programs included) if the job's label were trusted.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

/// Bytes of the document's start that the signature is looked for in; a PDF
/// may carry a little before its "%PDF-" header.
inline constexpr std::size_t kDocumentHeadBytes = 1024;

/// "PDF" when "%PDF-" stands within the head, else a name for what the head
/// shows ("PostScript", "PCL or PJL", "PNG image", ...; "an unknown type").
std::string_view document_type(std::span<const unsigned char> head);
