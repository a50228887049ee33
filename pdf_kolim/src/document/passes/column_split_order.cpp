/*
 * Walks the band-ordered lines down the page, holding column lines back in a pending list until a
 * full-width line or the end of the page flushes them as one region.
 */
#include "document/passes/column_split_order.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "document/passes/column_region.h"
#include "platform/float_order.h"

namespace pdf_kolim {

void reorder_spans_by_columns(std::vector<TextSpan>& spans, float split_x) {
  std::vector<TextSpan> sorted = std::move(spans);
  spans.clear();
  sort_spans_in_band_order(sorted);
  std::vector<TextSpan> out;
  out.reserve(sorted.size());
  std::vector<TextSpan> pending;
  std::size_t start = 0;
  while (start < sorted.size()) {
    // Spans are measured from the line's first y, so small steps cannot chain: after 700 and 698,
    // a span at 696 starts a new line. A NaN y makes a line of its own.
    const float y = sorted[start].bbox.y;
    std::size_t end = start + 1;
    while (end < sorted.size() && std::fabs(sorted[end].bbox.y - y) <= 3.0f) ++end;
    bool crosses = false;
    for (std::size_t i = start; i < end && !crosses; ++i) {
      const Rect& b = sorted[i].bbox;
      crosses = b.x < split_x - 8.0f && b.x + b.width > split_x + 8.0f;
    }
    if (crosses) {
      flush_column_region(split_x, pending, out);
      const auto first = out.size();
      for (std::size_t i = start; i < end; ++i) out.push_back(std::move(sorted[i]));
      // A line may span two bands, which leaves its x order broken; only the part just appended is
      // sorted again.
      std::stable_sort(out.begin() + static_cast<std::ptrdiff_t>(first), out.end(),
                       [](const TextSpan& a, const TextSpan& b) {
                         return platform::compare_f32_nan_greatest(a.bbox.x, b.bbox.x) < 0;
                       });
    } else {
      for (std::size_t i = start; i < end; ++i) pending.push_back(std::move(sorted[i]));
    }
    start = end;
  }
  flush_column_region(split_x, pending, out);
  spans = std::move(out);
}

}  // namespace pdf_kolim
