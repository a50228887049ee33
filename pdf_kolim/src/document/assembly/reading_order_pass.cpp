#include "document/assembly/reading_order_pass.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "document/assembly/multi_column.h"
#include "document/resolve.h"
#include "document/assembly/pending_order_passes.h"
#include "layout/line_keys.h"
#include "layout/span_compare.h"
#include "pipeline/reading_order/xycut.h"
#include "platform/float_order.h"
#include "platform/log.h"

namespace pdf_kolim {
namespace {

using document_detail::kDocumentTarget;

void rows_then_lines(std::vector<TextSpan>& spans) {
  sort_spans_by_rows(spans);
  anchor_side_column_spans_pending(spans);  // the line pass
}

}  // namespace

void sort_spans_by_rows(std::vector<TextSpan>& spans) {
  std::vector<std::size_t> order(spans.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  const std::vector<float> keys = order_spans_by_rotation(spans, order);
  std::vector<std::int32_t> bands(keys.size());
  std::vector<bool> finite(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    finite[i] = std::isfinite(keys[i]);
    bands[i] = row_band(keys[i]);
  }
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (finite[a] && finite[b]) {
      if (bands[a] != bands[b]) return bands[a] > bands[b];
    } else if (auto c = platform::compare_f32_nan_greatest(keys[b], keys[a]); c != 0) {
      return c < 0;
    }
    return platform::compare_f32_nan_greatest(spans[a].bbox.x, spans[b].bbox.x) < 0;
  });
  std::vector<TextSpan> sorted;
  sorted.reserve(spans.size());
  for (std::size_t i : order) sorted.push_back(std::move(spans[i]));
  spans = std::move(sorted);
}

void order_page_spans(std::vector<TextSpan>& spans, std::uint32_t page_index) {
  const std::size_t vertical =
      static_cast<std::size_t>(std::count_if(spans.begin(), spans.end(), [](const TextSpan& s) { return s.wmode == 1; }));
  if (!spans.empty() && 2 * vertical >= spans.size()) {
    spans = order_spans_in_groups(std::move(spans));
    return;
  }
  if (auto reordered = reorder_multi_column_spans_pending(spans)) {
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
