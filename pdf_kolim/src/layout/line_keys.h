#pragma once
// Line keys that keep one printed line together: spans at nearly the same
// height, of the same quarter-turn rotation and not drawn over one another
// share the y of the line's first span, so that sorting by rotation, row
// band of the key and x reads each line left to right.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "platform/default_init_allocator.h"
#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

// One key per entry of `indices` (positions into `spans`), in list order.
// An index past the end of `spans` is an internal fault.
std::vector<float> order_spans_by_rotation(std::span<const TextSpan> spans, std::span<const std::size_t> indices);

// order_spans_by_rotation's key of each listed span beside the span's x
// and y, as the keys read them: a caller ordering by all three reads no
// span again. The list is written whole, so not cleared first.
struct LineKeyedPosition {
  float key;
  float x;
  float y;
};
platform::UnsetVector<LineKeyedPosition> line_keys_and_positions(std::span<const TextSpan> spans,
                                                                 std::span<const std::size_t> indices);
// The same for every span of `spans`, in order, and whether the positions
// already stand in key order, so that a stable sort by it would leave them
// as they are: higher row band of the key first (a key not finite by
// itself, NaN first), then x ascending (NaN last), then higher y first
// (NaN first). A page keyed in one walk is told so by that walk, with no
// second one over its keys.
struct LineKeyedPage {
  platform::UnsetVector<LineKeyedPosition> positions;
  bool in_key_order;
};
LineKeyedPage line_keys_and_key_order(std::span<const TextSpan> spans);

// `indices` in line order: rotation class, row band of the line key, x,
// then higher y first (NaN first); equal spans keep list order.
std::vector<std::size_t> sort_by_line_keys(std::span<const TextSpan> spans, std::vector<std::size_t> indices);
// The same for every span of `spans`: the positions 0, 1, ... in line order,
// in a list written whole and so not cleared first.
platform::UnsetVector<std::size_t> sort_by_line_keys(std::span<const TextSpan> spans);

// A span's box, font size and angle, and the x order as an integer
// (platform::f32_nan_greatest_rank(bbox.x)), as a caller keeps them beside
// its own facts of the span, `stride` bytes from one span's to the next:
// the line order reads most lists through these alone, which lie nearer
// together than the spans do.
struct SpanPlacement {
  Rect bbox;
  float font_size;
  float rotation_degrees;
  std::uint32_t x_rank;
};
struct SpanPlacements {
  const std::byte* first;  // span 0's
  std::size_t stride;
  const SpanPlacement& operator[](std::size_t i) const {
    return *reinterpret_cast<const SpanPlacement*>(first + i * stride);
  }
};
// Above zero and finite: past zero only +inf is not finite, and NaN fails
// both tests.
inline bool positive_finite(float v) { return v > 0.0f && v <= std::numeric_limits<float>::max(); }

// The height a span's line is measured by: its box's, or its font size's
// (at least 1; a NaN size gives 1) when the box has none. `S`: a TextSpan
// or a SpanPlacement.
template <typename S>
[[gnu::always_inline]] inline float effective_height(const S& s) {
  if (positive_finite(s.bbox.height)) return s.bbox.height;
  return std::isnan(s.font_size) || s.font_size < 1.0f ? 1.0f : s.font_size;
}

// When the line order takes its banded walk, for a caller that orders such
// lists its own way: every span upright with a finite top, no two spans of
// different row bands within kLineJoinDistance by bottom or by top, at most
// kBandedWalkMost spans, and every band at most kBandedBandsAbove above and
// kBandedBandsBelow below the first listed span's. Each span is then keyed
// by its own band.
inline constexpr float kLineJoinDistance = 3.0f;
inline constexpr std::size_t kBandedWalkMost = 4096;
inline constexpr std::int64_t kBandedBandsAbove = 1024;
inline constexpr std::int64_t kBandedBandsBelow = 1023;

// sort_by_line_keys of `indices`, and of every span, with `placements`
// holding each span's fields as the span does.
std::vector<std::size_t> sort_by_line_keys(std::span<const TextSpan> spans, SpanPlacements placements,
                                           std::vector<std::size_t> indices);
platform::UnsetVector<std::size_t> sort_by_line_keys(std::span<const TextSpan> spans, SpanPlacements placements);

}  // namespace pdf_kolim
