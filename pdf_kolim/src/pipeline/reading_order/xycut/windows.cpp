#include "pipeline/reading_order/xycut/windows.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
  // pass: the buckets are laid about the first number, not the least. A
  // position's place is taken times the bucket's inverse width, which
  // keeps places in order and a window's within less than a bucket.
  const double per_unit = 1.0 / (2.0 * static_cast<double>(tolerance) + 1.0);
  std::size_t k = 0;
  while (k < positions.size() && std::isnan(positions[k])) ++k;  // in no window
  if (k == positions.size()) return std::size_t{0};
  const auto origin = static_cast<double>(positions[k]);
  // One bucket past the last one read, which counts the NaN of a step.
  std::uint32_t count[kBuckets + 2] = {};
  double least_place = kMiddle;
  double greatest_place = kMiddle;
#if defined(__SSE2__)
  // Four positions a step; a step with a position too large or placed
  // outside the buckets gives no bound, as the loop below does.
  {
    const __m128 moderate = _mm_set1_ps(kModerate);
    const __m128 sign = _mm_set1_ps(-0.0f);
    const __m128d origin2 = _mm_set1_pd(origin);
    const __m128d per_unit2 = _mm_set1_pd(per_unit);
    const __m128d middle2 = _mm_set1_pd(kMiddle);
    const __m128d buckets2 = _mm_set1_pd(static_cast<double>(kBuckets));
    const __m128i nan_bucket = _mm_set1_epi32(static_cast<int>(kBuckets + 1));
    __m128d least2 = middle2;
    __m128d greatest2 = middle2;
    alignas(16) std::int32_t bucket[4];
    for (; k + 4 <= positions.size(); k += 4) {
      const __m128 v = _mm_loadu_ps(positions.data() + k);
      const __m128 number = _mm_cmpord_ps(v, v);
      const __m128 too_large = _mm_andnot_ps(_mm_cmple_ps(_mm_andnot_ps(sign, v), moderate), number);
      // NaN places fail both tests and pass over the bounds.
      const __m128d low = _mm_add_pd(_mm_mul_pd(_mm_sub_pd(_mm_cvtps_pd(v), origin2), per_unit2), middle2);
      const __m128d high =
          _mm_add_pd(_mm_mul_pd(_mm_sub_pd(_mm_cvtps_pd(_mm_movehl_ps(v, v)), origin2), per_unit2), middle2);
      const __m128d outside = _mm_or_pd(_mm_or_pd(_mm_cmplt_pd(low, _mm_setzero_pd()), _mm_cmpge_pd(low, buckets2)),
                                        _mm_or_pd(_mm_cmplt_pd(high, _mm_setzero_pd()), _mm_cmpge_pd(high, buckets2)));
      if ((_mm_movemask_ps(too_large) | _mm_movemask_pd(outside)) != 0) return std::nullopt;
      least2 = _mm_min_pd(low, _mm_min_pd(high, least2));
      greatest2 = _mm_max_pd(low, _mm_max_pd(high, greatest2));
      const __m128i whole = _mm_unpacklo_epi64(_mm_cvttpd_epi32(low), _mm_cvttpd_epi32(high));
      const __m128i is_number = _mm_castps_si128(number);
      _mm_store_si128(reinterpret_cast<__m128i*>(bucket),
                      _mm_or_si128(_mm_and_si128(is_number, whole), _mm_andnot_si128(is_number, nan_bucket)));
      for (const std::int32_t b : bucket) ++count[b];
    }
    alignas(16) double lane[2];
    _mm_store_pd(lane, least2);
    least_place = std::min(lane[0], lane[1]);
    _mm_store_pd(lane, greatest2);
    greatest_place = std::max(lane[0], lane[1]);
  }
#endif
  for (; k < positions.size(); ++k) {
    const float v = positions[k];
    if (std::isnan(v)) continue;
    if (!(std::fabs(v) <= kModerate)) return std::nullopt;
    const double place = (static_cast<double>(v) - origin) * per_unit + kMiddle;
    if (!(place >= 0.0 && place < static_cast<double>(kBuckets))) return std::nullopt;
    ++count[static_cast<std::int32_t>(place)];
    least_place = std::min(least_place, place);
    greatest_place = std::max(greatest_place, place);
  }
  // The first number's place is the middle, so both bounds are places.
  const auto low = static_cast<std::size_t>(least_place);
  const auto high = static_cast<std::size_t>(greatest_place);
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
