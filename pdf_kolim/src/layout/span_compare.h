#pragma once
// The ordering rules every sort of page elements shares: the rotation class
// that keeps one writing direction together, the 3-unit row band, the span
// and position comparators built from them, and the right-to-left column
// order of vertically written pages.
#include <cmath>
#include <compare>
#include <cstdint>
#include <limits>
#include <vector>

#include "pdf_kolim/text_span.h"
#include "platform/float_order.h"
#include "platform/saturate.h"

namespace pdf_kolim {

using platform::compare_f32_nan_greatest;

// 0 upright, 1, 2, 3 for the quarter turns (within half a degree, either
// side), 4 + whole degrees for any other angle, INT32_MAX for a non-finite
// angle.
std::int32_t rotation_class(float angle);

// y / 3 to the nearest integer, halves away from zero, saturated.
inline std::int32_t row_band(float y) { return platform::round_saturating_i32(y / 3.0f); }

// A span's sort key computed once: rotation class, row band of its line y
// (or the raw y when that is not finite) and x.
struct SpanOrderKey {
  std::int32_t rotation = 0;
  std::int32_t band = 0;
  bool y_finite = true;
  float y = 0;
  float x = 0;
};
// The key of a span whose angle's rotation class (`rotation`) is known.
inline SpanOrderKey span_order_key_in_class(std::int32_t rotation, float line_y, float x) {
  SpanOrderKey key;
  key.rotation = rotation;
  key.y_finite = std::isfinite(line_y);
  key.band = key.y_finite ? row_band(line_y) : 0;
  key.y = line_y;
  key.x = x;
  return key;
}
// The key of a span at `rotation_degrees`.
inline SpanOrderKey span_order_key(float rotation_degrees, float line_y, float x) {
  return span_order_key_in_class(rotation_degrees == 0.0f ? 0 : rotation_class(rotation_degrees), line_y, x);
}

// Rotation class ascending, then higher row band first (a non-finite y on
// either side: higher y first, NaN before every number), then x ascending
// (NaN last). No further key.
inline std::weak_ordering compare_span_order_keys(const SpanOrderKey& a, const SpanOrderKey& b) {
  if (auto c = a.rotation <=> b.rotation; c != 0) return c;
  if (a.y_finite && b.y_finite) {
    if (auto c = b.band <=> a.band; c != 0) return c;
  } else if (auto c = compare_f32_nan_greatest(b.y, a.y); c != 0) {
    return c;
  }
  return compare_f32_nan_greatest(a.x, b.x);
}
// The order of compare_span_order_keys as integers: `major` (rotation
// class, then the row band or the non-finite y; below 2^43) and then `x`
// compare as the keys do.
// The rotation class stands this far up in SpanOrderRank::major.
inline constexpr unsigned kRotationShift = 34;
struct SpanOrderRank {
  std::uint64_t major = 0;
  std::uint32_t x = 0;
};
inline SpanOrderRank span_order_rank(const SpanOrderKey& key) {
  // Rotation classes are 0 to 363 or INT32_MAX; nine bits hold them in order.
  const std::uint64_t rotation = key.rotation == std::numeric_limits<std::int32_t>::max()
                                     ? 511u
                                     : static_cast<std::uint64_t>(key.rotation) & 511u;
  // Higher y first: NaN, +inf, the finite bands high to low, -inf.
  std::uint64_t y;
  if (key.y_finite)
    y = std::uint64_t{2} << 32 | (~(static_cast<std::uint32_t>(key.band) ^ 0x80000000u));
  else
    y = std::isnan(key.y) ? 0 : key.y > 0 ? std::uint64_t{1} << 32 : std::uint64_t{3} << 32;
  return {rotation << kRotationShift | y, platform::f32_nan_greatest_rank(key.x)};
}

// The major rank of an upright span whose line y is `line_y`: its row
// band (or non-finite y) in reading order, ascending down the page.
inline std::uint64_t upright_line_major(float line_y) {
  return span_order_rank(span_order_key_in_class(0, line_y, 0.0f)).major;
}

std::weak_ordering compare_spans_reading_order(float rotation_a, float y_a, float x_a, float rotation_b, float y_b,
                                               float x_b);

// The row band and x steps above, then y itself, higher first.
std::weak_ordering compare_positions_reading_order(float y_a, float x_a, float y_b, float x_b);

// The spans of a vertically written page: columns right to left, each read
// top to bottom.
std::vector<TextSpan> order_spans_in_groups(std::vector<TextSpan> spans);

}  // namespace pdf_kolim
