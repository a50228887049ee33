#include "document/passes/column_gutter.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "document/passes/interval_order.h"
#include "document/passes/left_edge_groups.h"
#include "document/spans/column_gutter_inputs.h"
#include "layout/column_content.h"
#include "pdf_kolim/page_joins.h"
#include "platform/read_ahead.h"

namespace pdf_kolim {

namespace {

constexpr std::size_t kMinGapSpans = 8;
constexpr float kMaxExtent = 100000.0f;
constexpr float kMinGap = 12.0f;
constexpr float kNarrowShare = 0.6f;
constexpr float kEdgeClusterShare = 0.08f;
constexpr std::size_t kMinSweepSpans = 16;
constexpr float kMinFreeStretch = 6.0f;
// Distinct starts counted before the edges are found by a sort instead.
constexpr std::size_t kMaxCountedStarts = 4096;

bool region_is_unclear(RegionClass c) { return static_cast<int>(c) >= 2; }

// The measurable spans with a finite y.
MeasuredIntervals measure_intervals_with_y(std::span<const TextSpan> spans) {
  return measure_span_intervals_if(
      spans, Beside::Widths, [](const TextSpan& s) { return std::isfinite(s.bbox.y) && is_measurable_box(s.bbox); },
      [](const TextSpan&, bool) {});
}

}  // namespace

std::optional<float> detect_column_gutter(std::span<const TextSpan> spans) {
  NarrowIntervals narrow = measure_narrow_intervals(spans);
  return detect_column_gutter(spans, narrow);
}

std::optional<float> detect_column_gutter(std::span<const TextSpan> spans, NarrowIntervals& narrow) {
  if (!narrow.searchable) return std::nullopt;
  const std::vector<SpanInterval>& intervals = narrow.intervals;
  if (intervals.size() < kMinGapSpans) return std::nullopt;
  const float left = narrow.left;
  const float extent = narrow.extent;
  const IntervalGaps gaps = narrow_interval_gaps(narrow, kMinGap);
  if (gaps.count != 1) return std::nullopt;
  const float gutter = gaps.last_middle;
  const float position = (gutter - left) / extent;
  if (!(position >= kMiddleLow && position <= kMiddleHigh)) return std::nullopt;

  // The strong left edges: runs of the sorted starts, a new run where the
  // step passes the cluster step, of 15 % of the starts or more. Columns
  // start at a few x: counted from the distinct starts without a sort,
  // unless there are many.
  const auto strong_size = static_cast<std::size_t>(std::ceil(0.15 * static_cast<double>(intervals.size())));
  const float cluster_step = kEdgeClusterShare * extent;
  std::size_t strong = 0;
  std::vector<float> starts = interval_starts(intervals);
  if (const auto runs = counted_group_sizes_by_step(starts, cluster_step, kMaxCountedStarts)) {
    for (const std::size_t run : *runs) strong += run >= strong_size;
  } else {
    // Measurable starts are finite: sorted as floats, they step as the
    // intervals sorted by start would.
    std::sort(starts.begin(), starts.end());
    std::size_t run = 1;
    for (std::size_t i = 1; i <= starts.size(); ++i) {
      if (i == starts.size() || starts[i] - starts[i - 1] > cluster_step) {
        if (run >= strong_size) ++strong;
        run = 1;
      } else {
        ++run;
      }
    }
  }
  if (strong != 2) return std::nullopt;

  // The measurable spans of each side, as the classes read them, taken in
  // one walk instead of one a side and again by index: over the items the
  // measure took when it kept every span, else over the spans.
  RegionLines left_side(spans.size()), right_side(spans.size());
  {
    RegionLines::Writer to_left = left_side.writer(), to_right = right_side.writer();
    const auto take = [&] [[gnu::always_inline]] (const RegionItem& item) {
      if (gutter > item.box.x + 0.5f * item.box.width) {
        to_left.add(item);
      } else {
        to_right.add(item);
      }
    };
    if (narrow.itemized && narrow.all_narrow) {
      for (std::size_t k = 0; k < intervals.size(); ++k) take(region_item(intervals[k], narrow.items[k]));
    } else {
      for (std::size_t i = 0; i < spans.size(); ++i) {
        platform::read_ahead<&TextSpan::text, &TextSpan::bbox>(spans, i);
        platform::read_ahead_text<&TextSpan::text>(spans, i);
        const TextSpan& s = spans[i];
        if (is_measurable_span(s)) take(region_item(s));
      }
    }
    left_side.take(to_left);
    right_side.take(to_right);
  }
  if (region_is_unclear(left_side.classify()) || region_is_unclear(right_side.classify())) {
    if (!is_two_column_split(spans, gutter)) return std::nullopt;
  }
  return gutter;
}

namespace {

// The sweep reads the intervals alone; only a page with a free stretch
// reads its spans, once, for the sides.
std::optional<float> fallback_gutter(std::span<const TextSpan> spans, NarrowIntervals& narrow) {
  // Unsearchable: fewer than 8 measurable spans, or under 100 across;
  // a searchable extent is finite.
  if (!narrow.searchable) return std::nullopt;
  const std::span<const SpanInterval> intervals = narrow.intervals;
  if (intervals.size() < kMinSweepSpans) return std::nullopt;
  const float left = narrow.left;
  const float extent = narrow.extent;
  if (extent > kMaxExtent) return std::nullopt;
  const auto budget = static_cast<std::size_t>(std::ceil(0.01 * static_cast<double>(intervals.size())));
  const float sweep_end = left + kMiddleHigh * extent;
  const IntervalSweep& sweep = middle_crossings(narrow);

  float best_start = 0.0f;
  float best_width = -1.0f;
  bool open = false;
  float open_at = 0.0f;
  auto close = [&](float at) {
    if (open && at - open_at > best_width) {
      best_width = at - open_at;
      best_start = open_at;
    }
    open = false;
  };
  for (std::size_t k = 0; k < sweep.positions.size(); ++k) {
    const float p = sweep.positions[k];
    if (sweep.crossings[k] <= budget) {
      if (!open) {
        open = true;
        open_at = p;
      }
    } else {
      close(p);
    }
  }
  close(sweep_end);
  if (best_width < kMinFreeStretch) return std::nullopt;
  const float gutter = best_start + best_width / 2.0f;

  // The sides' items, taken in one walk into lists sized for every narrow
  // one: over the items the measure took beside the intervals, else over
  // the spans. The classes read these and no span again. The vertical
  // extent is of every measured span, the wide ones too.
  const std::size_t narrow_count = intervals.size();
  RegionLines left_side(narrow_count), right_side(narrow_count);
  RegionLines::Writer to_left = left_side.writer(), to_right = right_side.writer();
  float top = -INFINITY, bottom = INFINITY;
  const auto take = [&] [[gnu::always_inline]] (const RegionItem& item) {
    if (gutter > item.box.x + item.box.width / 2.0f) {
      to_left.add(item);
    } else {
      to_right.add(item);
    }
  };
  if (narrow.itemized) {
    // Measured with every y finite: the measured spans are those read
    // below. The narrow ones' y range is the sides' (taken below), and the
    // wide ones' was kept as they were left out.
    top = narrow.wide_high_y;
    bottom = narrow.wide_low_y;
    for (std::size_t k = 0; k < narrow_count; ++k) take(region_item(intervals[k], narrow.items[k]));
  } else {
    const float narrow_limit = kNarrowShare * extent;
    const bool all_narrow = narrow.all_narrow;
    for (std::size_t i = 0; i < spans.size(); ++i) {
      platform::read_ahead<&TextSpan::text, &TextSpan::bbox>(spans, i);
      platform::read_ahead_text<&TextSpan::text>(spans, i);
      const TextSpan& s = spans[i];
      if (!is_measurable_span_with_y(s)) continue;
      const Rect& b = s.bbox;
      top = std::max(top, b.y);
      bottom = std::min(bottom, b.y);
      if (!all_narrow && !(b.width <= narrow_limit)) continue;
      take(region_item(s));
    }
  }
  left_side.take(to_left);
  right_side.take(to_right);
  const std::size_t left_count = left_side.size(), right_count = right_side.size();
  const float min_share = 0.3f * static_cast<float>(narrow_count);
  if (static_cast<float>(left_count) < min_share || static_cast<float>(right_count) < min_share) {
    return std::nullopt;
  }
  // The sides' vertical ranges: their ends read alike whatever a zero's
  // sign, and so does the extent, which is read only as at least 1.
  const RegionLines::YRange left_ys = left_side.y_range(), right_ys = right_side.y_range();
  if (narrow.itemized) {
    top = std::max({top, left_ys.high, right_ys.high});
    bottom = std::min({bottom, left_ys.low, right_ys.low});
  }
  const float vertical_extent = top - bottom;
  const float left_range = left_ys.high - left_ys.low;
  const float right_range = right_ys.high - right_ys.low;
  const float min_range = 0.4f * std::max(vertical_extent, 1.0f);
  if (left_range < min_range || right_range < min_range) return std::nullopt;
  if (std::max(left_range, right_range) * 0.5f > std::min(left_range, right_range)) return std::nullopt;

  auto rejects = [](RegionClass c) { return c == RegionClass::Sparse || c == RegionClass::Tabular; };
  // A side that rejects decides: the other is not classified.
  const RegionClass left_class = left_side.classify();
  if (rejects(left_class)) return std::nullopt;
  const RegionClass right_class = right_side.classify();
  if (rejects(right_class)) return std::nullopt;
  if (left_class == RegionClass::Undetermined && right_class == RegionClass::Undetermined) return std::nullopt;
  return gutter;
}

}  // namespace

std::optional<float> detect_column_gutter_fallback(std::span<const TextSpan> spans) {
  NarrowIntervals narrow = narrow_intervals(measure_intervals_with_y(spans));
  return fallback_gutter(spans, narrow);
}

std::optional<float> detect_column_gutter_fallback(std::span<const TextSpan> spans, NarrowIntervals& narrow) {
  // Too few spans or too narrow a page for the spans with a finite y too.
  if (!narrow.searchable) return std::nullopt;
  if (!narrow.ys_finite) return detect_column_gutter_fallback(spans);
  return fallback_gutter(spans, narrow);
}

}  // namespace pdf_kolim
