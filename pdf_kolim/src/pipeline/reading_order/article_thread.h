#pragma once
// Reading order from article threads: spans are read bead by bead in
// thread order, each bead top to bottom and left to right; spans outside
// every bead follow in XY-cut order.
#include <cstddef>
#include <limits>
#include <span>
#include <vector>

#include "pdf_kolim/reading_order.h"
#include "pipeline/reading_order/xycut.h"

namespace pdf_kolim {

// Bead spans: confidence 0.95, source ArticleThread, no group. The others
// keep their XY-cut records, numbered on after them. Without beads, the
// XY-cut order. Never fails.
std::vector<OrderedSpan> order_by_article_threads(const XYCutParameters& params, std::vector<TextSpan> spans,
                                                  const ReadingOrderContext& context);

inline constexpr std::size_t kNoBead = std::numeric_limits<std::size_t>::max();

// For each span the first bead in list order whose rectangle holds the
// span's centre (edges included), or kNoBead. Each bead claims the
// unclaimed centres inside it from a tree of the centres, so a page of
// many beads costs no more than a search per bead.
std::vector<std::size_t> assign_spans_to_beads(std::span<const TextSpan> spans, std::span<const Rect> beads);

}  // namespace pdf_kolim
