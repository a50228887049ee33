#pragma once
// One page's spans in reading order for word and line extraction: the
// text pipeline with the structure-tree strategy, article beads when they
// describe the page's columns, a rotated frame for pages written mostly at
// a quarter or half turn, and a few rotated spans read after the upright
// flow.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "pdf_kolim/error.h"
#include "pdf_kolim/reading_order.h"

namespace pdf_kolim {

class PdfDocument;

// Media box (612 x 792 when unreadable), the page's structure order when
// the document has one; never fails.
ReadingOrderContext build_page_reading_context(PdfDocument& doc, std::uint64_t page);

// The beads worth handing to the strategy: at least two, at least 80 % of
// the non-blank span centres inside them, at least two column groups, and
// a thread order that differs from the top-down, left-right order.
std::optional<std::vector<Rect>> useful_article_beads(std::span<const Rect> beads, std::span<const TextSpan> spans);

// The page's spans in reading order; span and pipeline failures are
// returned unchanged.
PdfResult<std::vector<OrderedSpan>> page_order(PdfDocument& doc, std::uint64_t page, bool keep_artifacts);
// The same spans in the same order without their records, for callers
// that read the spans only.
PdfResult<std::vector<TextSpan>> page_order_spans(PdfDocument& doc, std::uint64_t page, bool keep_artifacts);

// The page's finished spans, artifacts kept, where the page span cache holds
// them, and page_order_spans' order of them as indices, when that order is
// found by reading the spans alone (no turned frame, no rotated spans, no
// structure or article order); none otherwise.
struct PageSpanOrder {
  std::shared_ptr<const std::vector<TextSpan>> spans;
  std::vector<std::size_t> order;
};
std::optional<PageSpanOrder> page_span_order(PdfDocument& doc, std::uint64_t page);

}  // namespace pdf_kolim
