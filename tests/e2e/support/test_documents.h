// SPDX-License-Identifier: Apache-2.0
// Documents made by the tests themselves: a one-page PDF around a content
// stream (small pages render in a moment; many operators keep a renderer
// busy) or many simple pages, written with a correct cross-reference table.
#pragma once

#include <cstddef>
#include <string>

namespace e2e {

/// A PDF of one `width` x `height` point page whose content is `content`.
std::string one_page_pdf(const std::string& content, int width = 72, int height = 72);

/// A one-page PDF with `padding` bytes of comment lines between the page and
/// the cross-reference table: cut anywhere in the padding, it still renders
/// (the renderer rebuilds the table), as a document stored only in part may.
std::string padded_pdf(size_t padding);

/// A PDF whose one page takes the renderer long: `fills` filled rectangles.
std::string busy_pdf(int fills);

/// A PDF of `pages` A4 pages of a few filled rectangles each: a job that runs
/// for a while, a page at a time.
std::string a4_pages_pdf(int pages);

/// Writes `bytes` to `path`; false when it cannot.
bool write_file(const std::string& path, const std::string& bytes);

}  // namespace e2e
