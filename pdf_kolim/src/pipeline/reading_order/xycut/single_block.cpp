#include "pipeline/reading_order/xycut/single_block.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "pipeline/reading_order/xycut/windows.h"
#include "platform/stack_or_heap.h"

namespace pdf_kolim::xycut {

namespace {

// Line starts within this of one another are one left edge.
constexpr float kEdgeTolerance = 10.0f;
// In-line gap midpoints within this of one another are one internal gutter.
constexpr float kGapTolerance = 20.0f;
// Short ragged passages are read whole below this many lines.
constexpr std::size_t kRaggedLines = 7;

// Ascending with NaN last. Only counted, never summed, so the order of
// equal values does not matter.
void sort_nan_last(std::span<float> values) {
  const auto numbers = std::partition(values.begin(), values.end(), [](float v) { return !std::isnan(v); });
  std::sort(values.begin(), numbers);
}

}  // namespace

std::vector<float> line_start_xs(const XYCutPage& page, const LineMap& lines) {
  std::vector<float> starts;
  starts.reserve(lines.size());
  // A running least from the float maximum: the maximum for a line of no
  // x below it.
  for (std::size_t k = 0; k < lines.size(); ++k)
    starts.push_back(least_of(std::numeric_limits<float>::max(), lines.least_x(page, k)));
  return starts;
}

namespace {

// Whether more than half the lines start at one x: a start the window
// about it shares with all its equals. Found by a majority vote, with no
// list of starts to sort.
bool most_lines_share_a_start(const XYCutPage& page, const LineMap& lines) {
  const auto start = [&](std::size_t k) { return least_of(std::numeric_limits<float>::max(), lines.least_x(page, k)); };
  float candidate = 0;
  std::size_t lead = 0;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const float x = start(k);
    if (lead == 0) candidate = x;
    lead += x == candidate ? 1 : -1;
  }
  // Counted until more than half are found.
  const std::size_t half = lines.size() / 2;
  std::size_t equal = 0;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    equal += start(k) == candidate;
    if (equal > half) return true;
  }
  return false;
}

// Fewer than half the lines start at one left edge.
bool ragged_starts(const XYCutPage& page, const LineMap& lines) {
  if (lines.size() < 2) return false;
  // Its window holds at least those lines, so the densest one does too.
  if (most_lines_share_a_start(page, lines)) return false;
  std::vector<float> starts = line_start_xs(page, lines);
  sort_nan_last(starts);
  // The sorted starts' densest window: one sweep, no search per start.
  const std::size_t best = densest_window(starts, kEdgeTolerance).count;
  return static_cast<float>(best) < 0.5f * static_cast<float>(starts.size());
}

}  // namespace

bool is_single_block(const XYCutParameters& params, const XYCutPage& page, std::span<const std::size_t> region) {
  return is_single_block(params, page, LineMap(page, region));
}

bool is_single_block(const XYCutParameters& params, const XYCutPage& page, const LineMap& lines) {
  const float w = lines.extent().width;
  if (w <= 10.0f) return true;
  const std::size_t n = lines.size();
  if (n < 3) return false;

  // A short ragged passage is whole. Otherwise too few dense lines keep
  // the region open whatever its line starts and in-line gaps say, so
  // those, which need sorts, are only read after this count.
  const bool short_passage = n < kRaggedLines;
  bool ragged = short_passage && ragged_starts(page, lines);
  if (ragged) return true;

  // Dense lines are counted until too few lines are left to make half of
  // them dense (a table's rows are none), or until half of them are: the
  // rest decide nothing either way. Two countdowns: the dense lines still
  // wanted, and the lines that may still fail before too few are left.
  std::size_t wanted = (n + 1) / 2;
  std::size_t may_fail = n - wanted;
  for (std::size_t k = 0; wanted > 0; ++k) {
    const auto line = lines.line_by_x(k);
    const float least = lines.least_x(page, k);
    const float wide = 0.6f * w;
    // The line's reach, and its covered width alone.
    const auto reach = [&] { return lines.reach(page, k); };
    const auto cover = [&] {
      float covered = 0;
      float previous_end = -std::numeric_limits<float>::infinity();
      for (const std::size_t i : line) {
        // max_of(x, previous_end) but for the sign of a zero start, which
        // changes no difference to an end above it: previous_end is never
        // NaN.
        const float start = greatest_of(previous_end, page.box(i).x);
        const float end = page.text_end(i);
        if (end > start) {
          covered += end - start;
          previous_end = end;
        }
      }
      return covered;
    };
    // The cover counts for a line reaching across `wide` only. The right
    // edge of its last span by x, at most its reach, tells most wide lines
    // at once, and most sparse ones too: a cover below the share of that
    // is below the share of the reach. Where the map knows, with no
    // measure, that no gap of the line is negative, every span before the
    // last by x ends by the next one's x, so a last span ending past its
    // own x ends at the reach. Only a line none of these tells is measured
    // for its reach: measuring its gaps would cost more.
    const auto dense = [&] {
      const float last_right = page.right(line.back());
      const bool told = last_right - least >= wide;
      float right = last_right;
      if (!told) {
        right = reach();
        if (right - least < wide) return false;
      }
      const float covered = cover();
      if (!(covered >= 0.8f * (right - least))) return false;
      if (!told || (last_right >= page.box(line.back()).x && lines.gaps_apart_at(k))) return true;
      return covered >= 0.8f * (reach() - least);
    };
    if (dense()) {
      --wanted;
    } else if (may_fail-- == 0) {
      return false;
    }
  }
  if (!short_passage) ragged = ragged_starts(page, lines);

  // In-line gaps, measured on each line sorted by x; the estimate here is
  // not clipped. Only a region that is not ragged reads them: many lines
  // split at one place are columns.
  if (!ragged) {
    // One a gap between neighbours at most: a region's few on the stack.
    // Each is written at the next place, which moves on only for a gap as
    // wide as min_gap.
    platform::StackOrHeap<float, 256> places(lines.span_count());
    float* const first = places.data();
    float* next = first;
    // Where a stage began measuring the lines' gaps (the ask measures the
    // rest) and none overlaps, a line whose widest gap is below min_gap
    // gives no midpoint.
    const bool narrow_known = params.min_gap > 0.0f && lines.gaps_known_apart();
    const std::span<const InLineGap> widest = narrow_known ? lines.widest_gaps(page) : std::span<const InLineGap>();
    for (std::size_t k = 0; k < n; ++k) {
      if (narrow_known && widest[k].width < params.min_gap) continue;
      const auto line = lines.line_by_x(k);
      for (std::size_t j = 1; j < line.size(); ++j) {
        const float next_x = page.box(line[j]).x;
        float end = page.right(line[j - 1]);
        float gap = next_x - end;
        if (gap < 0.0f) {  // overlapping boxes: measure from the estimated text end
          end = page.estimated_end(line[j - 1]);
          gap = next_x - end;
        }
        *next = (next_x + end) * 0.5f;
        next += gap >= params.min_gap;
      }
    }
    const std::span<float> midpoints(first, next);
    // A window holds no more than all the midpoints, and no more than the
    // bound on its count, which spares the sort where it is below.
    const std::size_t least = std::max<std::size_t>(n / 5, 3);
    if (midpoints.size() >= least) {
      const auto most = densest_window_bound(midpoints, kGapTolerance);
      if (!most || *most >= least) {
        sort_nan_last(midpoints);
        if (densest_window(midpoints, kGapTolerance).count >= least) return false;
      }
    }
  }
  return true;
}

}  // namespace pdf_kolim::xycut
