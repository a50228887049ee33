#pragma once
// The finished spans of a page as the page span cache holds them.
#include <cstdint>
#include <memory>
#include <vector>

#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

class PdfDocument;

// The cache's own list for the page, shared instead of copied; none when
// the page is not cached.
std::shared_ptr<const std::vector<TextSpan>> cached_page_spans(PdfDocument& doc, std::uint64_t page);

}  // namespace pdf_kolim
