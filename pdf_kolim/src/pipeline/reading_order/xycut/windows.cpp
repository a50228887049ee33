#include "pipeline/reading_order/xycut/windows.h"

#include <algorithm>
#include <cmath>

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
    hi = std::max(hi, lo);
    while (hi < n && sorted[hi] <= high) ++hi;
    if (hi - lo > best.count) best = {hi - lo, lo, hi};
  }
  return best;
}

namespace {

// A window's ends about positions and tolerances of at most this
// magnitude lie within an eighth of a unit of their exact values.
constexpr float kModerate = 1048576.0f;  // 2^20
// Buckets counted on the stack.
constexpr std::size_t kBuckets = 64;

}  // namespace

std::optional<std::size_t> densest_window_bound(std::span<const float> positions, float tolerance) {
  if (!(tolerance >= 0.0f && tolerance <= kModerate)) return std::nullopt;
  float least = kModerate;
  float greatest = -kModerate;
  for (const float v : positions) {
    if (std::isnan(v)) continue;  // in no window
    if (!(std::fabs(v) <= kModerate)) return std::nullopt;
    least = std::min(least, v);
    greatest = std::max(greatest, v);
  }
  if (least > greatest) return std::size_t{0};
  // A window spans 2 x tolerance give or take its rounding, less than a
  // bucket: its positions lie in two neighbouring buckets at most.
  const double width = 2.0 * static_cast<double>(tolerance) + 1.0;
  const auto bucket = [&](float v) {
    return static_cast<std::size_t>((static_cast<double>(v) - static_cast<double>(least)) / width);
  };
  const std::size_t used = bucket(greatest) + 1;
  if (used > kBuckets) return std::nullopt;
  std::size_t count[kBuckets + 1] = {};
  for (const float v : positions)
    if (!std::isnan(v)) ++count[bucket(v)];
  std::size_t most = 0;
  for (std::size_t b = 0; b < used; ++b) most = std::max(most, count[b] + count[b + 1]);
  return most;
}

float window_mean(std::span<const float> sorted, const Window& window) {
  float sum = 0;
  for (std::size_t k = window.begin; k < window.end; ++k) sum += sorted[k];
  return sum / static_cast<float>(window.count);
}

}  // namespace pdf_kolim::xycut
