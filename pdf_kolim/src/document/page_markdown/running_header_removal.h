#pragma once
// Running headers and footers of the Markdown road: a line in the top or
// bottom 15 % of a page whose normalised text recurs in those bands on at
// least 60 % of the pages is dropped from every page where it stands.
#include <cstdint>
#include <vector>

#include "pdf_kolim/document.h"
#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

// The repeat threshold for `pages` pages: ceil(0.6 x pages), at least 2
// below 3.
std::uint64_t running_header_threshold(std::uint64_t pages);

// Removes the spans of `page` that overlap its repeated margin lines. Does
// nothing for documents of fewer than three pages. The margin lines of
// every page are read once per document and kept with it.
void remove_running_headers(PdfDocument& doc, std::uint64_t page, std::vector<TextSpan>& spans);

}  // namespace pdf_kolim
