#pragma once
// Span intervals stably sorted by start, NaN last and -0 with 0, as the
// column searches read them: (start rank, position) pairs sorted as
// integers give that order at a fraction of the comparisons' cost. And the
// gaps that walk finds between the intervals.
#include <cstddef>
#include <span>
#include <vector>

#include "document/spans/column_gutter_inputs.h"

namespace pdf_kolim {

void sort_intervals_by_start(std::vector<SpanInterval>& intervals);

// Walking the intervals by start with the greatest end so far (the reach,
// first the first interval's end), each start at least `min_gap` (> 0)
// past the reach is a gap; its middle is (start + reach) / 2.
struct IntervalGaps {
  std::size_t count = 0;
  float last_middle = 0;  // of the last gap
};
// The intervals in any order, with finite starts and no NaN end.
IntervalGaps find_interval_gaps(std::span<const SpanInterval> intervals, float min_gap);
// The same for a caller that measured the starts as it made the intervals:
// every start finite, no end below its start, and `lo` and `hi` the least
// and greatest start.
IntervalGaps find_plain_interval_gaps(std::span<const SpanInterval> intervals, float min_gap, float lo, float hi);
// The gaps between a measurement's narrow intervals (in any order), as
// find_interval_gaps finds them. The starts' bins, made once for any gap
// of 12 or more, are kept in `text`, so the gutter detector, handed the
// column channel's measurement, walks the channel's bins.
IntervalGaps narrow_interval_gaps(NarrowIntervals& text, float min_gap);

}  // namespace pdf_kolim
