#include "document/passes/interval_order.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "platform/float_order.h"

namespace pdf_kolim {

void sort_intervals_by_start(std::vector<SpanInterval>& intervals) {
  const std::size_t n = intervals.size();
  if (n > 0xFFFFFFFFu) {
    std::stable_sort(intervals.begin(), intervals.end(), [](const SpanInterval& a, const SpanInterval& b) {
      return platform::compare_f32_nan_greatest(a.first, b.first) < 0;
    });
    return;
  }
  std::vector<std::uint64_t> keys(n);
  for (std::size_t i = 0; i < n; ++i)
    keys[i] = std::uint64_t{platform::f32_nan_greatest_rank(intervals[i].first)} << 32 | i;
  std::sort(keys.begin(), keys.end());
  std::vector<SpanInterval> sorted(n);
  for (std::size_t i = 0; i < n; ++i) sorted[i] = intervals[keys[i] & 0xFFFFFFFFu];
  intervals = std::move(sorted);
}

}  // namespace pdf_kolim
