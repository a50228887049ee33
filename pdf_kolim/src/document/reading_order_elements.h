#pragma once
// Bookkeeping around the reading-order sorts: spans numbered before a sort
// and turned into ordered records after it.
#include <cstdint>
#include <vector>

#include "pdf_kolim/reading_order.h"
#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

struct IndexedSpan {
  std::uint64_t index = 0;
  TextSpan span;
};

// Span i becomes (base + i, span i), in input order.
std::vector<IndexedSpan> index_spans(std::vector<TextSpan> spans, std::uint64_t base);

// The record at sorted position i gets order base + i, confidence 0.75 and
// source Simple; the stored index is not used.
std::vector<OrderedSpan> unwrap_indexed_spans(std::vector<IndexedSpan> spans, std::uint64_t base);

// Span i gets order base + i, confidence 0.75 and source Simple.
std::vector<OrderedSpan> ordered_spans_from_spans(std::vector<TextSpan> spans, std::uint64_t base);

}  // namespace pdf_kolim
