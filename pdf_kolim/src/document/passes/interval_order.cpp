#include "document/passes/interval_order.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "layout/radix_pass.h"
#include "platform/float_order.h"

namespace pdf_kolim {

namespace {

// From a thousand intervals on, a stable radix sort of the ranks (the
// keys' upper halves) costs less than comparing keys; as the lower halves
// are the positions in order, both give the same order.
constexpr std::size_t kRadixFrom = 1024;

void radix_sort_by_rank(std::vector<std::uint64_t>& keys) {
  std::vector<std::uint64_t> scratch(keys.size());
  for (unsigned shift = 32; shift < 64; shift += kRadixBits)
    radix_pass(keys, scratch, [shift](std::uint64_t k) { return (k >> shift) & (kRadixBuckets - 1); });
}

}  // namespace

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
  if (n >= kRadixFrom) radix_sort_by_rank(keys);
  else std::sort(keys.begin(), keys.end());
  std::vector<SpanInterval> sorted(n);
  for (std::size_t i = 0; i < n; ++i) sorted[i] = intervals[keys[i] & 0xFFFFFFFFu];
  intervals = std::move(sorted);
}

}  // namespace pdf_kolim
