#pragma once
// Bookkeeping around the reading-order sorts: spans numbered before a sort
// and turned into ordered records after it.
#include <cstdint>
#include <span>
#include <vector>

#include "pdf_kolim/reading_order.h"
#include "pdf_kolim/structure.h"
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

// Appends span i with order base + i, confidence 0 and source Simple.
void append_page_order_spans(std::vector<OrderedSpan>& out, std::vector<TextSpan> spans, std::uint64_t base);

// One key per span with an MCID, in span order: its own scope (a pattern
// keeps kind 2), else the page `page_index`.
std::vector<McidKey> span_mcid_keys(std::span<const TextSpan> spans, std::uint32_t page_index);

// The spans whose text is not blank.
std::vector<const TextSpan*> non_blank_span_refs(std::span<const TextSpan> spans);

// The role of a span in the page layout: 0 body, 1 heading, 2 page number;
// artifacts 3 (page number), 4 (header), 5 (watermark), 6 (footer and every
// other kind).
std::uint8_t classify_span_role(const TextSpan& span);

// The spans classed as body text (0) or page number (2).
std::vector<const TextSpan*> body_and_page_number_span_refs(std::span<const TextSpan> spans);

// The rectangles of the beads on page `page`: threads in order, beads in order.
std::vector<Rect> page_bead_rects(std::span<const ArticleThread> threads, std::uint64_t page);

}  // namespace pdf_kolim
