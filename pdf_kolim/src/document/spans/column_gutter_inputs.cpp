/*
 * Reduces a list of text spans to the plain intervals, positions and crossing counts that a gutter
 * search works on. The selection functions walk the spans once and keep list order. A measurement
 * goes through narrow_intervals, which refuses too small a text and has keep_up_to drop the wide
 * spans; middle_crossings then sweeps what is left and stores the sweep in the same object for
 * later callers. The sweep itself marks in add where each interval begins and stops being crossed,
 * and finish sums those marks into counts.
 */
#include "document/spans/column_gutter_inputs.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "document/spans/result_lists.h"
#include "document/spans/span_text.h"

namespace pdf_kolim {

using spans::at_position;

// The pointers refer into the caller's array, so they hold only while that array lives and is not
// reallocated.
std::vector<const TextSpan*> collect_measurable_spans(std::span<const TextSpan> spans) {
  return spans::select_results<const TextSpan*>(
      spans.size(), [&](std::size_t k) { return is_measurable_span(spans[k]); },
      [&](std::size_t k) { return &spans[k]; });
}

std::vector<const TextSpan*> collect_measurable_spans_with_y(std::span<const TextSpan> spans) {
  return spans::select_results<const TextSpan*>(
      spans.size(), [&](std::size_t k) { return is_measurable_span_with_y(spans[k]); },
      [&](std::size_t k) { return &spans[k]; });
}

namespace {

// (x, x + width) of every item whose width (extent_of(item) gives both) is
// at most `limit`, in order.
template <typename Item, typename ExtentOf>
std::vector<SpanInterval> intervals_up_to(std::span<const Item> items, float limit, ExtentOf extent_of) {
  return spans::select_results<SpanInterval>(
      items.size(), [&](std::size_t k) { return extent_of(items[k]).width <= limit; },
      [&](std::size_t k) {
        // Called again here because the selection hands over positions, not the extent already
        // tested.
        const auto [x, width] = extent_of(items[k]);
        return SpanInterval(x, x + width);
      });
}

}  // namespace

std::vector<SpanInterval> span_intervals_up_to(std::span<const TextSpan* const> spans, float limit) {
  return intervals_up_to(spans, limit, [](const TextSpan* s) { return SpanExtent{s->bbox.x, s->bbox.width}; });
}

// The position is a pointer difference, so each pointer must point into the array behind `list`; a
// pointer to a copy of a span has no position there.
std::vector<std::size_t> span_positions_up_to(std::span<const TextSpan* const> spans, std::span<const TextSpan> list,
                                              float limit) {
  return spans::select_results<std::size_t>(
      spans.size(), [&](std::size_t k) { return spans[k]->bbox.width <= limit; },
      [&](std::size_t k) { return static_cast<std::size_t>(spans[k] - list.data()); });
}

std::vector<SpanInterval> narrow_span_intervals(std::span<const TextSpan* const> spans, float extent) {
  return span_intervals_up_to(spans, 0.6f * extent);
}

std::vector<SpanInterval> narrow_span_intervals(std::span<const SpanExtent> spans, float extent) {
  // A NaN width fails the test below as a wide one does, so it leads to the selection, which
  // leaves it out.
  const float limit = 0.6f * extent;
  // Most pages hold no span that wide: then every extent is taken, in one
  // plain walk instead of the selection's test and gather a span.
  if (std::all_of(spans.begin(), spans.end(), [&](const SpanExtent& e) { return e.width <= limit; })) {
    std::vector<SpanInterval> out;
    out.reserve(spans.size());
    for (const SpanExtent& e : spans) out.emplace_back(e.x, e.x + e.width);
    return out;
  }
  return intervals_up_to(spans, limit, [](const SpanExtent& e) { return e; });
}

// Compacts in place, which is sound because `kept` never passes `k`. Intervals and items move
// together so that the k-th of each still describe one span. `widths` is not compacted, so after a
// drop it no longer lines up with `intervals`.
bool MeasuredIntervals::keep_up_to(float limit) {
  if (widest <= limit) return true;
  std::size_t kept = 0;
  for (std::size_t k = 0; k < intervals.size(); ++k) {
    if ((itemized ? items[k].width : widths[k]) > limit) {
      if (itemized) {
        // The dropped item is about to be lost, so its y goes into the wide bounds first.
        wide_low_y = std::min(wide_low_y, items[k].y);
        wide_high_y = std::max(wide_high_y, items[k].y);
      }
      continue;
    }
    intervals[kept] = intervals[k];
    if (itemized) items[kept] = items[k];
    ++kept;
  }
  intervals.resize(kept);
  if (itemized) items.resize(kept);
  return false;
}

// An early return leaves `searchable` false and the lists empty. Otherwise, with left 50 and right
// 550, the extent is 500 and spans wider than about 300 are dropped.
NarrowIntervals narrow_intervals(MeasuredIntervals measured) {
  constexpr std::size_t kMinSpans = 8;
  constexpr float kMinExtent = 100.0f;
  constexpr float kNarrowShare = 0.6f;  // of the extent, at most
  NarrowIntervals out;
  if (measured.intervals.size() < kMinSpans) return out;
  const float extent = measured.right - measured.left;
  // Written as a negation so that a NaN extent is turned away too.
  if (!(extent >= kMinExtent)) return out;
  // Has to run before the moves and copies below: it cuts the lists and fills the wide y bounds
  // they take over.
  out.all_narrow = measured.keep_up_to(kNarrowShare * extent);
  out.intervals = std::move(measured.intervals);
  out.left = measured.left;
  out.extent = extent;
  out.last_start = measured.last_start;
  out.ys_finite = measured.ys_finite;
  out.itemized = measured.itemized;
  out.items = std::move(measured.items);
  out.wide_low_y = measured.wide_low_y;
  out.wide_high_y = measured.wide_high_y;
  out.searchable = true;
  return out;
}

// The sweep is made from the intervals as they are at the first call; later changes to them do not
// reach it. The reference points into `text` and lives no longer than it.
const IntervalSweep& middle_crossings(NarrowIntervals& text) {
  if (!text.middle) {
    // An extent of 600 gives a step of 1.5; 100 would give 0.25 and is raised to 0.5, 2000 would
    // give 5 and is cut to 3.
    const float step = std::clamp(text.extent / 400.0f, 0.5f, 3.0f);
    // Two points off each side so that touching neighbours do not cross.
    text.middle = sweep_interval_crossings(text.intervals, 2.0f, text.left + kMiddleLow * text.extent, step,
                                           text.left + kMiddleHigh * text.extent);
  }
  return *text.middle;
}

std::vector<float> interval_starts(std::span<const SpanInterval> intervals) {
  std::vector<float> out;
  out.reserve(intervals.size());
  for (const SpanInterval& i : intervals) out.push_back(i.first);
  return out;
}

// `step` must be above zero, or the count of positions below would not end. Its inverse serves
// only for the estimate in first_position_past.
IntervalCrossings::IntervalCrossings(float inset, float first, float step, float last)
    : inset_(inset), first_(first), per_step_(1.0 / static_cast<double>(step)) {
  // Multiplied out from `first` for each k, so rounding errors do not add up along the sweep.
  const auto position = [&](std::size_t k) { return first + static_cast<float>(k) * step; };
  // Counted first so that the list is sized once instead of grown.
  std::size_t n = 0;
  while (position(n) <= last) ++n;
  out_.positions.resize(n);
  for (std::size_t k = 0; k < n; ++k) out_.positions[k] = position(k);
  // One slot more than positions, for the -1 of an interval that runs past the last one; finish
  // never reads that slot.
  change_.assign(n + 1, 0);
  // Without positions both bounds stay 0. An interval around 0 then passes the quick test in add,
  // but both its searches return 0 and it marks nothing.
  if (n != 0) {
    lowest_ = out_.positions.front();
    highest_ = out_.positions.back();
  }
}

// Callable once, on an rvalue, since it gives its lists away. With positions 0 to 4 and inset 0.5,
// the interval (0, 3.5) covers 0.5 < x < 3: +1 at index 1, -1 at index 3, and the running sum
// reads 0, 1, 1, 0, 0.
IntervalSweep IntervalCrossings::finish() && {
  const std::size_t n = out_.positions.size();
  out_.crossings.resize(n);
  std::ptrdiff_t open = 0;
  for (std::size_t k = 0; k < n; ++k) {
    open += change_[k];
    // Each -1 lies after its own +1, so the sum is never negative and the cast keeps its value.
    out_.crossings[k] = static_cast<std::size_t>(open);
  }
  return std::move(out_);
}

IntervalSweep sweep_interval_crossings(std::span<const SpanInterval> intervals, float inset, float first, float step,
                                       float last) {
  IntervalCrossings crossings(inset, first, step, last);
  for (const auto& [start, end] : intervals) crossings.add(start, end);
  return std::move(crossings).finish();
}

// Follows `positions` as given, repeats included, and does not ask whether a span is measurable.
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
  // Advances by every span, chosen or not, so calls over consecutive lists number them as one:
  // from 10, five spans get 10 to 14 and the next call starts at 15.
  position += spans.size();
  return spans::select_results<std::size_t>(
      spans.size(),
      [&](std::size_t k) {
        const TextSpan& s = spans[k];
        const float centre = s.bbox.x + 0.5f * s.bbox.width;
        // A centre exactly on the split counts as right: x 100 and width 40 give 120, which a
        // split at 120 does not exceed.
        return (split_x > centre) == left && is_measurable_span(s);
      },
      [&](std::size_t k) { return base + k; });
}

std::vector<std::size_t> narrow_span_indices(std::span<const TextSpan> spans, std::size_t start, std::size_t end,
                                             float limit) {
  // Comes before the range check, so an empty or reversed range gives an empty list even when it
  // lies past the end.
  if (start >= end) return {};
  // Every span tested is read once and nothing else happens, so a range
  // that runs past the list fails before the pass instead of inside it.
  if (end > spans.size()) spans::throw_position_outside_list();
  return spans::select_results<std::size_t>(
      end - start,
      [&](std::size_t k) {
        const TextSpan& s = spans[start + k];
        // The text is looked at last, after the cheaper tests of the box.
        return s.bbox.width <= limit && std::isfinite(s.bbox.y) && is_measurable_span(s);
      },
      [&](std::size_t k) { return start + k; });
}

}  // namespace pdf_kolim
