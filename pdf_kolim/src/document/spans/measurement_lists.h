#pragma once
// Gatherers that read one number (or one box) from each qualifying span,
// character, ordered span or rectangle, for the medians, histograms, gaps
// and row keys of the layout passes. Each keeps input order.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "document/spans/column_gutter_inputs.h"
#include "pdf_kolim/reading_order.h"
#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

// (x, x + width, y, y + height) of one span.
struct SpanBox {
  float x0 = 0;
  float x1 = 0;
  float y0 = 0;
  float y1 = 0;
  friend bool operator==(const SpanBox&, const SpanBox&) = default;
};

// The point by which spans and characters are matched: the glyph origin.
inline float char_anchor_x(const TextChar& c) { return c.origin[0]; }
inline float char_anchor_y(const TextChar& c) { return c.origin[1]; }

// round(y / 3) of the span at each position (NaN 0, saturated).
std::vector<std::int32_t> row_keys_by_position(std::span<const TextSpan> spans,
                                               std::span<const std::size_t> positions);
// The keys counted more than twice, in the map's order.
std::vector<std::uint32_t> keys_seen_more_than_twice(std::unordered_map<std::uint32_t, std::size_t> counts);
// font_size of spans with a positive size whose text holds more than one
// character (its byte length differs from its first character's).
std::vector<float> multi_char_font_sizes(std::span<const TextSpan> spans);
std::vector<float> positive_font_sizes(std::span<const TextSpan> spans);
// y of the spans with non-blank text.
std::vector<float> non_blank_span_ys(std::span<const TextSpan> spans);
// (x, x + width) of the measurable spans.
std::vector<SpanInterval> span_x_intervals(std::span<const TextSpan* const> spans);
// Boxes of spans with non-blank text, finite x, y, height and a positive
// finite width.
std::vector<SpanBox> text_span_boxes(std::span<const TextSpan> spans);
std::vector<SpanInterval> rect_x_intervals(std::span<const Rect> rects);

// x of the spans whose centre lies within 5000 of `reference_x` and is
// accepted by `accept`.
template <typename Accept>
std::vector<float> aligned_span_xs(std::span<const TextSpan> spans, float reference_x, Accept accept) {
  std::vector<float> out;
  for (const TextSpan& s : spans) {
    const float centre = s.bbox.x + s.bbox.width * 0.5f;
    if (std::fabs(centre - reference_x) <= 5000.0f && accept(centre)) out.push_back(s.bbox.x);
  }
  return out;
}

// x of the ordered spans whose text is a list item: a lone bullet, a
// leading bullet or a numbered marker.
std::vector<float> list_marker_xs(std::span<const OrderedSpan* const> spans);
std::vector<float> ordered_span_ys(std::span<const OrderedSpan* const> spans);

// Anchor y of the character at each position.
std::vector<float> char_anchor_ys(std::span<const TextChar> chars, std::span<const std::uint32_t> positions);
// The positions whose anchor y lies within `tolerance` of `y`.
std::vector<std::uint32_t> chars_near_y(std::span<const TextChar> chars, std::span<const std::uint32_t> positions,
                                        float y, float tolerance);
std::vector<const TextChar*> char_refs_by_position(std::span<const TextChar> chars,
                                                   std::span<const std::uint32_t> positions);

}  // namespace pdf_kolim
