#include "document/passes/interval_order.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "layout/rank_words.h"
#include "platform/float_order.h"

namespace pdf_kolim {

namespace {

// From a thousand intervals on, a stable radix sort of the ranks (the
// keys' upper halves) costs less than comparing keys; as the lower halves
// are the positions in order, both give the same order.
constexpr std::size_t kRadixFrom = 1024;

}  // namespace

void sort_intervals_by_start(std::vector<SpanInterval>& intervals) {
  const std::size_t n = intervals.size();
  if (n > 0xFFFFFFFFu) {
    std::stable_sort(intervals.begin(), intervals.end(), [](const SpanInterval& a, const SpanInterval& b) {
      return platform::compare_f32_nan_greatest(a.first, b.first) < 0;
    });
    return;
  }
  std::vector<std::uint64_t> keys(n);
  for (std::size_t i = 0; i < n; ++i)
    keys[i] = std::uint64_t{platform::f32_nan_greatest_rank(intervals[i].first)} << 32 | i;
  if (n >= kRadixFrom) radix_sort_rank_words(keys);
  else std::sort(keys.begin(), keys.end());
  std::vector<SpanInterval> sorted(n);
  for (std::size_t i = 0; i < n; ++i) sorted[i] = intervals[keys[i] & 0xFFFFFFFFu];
  intervals = std::move(sorted);
}

namespace {

IntervalGaps walk_gaps(std::span<const SpanInterval> sorted, float min_gap) {
  IntervalGaps out;
  float reach = sorted.front().second;
  for (std::size_t i = 1; i < sorted.size(); ++i) {
    const auto [start, end] = sorted[i];
    if (start - reach >= min_gap) {
      out.last_middle = (start + reach) / 2.0f;
      ++out.count;
    }
    if (end > reach) reach = end;
  }
  return out;
}

IntervalGaps sorted_interval_gaps(std::span<const SpanInterval> intervals, float min_gap) {
  std::vector<SpanInterval> sorted(intervals.begin(), intervals.end());
  sort_intervals_by_start(sorted);
  return walk_gaps(sorted, min_gap);
}

}  // namespace

IntervalGaps find_interval_gaps(std::span<const SpanInterval> intervals, float min_gap) {
  if (intervals.empty()) return {};
  float lo = intervals.front().first, hi = lo;
  bool plain = true;  // finite starts, ends not below them
  for (const auto& [start, end] : intervals) {
    plain = plain && std::isfinite(start) && end >= start;
    lo = std::min(lo, start);
    hi = std::max(hi, start);
  }
  if (!plain) return sorted_interval_gaps(intervals, min_gap);
  return find_plain_interval_gaps(intervals, min_gap, lo, hi);
}

namespace {

// Starts fall into bins of `width` from `lo` (the least start; `hi` the
// greatest), in start order. Two starts in one bin lie less than a gap
// apart when the bins are at most half a gap wide, and the reach is past the
// first of them, so only a bin's least start can open a gap, against the
// greatest end of the bins before: the walk needs no sort. False, with
// nothing binned, for too many bins for the count.
// A start's bin is its distance from `lo` times the bins per unit: the
// product rises with the start as the quotient by the width would, and
// differs from it by a rounding at most, so the bins stay in start order
// and well under a gap wide, which is all the walk needs; and it
// costs a fraction of a division a start.
bool bin_starts(std::span<const SpanInterval> intervals, double width, float lo, float hi, StartBins& out) {
  const double per_unit = 1.0 / width;
  const double span = (static_cast<double>(hi) - static_cast<double>(lo)) * per_unit;
  const std::size_t max_bins = 2 * intervals.size() + 1024;
  if (!(width > 0) || !(span < static_cast<double>(max_bins))) return false;
  // The greatest start lands in the last bin.
  const std::size_t bins = static_cast<std::size_t>(span) + 1;
  constexpr float kInf = std::numeric_limits<float>::infinity();
  out.least_start.assign(bins, kInf);
  out.greatest_end.assign(bins, -kInf);
  float* least_start = out.least_start.data();
  float* greatest_end = out.greatest_end.data();
  for (const auto& [start, end] : intervals) {
    const auto bin = static_cast<std::size_t>((static_cast<double>(start) - static_cast<double>(lo)) * per_unit);
    least_start[bin] = std::min(least_start[bin], start);
    greatest_end[bin] = std::max(greatest_end[bin], end);
  }
  return true;
}

// The gaps of at least `min_gap` (twice the bins' width or more).
IntervalGaps walk_bins(const StartBins& bins, float min_gap) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  IntervalGaps out;
  float reach = bins.greatest_end[0];
  for (std::size_t b = 1; b < bins.least_start.size(); ++b) {
    const float start = bins.least_start[b];
    if (start == kInf) continue;  // empty
    if (start - reach >= min_gap) {
      out.last_middle = (start + reach) / 2.0f;
      ++out.count;
    }
    reach = std::max(reach, bins.greatest_end[b]);
  }
  return out;
}

// Half the least gap the column searches look for (the gutter's 12): bins
// this wide serve the channel's 18 as well.
constexpr double kSharedBinWidth = 6.0;

}  // namespace

IntervalGaps find_plain_interval_gaps(std::span<const SpanInterval> intervals, float min_gap, float lo, float hi) {
  if (intervals.empty()) return {};
  // Bins of half the gap; too many bins for the count go by the sorted walk.
  StartBins bins;
  if (!bin_starts(intervals, 0.5 * static_cast<double>(min_gap), lo, hi, bins))
    return sorted_interval_gaps(intervals, min_gap);
  return walk_bins(bins, min_gap);
}

IntervalGaps narrow_interval_gaps(NarrowIntervals& text, float min_gap) {
  const std::span<const SpanInterval> intervals = text.intervals;
  if (!text.all_narrow) return find_interval_gaps(intervals, min_gap);
  if (intervals.empty()) return {};
  if (!(static_cast<double>(min_gap) >= 2 * kSharedBinWidth))
    return find_plain_interval_gaps(intervals, min_gap, text.left, text.last_start);
  if (!text.start_bins) {
    StartBins bins;
    if (!bin_starts(intervals, kSharedBinWidth, text.left, text.last_start, bins)) bins = {};
    text.start_bins = std::move(bins);
  }
  // No bins: too many for the count.
  if (text.start_bins->least_start.empty()) return sorted_interval_gaps(intervals, min_gap);
  return walk_bins(*text.start_bins, min_gap);
}

}  // namespace pdf_kolim
