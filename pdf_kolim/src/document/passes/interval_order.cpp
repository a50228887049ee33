#include "document/passes/interval_order.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "platform/float_order.h"

namespace pdf_kolim {

namespace {

// From a thousand intervals on, a stable radix sort of the ranks (the
// keys' upper halves) costs less than comparing keys; as the lower halves
// are the positions in order, both give the same order.
constexpr std::size_t kRadixFrom = 1024;

void radix_sort_by_rank(std::vector<std::uint64_t>& keys) {
  constexpr unsigned kBits = 11;
  constexpr std::size_t kBuckets = std::size_t{1} << kBits;
  const std::size_t n = keys.size();
  std::vector<std::uint64_t> other(n);
  for (unsigned shift = 32; shift < 64; shift += kBits) {
    std::array<std::size_t, kBuckets> count{};
    for (const std::uint64_t k : keys) ++count[(k >> shift) & (kBuckets - 1)];
    // A digit every key shares moves nothing.
    if (count[(keys[0] >> shift) & (kBuckets - 1)] == n) continue;
    std::size_t at = 0;
    for (std::size_t& c : count) at += std::exchange(c, at);
    for (const std::uint64_t k : keys) other[count[(k >> shift) & (kBuckets - 1)]++] = k;
    keys.swap(other);
  }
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
