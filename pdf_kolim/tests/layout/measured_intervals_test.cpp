// The intervals measured in one walk, with their bounds, against the
// measurable spans' narrow intervals taken apart, and the gaps found from
// those bounds against the gaps found from the intervals alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "document/passes/interval_order.h"
#include "document/spans/column_gutter_inputs.h"
#include "span_builders.h"

namespace pdf_kolim {
namespace {

bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool same_item(const RegionItem& a, const RegionItem& b) {
  return same_bits(a.box.x, b.box.x) && same_bits(a.box.y, b.box.y) && same_bits(a.box.width, b.box.width) &&
         same_bits(a.box.height, b.box.height) && a.chars == b.chars && a.marker == b.marker;
}

TEST(MeasuredIntervals, MatchTheNarrowMeasurableIntervals) {
  testing::RandomPages pages(91);
  for (int round = 0; round < 400; ++round) {
    const std::size_t n = pages.below(300);
    auto spans = pages.page(n, round % 4 == 0 ? 0 : 8);
    // Wide spans now and then, so that some pages drop intervals.
    for (auto& s : spans) {
      if (pages.chance(3)) s.bbox.width = pages.pick({400.0f, 900.0f, 1e30f});
    }
    // Both walks measure alike; the one that keeps items beside the
    // intervals keeps each measured span's item, and drops the wide ones'
    // with their intervals.
    std::size_t seen = 0;
    const auto each = [&](const TextSpan& s, bool measurable) {
      ++seen;
      EXPECT_EQ(measurable, is_measurable_span(s));
    };
    MeasuredIntervals measured = measure_span_intervals(spans, Beside::Widths, each);
    const MeasuredIntervals itemized = measure_span_intervals(spans, Beside::Items, each);
    EXPECT_EQ(seen, 2 * spans.size());
    const std::vector<const TextSpan*> measurable = collect_measurable_spans(spans);
    ASSERT_EQ(measured.intervals.size(), measurable.size());
    ASSERT_EQ(itemized.intervals, measured.intervals);
    ASSERT_EQ(itemized.items.size(), measurable.size());
    EXPECT_TRUE(itemized.itemized) << round;
    if (measurable.empty()) continue;
    const float extent = measured.right - measured.left;
    for (const float limit : {0.6f * extent, 50.0f, 1e31f}) {
      MeasuredIntervals kept = measured;
      const bool all = kept.keep_up_to(limit);
      const std::vector<SpanInterval> narrow = span_intervals_up_to(measurable, limit);
      ASSERT_EQ(kept.intervals, narrow) << round;
      EXPECT_EQ(all, narrow.size() == measurable.size());
      MeasuredIntervals kept_items = itemized;
      EXPECT_EQ(kept_items.keep_up_to(limit), all);
      ASSERT_EQ(kept_items.intervals, narrow) << round;
      ASSERT_EQ(kept_items.items.size(), narrow.size());
      // The items dropped leave their y range behind.
      float wide_low = INFINITY, wide_high = -INFINITY;
      for (const TextSpan* s : measurable) {
        if (s->bbox.width <= limit) continue;
        wide_low = std::min(wide_low, s->bbox.y);
        wide_high = std::max(wide_high, s->bbox.y);
      }
      EXPECT_TRUE(same_bits(kept_items.wide_low_y, wide_low) && same_bits(kept_items.wide_high_y, wide_high)) << round;
      std::size_t k = 0;
      for (const TextSpan* s : measurable) {
        if (!(s->bbox.width <= limit)) continue;
        EXPECT_TRUE(same_item(region_item(kept_items.intervals[k], kept_items.items[k]), region_item(*s))) << round;
        ++k;
      }
      if (!all || narrow.empty()) continue;
      // The gap searches of one measurement share its starts' bins, made
      // by the first of them.
      NarrowIntervals shared = narrow_intervals(measured);
      for (const float min_gap : {12.0f, 18.0f, 6.5f, 40.0f}) {
        const IntervalGaps fast = find_plain_interval_gaps(kept.intervals, min_gap, kept.left, kept.last_start);
        const IntervalGaps general = find_interval_gaps(narrow, min_gap);
        EXPECT_EQ(fast.count, general.count) << round;
        EXPECT_TRUE(same_bits(fast.last_middle, general.last_middle)) << round;
        if (!shared.searchable || !shared.all_narrow) continue;
        const IntervalGaps binned = narrow_interval_gaps(shared, min_gap);
        EXPECT_EQ(binned.count, general.count) << round << " " << min_gap;
        EXPECT_TRUE(same_bits(binned.last_middle, general.last_middle)) << round << " " << min_gap;
      }
    }
  }
}

// Narrow spans a step apart, the steps just under, at and over the gaps
// searched (and far past them), so that starts a gap apart share a bin of
// any width over half a gap: each search over the bins the first one made
// finds the gaps of the sorted walk.
TEST(MeasuredIntervals, SharedBinsFindTheGapsOfEachSearch) {
  const float steps[] = {0.5f, 1.0f, 3.0f, 5.9f, 6.0f, 11.75f, 12.0f, 12.25f, 13.5f, 17.75f, 18.0f, 18.5f, 24.0f, 40.0f};
  const float widths[] = {0.25f, 0.5f, 1.0f, 2.0f, 6.0f};
  std::mt19937 rng(92);
  for (int round = 0; round < 400; ++round) {
    std::vector<TextSpan> spans;
    float x = static_cast<float>(rng() % 50) - 25.0f;
    const std::size_t n = 40 + rng() % 200;
    for (std::size_t i = 0; i < n; ++i) {
      spans.push_back(testing::at("ab", x, 700, widths[rng() % std::size(widths)]));
      x += steps[rng() % std::size(steps)];
    }
    // Listed out of order now and then: the bins read any order.
    if (round % 3 == 0) std::shuffle(spans.begin(), spans.end(), rng);
    NarrowIntervals shared = measure_narrow_intervals(spans);
    ASSERT_TRUE(shared.searchable && shared.all_narrow) << round;
    const std::vector<SpanInterval> intervals = shared.intervals;
    for (const float min_gap : {12.0f, 18.0f, 12.5f, 30.0f}) {
      const IntervalGaps general = find_interval_gaps(intervals, min_gap);
      const IntervalGaps binned = narrow_interval_gaps(shared, min_gap);
      ASSERT_EQ(binned.count, general.count) << round << " " << min_gap;
      ASSERT_TRUE(same_bits(binned.last_middle, general.last_middle)) << round << " " << min_gap;
    }
  }
}

}  // namespace
}  // namespace pdf_kolim
