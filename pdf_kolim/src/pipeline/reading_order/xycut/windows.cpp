/*
 * Finds where positions crowd together. densest_window slides two bounds over a sorted list, and
 * window_mean averages the slice it returns. densest_window_bound needs no sorting: it feeds each
 * position to a WindowBound, whose bucket counts give an upper limit unless it is lost on the way.
 */
#include "pipeline/reading_order/xycut/windows.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace pdf_kolim::xycut {

Window densest_window(std::span<const float> sorted, float tolerance) {
  // A NaN position has an empty window and lies in none.
  const std::size_t n = static_cast<std::size_t>(
      std::partition_point(sorted.begin(), sorted.end(), [](float v) { return !std::isnan(v); }) - sorted.begin());
  Window best;
  std::size_t lo = 0;
  std::size_t hi = 0;
  for (std::size_t j = 0; j < n; ++j) {
    const float low = sorted[j] - tolerance;
    const float high = sorted[j] + tolerance;
    while (lo < n && !(sorted[lo] >= low)) ++lo;
    // Without this, hi - lo would wrap around as unsigned once lo passes hi, as it does with a NaN
    // tolerance.
    hi = std::max(hi, lo);
    while (hi < n && sorted[hi] <= high) ++hi;
    // Strictly greater keeps the earlier of equal windows: 0, 1, 10, 11 with tolerance 2 gives [0,
    // 2), not [2, 4).
    if (hi - lo > best.count) best = {hi - lo, lo, hi};
  }
  return best;
}

void WindowBound::add_apart(float position) {
  // A NaN is in no window.
  if (lost_ || std::isnan(position)) return;
  if (!(std::fabs(position) <= kModerate)) {
    lost_ = true;
    return;
  }
  if (std::isnan(origin_)) {
    origin_ = static_cast<double>(position);
    // Bucket 64, the place add() computes for a position equal to the origin.
    return count(kBuckets / 2);
  }
  // Placed outside the buckets.
  lost_ = true;
}

std::optional<std::size_t> densest_window_bound(std::span<const float> positions, float tolerance) {
  // The buckets count in 32 bits.
  if (positions.size() > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  WindowBound bound(tolerance);
  for (const float v : positions) bound.add(v);
  return bound.most();
}

float window_mean(std::span<const float> sorted, const Window& window) {
  float sum = 0;
  for (std::size_t k = window.begin; k < window.end; ++k) sum += sorted[k];
  // Needs a non-empty window: a count of 0 gives 0/0, a NaN.
  return sum / static_cast<float>(window.count);
}

}  // namespace pdf_kolim::xycut
