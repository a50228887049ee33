#include "document/assembly/reading_order_pass.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "document/assembly/multi_column.h"
#include "document/resolve.h"
#include "document/passes/page_row_order.h"
#include "document/passes/side_column_anchor.h"
#include "document/passes/sidebar_column.h"
#include "layout/span_compare.h"
#include "pipeline/reading_order/xycut.h"
#include "platform/log.h"

namespace pdf_kolim {
namespace {

using document_detail::kDocumentTarget;

void rows_then_lines(std::vector<TextSpan>& spans) {
  order_page_spans_by_rows(spans);
  anchor_side_column_spans(spans);  // the line pass
}

}  // namespace

void order_page_spans(std::vector<TextSpan>& spans, std::uint32_t page_index) {
  const std::size_t vertical =
      static_cast<std::size_t>(std::count_if(spans.begin(), spans.end(), [](const TextSpan& s) { return s.wmode == 1; }));
  if (!spans.empty() && 2 * vertical >= spans.size()) {
    spans = order_spans_in_groups(std::move(spans));
    return;
  }
  if (auto reordered = reorder_multi_column_spans(spans)) {
    spans = std::move(*reordered);
    return;
  }
  if (!looks_multi_column(spans)) {
    rows_then_lines(spans);
    return;
  }
  const XYCutStrategy strategy(XYCutParameters{5, 0.3f, 15.0f, true});
  ReadingOrderContext context;
  context.page_index = page_index;
  auto ordered = strategy.order(spans, context);
  if (ordered) {
    spans = ordered_into_spans(std::move(*ordered));
    return;
  }
  LOG_DEBUG(kDocumentTarget, "XY-cut reading order failed on page {} ({}), falling back to row-aware sort",
            page_index, ordered.error().display());
  rows_then_lines(spans);
}

}  // namespace pdf_kolim
