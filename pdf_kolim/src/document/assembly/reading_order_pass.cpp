/*
 * Chooses one ordering for the whole page and replaces the list with its result; the checks run in
 * a fixed order and the first that applies wins, so the column test is reached only by pages the
 * two earlier branches left alone.
 */
#include "document/assembly/reading_order_pass.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "document/assembly/multi_column.h"
#include "document/passes/page_row_order.h"
#include "document/passes/side_column_anchor.h"
#include "document/passes/sidebar_column.h"
#include "layout/span_compare.h"
#include "pipeline/reading_order/xycut.h"

namespace pdf_kolim {
namespace {

void rows_then_lines(std::vector<TextSpan>& spans) {
  order_page_spans_by_rows(spans);
  anchor_side_column_spans(spans);  // the line pass
}

}  // namespace

void order_page_spans(std::vector<TextSpan>& spans, std::uint32_t /*page_index*/) {
  const std::size_t vertical =
      static_cast<std::size_t>(std::count_if(spans.begin(), spans.end(), [](const TextSpan& s) { return s.wmode == 1; }));
  // Half is enough: 3 vertical spans of 6 take this branch. Without the empty check, 0 >= 0 would
  // send an empty page here.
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
  // The cut cannot fail, so the spans move through it without a copy.
  spans = order_spans_by_xycut(XYCutParameters{5, 0.3f, 15.0f, true}, std::move(spans));
}

}  // namespace pdf_kolim
