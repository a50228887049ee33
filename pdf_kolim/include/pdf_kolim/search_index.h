#pragma once
// The text of a page prepared for search: the span texts joined into one
// string, with each span's byte range and box, so that a hit maps back to
// the spans and places it covers.
#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

struct SearchSpanRange {
  std::size_t start = 0;  // byte offset in the joined text
  std::size_t end = 0;    // one past the span's last byte
  std::size_t span_index = 0;
  friend bool operator==(const SearchSpanRange&, const SearchSpanRange&) = default;
};

struct PageSearchIndex {
  std::string text;
  std::vector<SearchSpanRange> ranges;  // one per span, in span order
  std::vector<Rect> boxes;              // the spans' boxes, in span order
};

// One blank follows every span but the last, unless its text already ends
// with one.
PageSearchIndex build_search_index(std::span<const TextSpan> spans);

}  // namespace pdf_kolim
