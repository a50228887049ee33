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
// Buckets counted on the stack, about the first number's, which falls in
// the middle one: a list spread over half of them fits whichever it is.
constexpr std::size_t kBuckets = 128;
constexpr double kMiddle = static_cast<double>(kBuckets / 2);

}  // namespace

std::optional<std::size_t> densest_window_bound(std::span<const float> positions, float tolerance) {
  if (!(tolerance >= 0.0f && tolerance <= kModerate)) return std::nullopt;
  // The buckets count in 32 bits.
  if (positions.size() > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  // A window spans 2 x tolerance give or take its rounding, less than a
  // bucket: its positions lie in two neighbouring buckets at most. One
  // pass: the buckets are laid about the first number, not the least.
  const double width = 2.0 * static_cast<double>(tolerance) + 1.0;
  std::size_t k = 0;
  while (k < positions.size() && std::isnan(positions[k])) ++k;  // in no window
  if (k == positions.size()) return std::size_t{0};
  const auto origin = static_cast<double>(positions[k]);
  std::uint32_t count[kBuckets + 1] = {};
  std::size_t low = kBuckets;
  std::size_t high = 0;
  for (; k < positions.size(); ++k) {
    const float v = positions[k];
    if (std::isnan(v)) continue;
    if (!(std::fabs(v) <= kModerate)) return std::nullopt;
    const double place = (static_cast<double>(v) - origin) / width + kMiddle;
    if (!(place >= 0.0 && place < static_cast<double>(kBuckets))) return std::nullopt;
    const auto b = static_cast<std::size_t>(place);
    ++count[b];
    low = std::min(low, b);
    high = std::max(high, b);
  }
  std::size_t most = 0;
  for (std::size_t b = low; b <= high; ++b) most = std::max<std::size_t>(most, count[b] + count[b + 1]);
  return most;
}

float window_mean(std::span<const float> sorted, const Window& window) {
  float sum = 0;
  for (std::size_t k = window.begin; k < window.end; ++k) sum += sorted[k];
  return sum / static_cast<float>(window.count);
}

}  // namespace pdf_kolim::xycut
