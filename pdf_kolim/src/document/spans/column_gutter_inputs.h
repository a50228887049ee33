#pragma once
// What the column-gutter detectors measure: the spans with visible text and
// a usable horizontal extent, the extents of the narrow ones, and the spans
// on either side of a candidate split.
#include <cmath>
#include <cstddef>
#include <limits>
#include <span>
#include <utility>
#include <vector>

#include "document/spans/span_text.h"
#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

// (x, x + width) of one span.
using SpanInterval = std::pair<float, float>;

// Text not blank, 0 < width < +inf, x finite. Inline: most passes over a
// page ask it of every span.
inline bool is_measurable_span(const TextSpan& span) {
  const float w = span.bbox.width;
  return w > 0.0f && w != std::numeric_limits<float>::infinity() && std::isfinite(span.bbox.x) &&
         !spans::is_blank_text(span.text);
}

// Measurable with a finite y.
inline bool is_measurable_span_with_y(const TextSpan& span) {
  return std::isfinite(span.bbox.y) && is_measurable_span(span);
}

// The measurable spans, in list order.
std::vector<const TextSpan*> collect_measurable_spans(std::span<const TextSpan> spans);
// The measurable spans whose y is finite too.
std::vector<const TextSpan*> collect_measurable_spans_with_y(std::span<const TextSpan> spans);

// Intervals of the spans with width <= 0.6 * extent (single precision).
std::vector<SpanInterval> narrow_span_intervals(std::span<const TextSpan* const> spans, float extent);
// A measurable span's x and width, kept by the searches that walk the
// spans once and read no more of their boxes.
struct SpanExtent {
  float x = 0;
  float width = 0;
};
// The same over such extents.
std::vector<SpanInterval> narrow_span_intervals(std::span<const SpanExtent> spans, float extent);
// Intervals of the spans with width <= limit.
std::vector<SpanInterval> span_intervals_up_to(std::span<const TextSpan* const> spans, float limit);
// Positions in `list` (which holds every span of `spans`) of the spans with
// width <= limit.
std::vector<std::size_t> span_positions_up_to(std::span<const TextSpan* const> spans, std::span<const TextSpan> list,
                                              float limit);
std::vector<float> interval_starts(std::span<const SpanInterval> intervals);
// The interval of the span at each position.
std::vector<SpanInterval> span_intervals_by_index(std::span<const TextSpan> spans,
                                                  std::span<const std::size_t> positions);

// A sweep of vertical lines at first + k * step (in float, k = 0, 1, ...)
// while they lie at or left of `last`, and how many intervals each crosses,
// each interval shrunk by `inset` at both ends so that touching neighbours
// do not count (start + inset < x < end - inset). Every interval lands on
// the run of positions it covers, so no list of the intervals is sorted.
struct IntervalSweep {
  std::vector<float> positions;
  std::vector<std::size_t> crossings;  // one per position
};
IntervalSweep sweep_interval_crossings(std::span<const SpanInterval> intervals, float inset, float first, float step,
                                       float last);

// Positions (numbered from `position`, advanced for every span) of the
// measurable spans whose centre lies left of `split_x` (`left`) or at or
// right of it (!`left`).
std::vector<std::size_t> span_indices_on_side(std::span<const TextSpan> spans, std::size_t& position, float split_x,
                                              bool left);

// Positions in [start, end) of measurable spans with finite y and width <=
// limit.
std::vector<std::size_t> narrow_span_indices(std::span<const TextSpan> spans, std::size_t start, std::size_t end,
                                             float limit);

}  // namespace pdf_kolim
