#include "document/spans/column_gutter_inputs.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "document/spans/result_lists.h"
#include "document/spans/span_text.h"

namespace pdf_kolim {

using spans::at_position;

std::vector<const TextSpan*> collect_measurable_spans(std::span<const TextSpan> spans) {
  return spans::select_results<const TextSpan*>(
      spans.size(), [&](std::size_t k) { return is_measurable_span(spans[k]); },
      [&](std::size_t k) { return &spans[k]; });
}

std::vector<const TextSpan*> collect_measurable_spans_with_y(std::span<const TextSpan> spans) {
  return spans::select_results<const TextSpan*>(
      spans.size(), [&](std::size_t k) { return std::isfinite(spans[k].bbox.y) && is_measurable_span(spans[k]); },
      [&](std::size_t k) { return &spans[k]; });
}

std::vector<SpanInterval> span_intervals_up_to(std::span<const TextSpan* const> spans, float limit) {
  return spans::select_results<SpanInterval>(
      spans.size(), [&](std::size_t k) { return spans[k]->bbox.width <= limit; },
      [&](std::size_t k) {
        const Rect& b = spans[k]->bbox;
        return SpanInterval(b.x, b.x + b.width);
      });
}

std::vector<SpanInterval> narrow_span_intervals(std::span<const TextSpan* const> spans, float extent) {
  return span_intervals_up_to(spans, 0.6f * extent);
}

std::vector<float> interval_starts(std::span<const SpanInterval> intervals) {
  std::vector<float> out;
  out.reserve(intervals.size());
  for (const SpanInterval& i : intervals) out.push_back(i.first);
  return out;
}

IntervalCrossings::IntervalCrossings(std::span<const SpanInterval> intervals, float inset) {
  for (const auto& [start, end] : intervals) {
    // Too short to be crossed once shrunk (NaN ends included).
    if (!(start + inset < end - inset)) continue;
    starts_.push_back(start + inset);
    ends_.push_back(end - inset);
  }
  std::sort(starts_.begin(), starts_.end());
  std::sort(ends_.begin(), ends_.end());
}

std::size_t IntervalCrossings::at(float x) const {
  // Every interval that has ended by x has started before it.
  const auto started = static_cast<std::size_t>(std::lower_bound(starts_.begin(), starts_.end(), x) - starts_.begin());
  const auto ended = static_cast<std::size_t>(std::upper_bound(ends_.begin(), ends_.end(), x) - ends_.begin());
  return started > ended ? started - ended : 0;
}

std::vector<SpanInterval> span_intervals_by_index(std::span<const TextSpan> spans,
                                                  std::span<const std::size_t> positions) {
  std::vector<SpanInterval> out;
  out.reserve(positions.size());
  for (const std::size_t i : positions) {
    const Rect& b = at_position(spans, i).bbox;
    out.emplace_back(b.x, b.x + b.width);
  }
  return out;
}

std::vector<std::size_t> span_indices_on_side(std::span<const TextSpan> spans, std::size_t& position, float split_x,
                                              bool left) {
  // The numbers wrap as the count they stand for would.
  const std::size_t base = position;
  position += spans.size();
  return spans::select_results<std::size_t>(
      spans.size(),
      [&](std::size_t k) {
        const TextSpan& s = spans[k];
        const float centre = s.bbox.x + 0.5f * s.bbox.width;
        return (split_x > centre) == left && is_measurable_span(s);
      },
      [&](std::size_t k) { return base + k; });
}

std::vector<std::size_t> narrow_span_indices(std::span<const TextSpan> spans, std::size_t start, std::size_t end,
                                             float limit) {
  if (start >= end) return {};
  // Every span tested is read once and nothing else happens, so a range
  // that runs past the list fails before the pass instead of inside it.
  if (end > spans.size()) spans::throw_position_outside_list();
  return spans::select_results<std::size_t>(
      end - start,
      [&](std::size_t k) {
        const TextSpan& s = spans[start + k];
        return s.bbox.width <= limit && std::isfinite(s.bbox.y) && is_measurable_span(s);
      },
      [&](std::size_t k) { return start + k; });
}

}  // namespace pdf_kolim
