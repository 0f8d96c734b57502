// SPDX-License-Identifier: Apache-2.0
// Call trace of the stand-in libraries. When ZU_TRACE names a file, each call
// appends its record there: lines of tab-separated fields, the function name
// first, integers in decimal, texts with \\, \t and \n escaped. A record is
// written with a single write(2) on an O_APPEND descriptor, so lines written
// before the process ends are complete whichever way it ends.
//
// The trace never holds a secret: the password of any URI in a text field
// (DEVICE_URI is one of the encoder's parameters) is written as "***",
// whatever it contains, also when the text was cut before the password's
// end; a trace file the program creates is readable by its owner only (0600).
// A ZU_TRACE file that cannot be opened is reported once on standard error.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zu {

/// True when ZU_TRACE names a file (read at each call).
bool trace_enabled();

/// `text` with the password of every URI in it ("scheme://user:password@host")
/// written as "***". A URI without '@' whose ':' is followed by no port is
/// taken for one cut before its '@' and masked too, and so is any URI that
/// opens like `device_uri` ("scheme://user:") when that carries a password.
std::string mask_credentials(std::string_view text, std::string_view device_uri = {});

/// `text` with backslash, tab and newline written as \\, \t and \n.
std::string trace_escape(std::string_view text);

/// One trace record: one or more lines, written together by write().
class TraceRecord {
  public:
    /// Starts the record with a line for `function`.
    explicit TraceRecord(std::string_view function) { line(function); }

    /// Starts a further line of the record.
    TraceRecord& line(std::string_view first_field);
    /// Appends an integer field.
    TraceRecord& num(int64_t value);
    /// Appends a text field, escaped; null gives an empty field.
    TraceRecord& text(const char* value);
    TraceRecord& text(std::string_view value);

    /// The record's lines, each ending in a newline.
    std::string str() const { return buf_ + '\n'; }
    /// Appends the record to the ZU_TRACE file; does nothing without one.
    void write() const;

  private:
    std::string buf_;
};

}  // namespace zu
