// The intervals measured in one walk, with their bounds, against the
// measurable spans' narrow intervals taken apart, and the gaps found from
// those bounds against the gaps found from the intervals alone.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "document/passes/interval_order.h"
#include "document/spans/column_gutter_inputs.h"
#include "span_builders.h"

namespace pdf_kolim {
namespace {

bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(MeasuredIntervals, MatchTheNarrowMeasurableIntervals) {
  testing::RandomPages pages(91);
  for (int round = 0; round < 400; ++round) {
    const std::size_t n = pages.below(300);
    auto spans = pages.page(n, round % 4 == 0 ? 0 : 8);
    // Wide spans now and then, so that some pages drop intervals.
    for (auto& s : spans) {
      if (pages.chance(3)) s.bbox.width = pages.pick({400.0f, 900.0f, 1e30f});
    }
    std::size_t seen = 0;
    MeasuredIntervals measured = measure_span_intervals(spans, [&](const TextSpan& s, bool measurable) {
      ++seen;
      EXPECT_EQ(measurable, is_measurable_span(s));
    });
    EXPECT_EQ(seen, spans.size());
    const std::vector<const TextSpan*> measurable = collect_measurable_spans(spans);
    ASSERT_EQ(measured.intervals.size(), measurable.size());
    if (measurable.empty()) continue;
    const float extent = measured.right - measured.left;
    for (const float limit : {0.6f * extent, 50.0f, 1e31f}) {
      MeasuredIntervals kept = measured;
      const bool all = kept.keep_up_to(limit);
      const std::vector<SpanInterval> narrow = span_intervals_up_to(measurable, limit);
      ASSERT_EQ(kept.intervals, narrow) << round;
      EXPECT_EQ(all, narrow.size() == measurable.size());
      if (!all || narrow.empty()) continue;
      for (const float min_gap : {12.0f, 18.0f}) {
        const IntervalGaps fast = find_plain_interval_gaps(kept.intervals, min_gap, kept.left, kept.last_start);
        const IntervalGaps general = find_interval_gaps(narrow, min_gap);
        EXPECT_EQ(fast.count, general.count) << round;
        EXPECT_TRUE(same_bits(fast.last_middle, general.last_middle)) << round;
      }
    }
  }
}

}  // namespace
}  // namespace pdf_kolim
