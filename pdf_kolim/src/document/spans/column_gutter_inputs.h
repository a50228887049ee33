#pragma once
// What the column-gutter detectors measure: the spans with visible text and
// a usable horizontal extent, the extents of the narrow ones, and the spans
// on either side of a candidate split.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "document/spans/index_selections.h"
#include "document/spans/span_text.h"
#include "layout/column_content.h"
#include "pdf_kolim/text_span.h"
#include "platform/default_init_allocator.h"
#include "platform/read_ahead.h"

namespace pdf_kolim {

// (x, x + width) of one span.
using SpanInterval = std::pair<float, float>;

// 0 < width < +inf, x finite: what a measurable span asks of its box.
inline bool is_measurable_box(const Rect& box) {
  const float w = box.width;
  return w > 0.0f && w != std::numeric_limits<float>::infinity() && std::isfinite(box.x);
}

// Text not blank, and a measurable box. Inline: most passes over a page
// ask it of every span.
inline bool is_measurable_span(const TextSpan& span) {
  return is_measurable_box(span.bbox) && !spans::is_blank_text(span.text);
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
// What the detectors' side classes read of a measured span beside its
// interval, taken by the walk that measures it: the detectors then read
// these instead of the span records. Plain fields, left unset when sized.
struct IntervalItem {
  float y;
  float width;
  float height;
  std::uint32_t chars;
  bool marker;
};
[[gnu::always_inline]] inline IntervalItem interval_item(const TextSpan& span, const TextFacts& facts) {
  return {span.bbox.y, span.bbox.width, span.bbox.height, facts.chars, facts.marker};
}
// The region item of the span measured as `interval` and `item`.
[[gnu::always_inline]] inline RegionItem region_item(const SpanInterval& interval, const IntervalItem& item) {
  return RegionItem{Rect{interval.first, item.y, item.width, item.height}, item.chars, item.marker};
}
// The measurable spans' intervals in list order, with what the walk keeps
// beside each and their bounds, read in one walk by the searches that read
// no more of the boxes. A measurable span's x and width are finite (its
// right edge at most infinite), so no bound is NaN.
struct MeasuredIntervals {
  std::vector<SpanInterval> intervals;
  // Beside each interval, one of these two, sized for every span and cut
  // to the measurable ones (unset until written): its width, or, when
  // `itemized`, its item, which holds the width.
  platform::UnsetVector<float> widths;
  platform::UnsetVector<IntervalItem> items;
  bool itemized = false;
  float left = 0;        // least x; 0 when none
  float right = 0;       // greatest right edge; 0 when none
  float last_start = 0;  // greatest x
  float widest = 0;
  // Every span measured has a finite y too.
  bool ys_finite = true;
  // When itemized, the least and greatest y of the spans keep_up_to
  // dropped (infinite and minus infinite when none): with the kept items'
  // they bound every measured span's, so the walk keeps no bound of y.
  float wide_low_y = std::numeric_limits<float>::infinity();
  float wide_high_y = -std::numeric_limits<float>::infinity();

  // Drops the intervals (and what is kept beside them) of spans wider than
  // `limit`, keeping the order; on most pages there are none. Whether every
  // interval stayed, so that `left` and `last_start` still bound the starts.
  bool keep_up_to(float limit);
};

// What a measuring walk keeps beside each interval.
enum class Beside : bool { Widths, Items };

namespace detail {

// The walk of measure_span_intervals_if, one for each kind of list kept
// beside the intervals, so that no test of the kind is made a span.
template <Beside kBeside, auto... AlsoRead, typename BoxMeasured, typename EachSpan>
MeasuredIntervals measure_span_intervals_as(std::span<const TextSpan> spans, BoxMeasured& box_measured,
                                            EachSpan& each) {
  constexpr bool kItems = kBeside == Beside::Items;
  MeasuredIntervals out;
  // Written at the count of spans measured into lists sized for every
  // span, then cut to it: no capacity test per span, and one count for
  // every list.
  out.intervals.resize(spans.size());
  if constexpr (kItems) {
    out.items.resize(spans.size());
  } else {
    out.widths.resize(spans.size());
  }
  SpanInterval* const intervals = out.intervals.data();
  float* const widths = out.widths.data();
  IntervalItem* const items = out.items.data();
  std::size_t measured = 0;
  // No edge is NaN, so the plain comparisons take the NaN-ignoring minimum
  // and maximum; the first edges pass every test.
  constexpr float kInf = std::numeric_limits<float>::infinity();
  float left = kInf, right = -kInf, last_start = -kInf, widest = 0;
  bool ys_finite = true;
  for (std::size_t i = 0; i < spans.size(); ++i) {
    platform::read_ahead<&TextSpan::text, &TextSpan::bbox, AlsoRead...>(spans, i);
    platform::read_ahead_text<&TextSpan::text>(spans, i);
    const TextSpan& s = spans[i];
    // With the items beside, the text is read once for them and for the
    // blank test alike.
    TextFacts facts{};
    bool is_measured;
    if constexpr (kItems) {
      facts = text_facts(s.text);
      is_measured = box_measured(s) && (facts.short_ascii ? facts.chars != 0 : !spans::is_blank_text(s.text));
    } else {
      is_measured = box_measured(s) && !spans::is_blank_text(s.text);
    }
    if constexpr (std::is_invocable_v<EachSpan&, const TextSpan&, bool, TextFacts>) {
      each(s, is_measured, facts);
    } else {
      each(s, is_measured);
    }
    if (!is_measured) continue;
    const float x = s.bbox.x, width = s.bbox.width;
    intervals[measured] = SpanInterval(x, x + width);
    if constexpr (kItems) {
      items[measured] = interval_item(s, facts);
    } else {
      widths[measured] = width;
    }
    ++measured;
    left = left < x ? left : x;
    last_start = last_start > x ? last_start : x;
    right = right > x + width ? right : x + width;
    widest = widest > width ? widest : width;
    ys_finite &= std::isfinite(s.bbox.y);
  }
  out.ys_finite = ys_finite;
  out.intervals.resize(measured);
  if constexpr (kItems) {
    out.items.resize(measured);
    out.itemized = true;
  } else {
    out.widths.resize(measured);
  }
  if (measured != 0) {
    out.left = left;
    out.right = right;
    out.last_start = last_start;
    out.widest = widest;
  }
  return out;
}

}  // namespace detail

// The spans whose text is not blank and for which `box_measured(span)`
// holds (a test of the span's fields but its text that implies
// is_measurable_box); `each(span, measured)` sees every span, for a caller
// that measures more in the same walk, and one that takes a third argument
// gets the text's facts too, read for the items (a walk that keeps widths
// reads none and hands on facts of no short ASCII text, which settle
// nothing); `AlsoRead` are the fields it reads beyond the text and the box,
// which the walk asks for ahead with those.
template <auto... AlsoRead, typename BoxMeasured, typename EachSpan>
MeasuredIntervals measure_span_intervals_if(std::span<const TextSpan> spans, Beside beside,
                                            BoxMeasured&& box_measured, EachSpan&& each) {
  if (beside == Beside::Items) {
    return detail::measure_span_intervals_as<Beside::Items, AlsoRead...>(spans, box_measured, each);
  }
  return detail::measure_span_intervals_as<Beside::Widths, AlsoRead...>(spans, box_measured, each);
}

// Over the measurable spans.
template <auto... AlsoRead, typename EachSpan>
MeasuredIntervals measure_span_intervals(std::span<const TextSpan> spans, Beside beside, EachSpan&& each) {
  return measure_span_intervals_if<AlsoRead...>(
      spans, beside, [](const TextSpan& s) { return is_measurable_box(s.bbox); }, std::forward<EachSpan>(each));
}

// A sweep of vertical lines at first + k * step (in float, k = 0, 1, ...)
// while they lie at or left of `last`, and how many intervals each crosses,
// each interval shrunk by `inset` at both ends so that touching neighbours
// do not count (start + inset < x < end - inset). Every interval lands on
// the run of positions it covers, so no list of the intervals is sorted.
struct IntervalSweep {
  std::vector<float> positions;
  std::vector<std::size_t> crossings;  // one per position
};

// Interval starts in bins of a fixed width from the least start, in order:
// each bin's least start and its intervals' greatest end (infinite and
// minus infinite for an empty bin), which the gap searches walk instead of
// the intervals. Empty when the starts took too many bins.
struct StartBins {
  std::vector<float> least_start;
  std::vector<float> greatest_end;
};

// What both column detectors search for a gutter: the measurable spans'
// narrow intervals (width at most 0.6 times their extent), in list order.
// Neither searches fewer than 8 measurable spans or text under 100 units
// across: `searchable` is false then and the rest unset. The column channel
// hands its measurement on to the gutter detector, which would measure the
// same spans the same way.
struct NarrowIntervals {
  std::vector<SpanInterval> intervals;
  float left = 0;        // least x of the measurable spans
  float extent = 0;      // greatest right edge - left
  float last_start = 0;  // greatest x of the measurable spans
  // No span was dropped as wide, so `left` and `last_start` bound the
  // starts.
  bool all_narrow = false;
  bool searchable = false;
  // Every measured span has a finite y: the gutter fallback, which leaves
  // out the others, then reads the same spans.
  bool ys_finite = false;
  // Taken by the column channel's measure (measure_column_text): an item
  // beside each interval (the k-th item is the k-th interval's: a search
  // that reorders the intervals reorders these alike), and the least and
  // greatest y of the wide spans left out (see MeasuredIntervals). The
  // detectors then read these and no record.
  bool itemized = false;
  platform::UnsetVector<IntervalItem> items;
  float wide_low_y = 0, wide_high_y = 0;
  // The sweep of the text's middle, once a search has made it (see
  // middle_crossings), and the starts' bins, once a gap search has made
  // them (see narrow_interval_gaps).
  std::optional<IntervalSweep> middle;
  std::optional<StartBins> start_bins;
};
NarrowIntervals narrow_intervals(MeasuredIntervals measured);
// The middle of the text both detectors look for a gutter in, as shares of
// its extent from its left.
inline constexpr float kMiddleLow = 0.3f;
inline constexpr float kMiddleHigh = 0.7f;
// How many of the intervals cross each vertical line over the middle of
// the text, from 30 to 70 % of its extent a step of extent / 400 (at least
// 0.5, at most 3) apart, each interval shrunk by 2 at both ends: the sweep
// both the column channel and the gutter fallback search. Made once for a
// searchable measurement and kept in it, so that the fallback, handed the
// channel's measurement, reads the channel's sweep.
const IntervalSweep& middle_crossings(NarrowIntervals& text);
inline NarrowIntervals measure_narrow_intervals(std::span<const TextSpan> spans) {
  return narrow_intervals(measure_span_intervals(spans, Beside::Widths, [](const TextSpan&, bool) {}));
}

// What the column channel measures of a page: the heights of the spans
// whose height is finite and non-zero, and the narrow intervals (on a large
// page with the items beside them, see kItemizedFrom). The
// margin column measures it in its own walk, with `each(span, measurable)`
// seeing every span (and reading the fields `AlsoRead` beyond the text and
// the box), and hands it on for a body it left whole.
struct ColumnTextMeasure {
  // Sized for every span and cut to those measured: unset until written.
  platform::UnsetVector<float> heights;
  NarrowIntervals narrow;
  // The spans measured, the wide ones too.
  std::size_t measured = 0;
};
// From this many spans the measure keeps items beside the intervals. They
// cost the walk a little on every page and spare a detector that reads the
// sides its own walk over the records, which pays once the records outgrow
// a core's own cache (about a megabyte of them).
inline constexpr std::size_t kItemizedFrom = 4096;
template <auto... AlsoRead, typename EachSpan>
ColumnTextMeasure measure_column_text(std::span<const TextSpan> spans, EachSpan&& each) {
  ColumnTextMeasure out;
  out.heights.resize(spans.size());
  float* height = out.heights.data();
  const Beside beside = spans.size() >= kItemizedFrom ? Beside::Items : Beside::Widths;
  MeasuredIntervals measured =
      measure_span_intervals<AlsoRead...>(spans, beside, [&] [[gnu::always_inline]] (const TextSpan& s, bool measurable, TextFacts facts) {
        const float h = s.bbox.height;
        if (is_positive_height(h)) *height++ = std::fabs(h);
        if constexpr (std::is_invocable_v<EachSpan&, const TextSpan&, bool, TextFacts>) {
          each(s, measurable, facts);
        } else {
          each(s, measurable);
        }
      });
  out.heights.resize(static_cast<std::size_t>(height - out.heights.data()));
  out.measured = measured.intervals.size();
  out.narrow = narrow_intervals(std::move(measured));
  return out;
}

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

IntervalSweep sweep_interval_crossings(std::span<const SpanInterval> intervals, float inset, float first, float step,
                                       float last);

// The same sweep with the intervals handed in one at a time, so that a
// caller holding them in records of its own need not list them first.
class IntervalCrossings {
 public:
  IntervalCrossings(float inset, float first, float step, float last);
  // Inline: it runs for every interval.
  [[gnu::always_inline]] void add(float start, float end) {
    const float low = start + inset_, high = end - inset_;
    // Too short to be crossed once shrunk (NaN ends included).
    if (!(low < high)) return;
    // The positions only rise: an interval ending at or before the first
    // crosses none, and one starting at or after the last crosses none.
    // Most of a page lies outside the middle the sweep covers, and so is
    // told by two comparisons instead of two searches.
    if (!(high > lowest_ && low < highest_)) return;
    const std::size_t from = first_position_past(low, false);
    const std::size_t to = first_position_past(high, true);
    if (from >= to) return;
    ++change_[from];
    --change_[to];
  }
  IntervalSweep finish() &&;

 private:
  // The first position greater than `x` (`inclusive`: at or greater),
  // found from the step's estimate (through its inverse: any estimate will
  // do) and settled against the positions themselves.
  [[gnu::always_inline]] std::size_t first_position_past(float x, bool inclusive) const {
    const std::vector<float>& positions = out_.positions;
    const std::size_t n = positions.size();
    const double guess = (static_cast<double>(x) - first_) * per_step_;
    std::size_t k = !(guess > 0) ? 0 : guess >= static_cast<double>(n) ? n : static_cast<std::size_t>(guess);
    const auto past = [&](std::size_t i) { return inclusive ? positions[i] >= x : positions[i] > x; };
    while (k > 0 && past(k - 1)) --k;
    while (k < n && !past(k)) ++k;
    return k;
  }

  IntervalSweep out_;
  // Counts as differences: +1 where an interval starts being crossed, -1
  // past its end.
  std::vector<std::ptrdiff_t> change_;
  float inset_, first_;
  double per_step_;
  float lowest_ = 0, highest_ = 0;
};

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
