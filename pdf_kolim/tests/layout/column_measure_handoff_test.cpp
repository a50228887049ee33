// What one pass measures of a page and hands on to the next, which would
// measure the same list itself: the margin column's measure to the column
// channel and its position keys to the span blocks, the channel's narrow
// intervals to the gutter detector. Each
// hand-over must be bit for bit what the next pass measures, and give the
// same answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "document/passes/column_channel.h"
#include "document/passes/column_gutter.h"
#include "document/passes/margin_column.h"
#include "document/passes/position_keys.h"
#include "document/passes/span_blocks.h"
#include "document/passes/span_index_sets.h"
#include "document/spans/column_gutter_inputs.h"
#include "span_builders.h"

namespace pdf_kolim {
namespace {

using testing::kInf;

constexpr const char* kLine = "the quick brown fox jumps over the lazy dog and runs";

bool same(float x, float y) { return std::memcmp(&x, &y, sizeof x) == 0; }

bool same(const std::optional<float>& a, const std::optional<float>& b) {
  return a.has_value() == b.has_value() && (!a || same(*a, *b));
}

bool same_bits(const NarrowIntervals& a, const NarrowIntervals& b) {
  return a.searchable == b.searchable && a.all_narrow == b.all_narrow && same(a.left, b.left) &&
         same(a.extent, b.extent) && same(a.last_start, b.last_start) && a.intervals.size() == b.intervals.size() &&
         std::memcmp(a.intervals.data(), b.intervals.data(), a.intervals.size() * sizeof(SpanInterval)) == 0;
}

// Two columns (jittered, with wide and odd spans now and then), a column
// of line numbers beside a body, or a random page.
std::vector<TextSpan> handoff_page(testing::RandomPages& pages, int round) {
  std::vector<TextSpan> spans;
  const auto add_column = [&](float x, float width, int lines) {
    for (int i = 0; i < lines; ++i) {
      spans.push_back(testing::make_span({kLine, x, 700 - 14 * static_cast<float>(i), width, 10, 10}));
    }
  };
  switch (round % 4) {
    case 0:
      return pages.page(pages.below(200), round % 8 ? 0 : 8);
    case 1: {
      const float body_x = pages.pick({60.0f, 72.0f, 90.0f});  // 60: too close to be a margin
      for (int k = 0; k < 4 + static_cast<int>(pages.below(30)); ++k) {
        const float y = 700 - 12 * static_cast<float>(k);
        spans.push_back(testing::at(std::to_string(k + 1), 40, y, 10));
        spans.push_back(testing::at(kLine, body_x, y, 400));
      }
      return spans;
    }
    default: {
      const float width = pages.uniform(60, 260);
      const float gap = pages.pick({4.0f, 11.0f, 14.0f, 40.0f});
      add_column(50, width, 2 + static_cast<int>(pages.below(24)));
      add_column(50 + width + gap, pages.uniform(60, 260), 2 + static_cast<int>(pages.below(24)));
      for (TextSpan& s : spans) {
        s.bbox.x += pages.pick({0.0f, 0.0f, 0.5f, 3.0f});
        if (pages.chance(3)) s.bbox.width = pages.pick({500.0f, 1e30f, kInf, 0.0f});
        if (pages.chance(3)) s.bbox.height = pages.pick({0.0f, -4.0f, kInf});
        if (pages.chance(2)) s.bbox.x = pages.salt(s.bbox.x, 100);
      }
      return spans;
    }
  }
}

// The channel's measurement, handed to the gutter detector, is what the
// detector measures of the same spans and gives the same answer.
TEST(MeasureHandoff, ChannelToGutter) {
  testing::RandomPages pages(133);
  std::size_t found = 0, declined = 0, unsearchable = 0, some_wide = 0;
  for (int round = 0; round < 600; ++round) {
    const std::vector<TextSpan> spans = handoff_page(pages, round);
    const ColumnChannel channel = find_column_gutter(spans);
    const NarrowIntervals measured = measure_narrow_intervals(spans);
    // The channel looks at no list of 7 spans or fewer.
    if (spans.size() >= 8) {
      ASSERT_TRUE(same_bits(channel.narrow, measured)) << round;
    }
    EXPECT_FALSE(channel.narrow.searchable && !measured.searchable) << round;
    NarrowIntervals narrow = channel.narrow;
    const std::optional<float> handed = detect_column_gutter(spans, narrow);
    const std::optional<float> alone = detect_column_gutter(spans);
    ASSERT_EQ(handed, alone) << round;
    found += alone.has_value();
    declined += measured.searchable && !alone;
    unsearchable += !measured.searchable;
    some_wide += measured.searchable && !measured.all_narrow;
  }
  EXPECT_GT(found, 20u);
  EXPECT_GT(declined, 20u);
  EXPECT_GT(unsearchable, 5u);
  EXPECT_GT(some_wide, 20u);
}

// The measurement the gutter detector read (and reordered), handed to the
// fallback with the channel's sweep or without one, gives what the
// fallback finds measuring the spans itself: over two-column pages the
// fallback accepts or declines, with spans whose y is not finite now and
// then (the fallback leaves them out, the channel does not). The sweep the
// channel keeps is the one the measurement gives afresh.
TEST(MeasureHandoff, GutterToFallback) {
  testing::RandomPages pages(135);
  std::size_t found = 0, declined = 0, odd_y = 0, channel_swept = 0;
  for (int round = 0; round < 600; ++round) {
    std::vector<TextSpan> spans = handoff_page(pages, round);
    // Lines across both columns, and a third column, now and then.
    if (round % 3 == 0) {
      for (int k = 0; k < 3; ++k) spans.push_back(testing::at(kLine, 50, 720 + 14 * static_cast<float>(k), 560));
    }
    if (round % 5 == 0) {
      for (int k = 0; k < 12; ++k) spans.push_back(testing::at(kLine, 650, 700 - 14 * static_cast<float>(k), 120));
    }
    bool some_odd_y = false;
    if (round % 4 == 2 && !spans.empty()) {
      for (int k = 0; k < 3; ++k) spans[pages.below(spans.size())].bbox.y = pages.pick({testing::kNaN, kInf, -kInf});
      some_odd_y = true;
    }
    ColumnChannel channel = find_column_gutter(spans);
    if (channel.narrow.middle) {
      ++channel_swept;
      NarrowIntervals fresh = measure_narrow_intervals(spans);
      const IntervalSweep& own = middle_crossings(fresh);
      ASSERT_EQ(channel.narrow.middle->positions, own.positions) << round;
      ASSERT_EQ(channel.narrow.middle->crossings, own.crossings) << round;
    }
    (void)detect_column_gutter(spans, channel.narrow);
    NarrowIntervals unswept = measure_narrow_intervals(spans);
    (void)detect_column_gutter(spans, unswept);
    const std::optional<float> alone = detect_column_gutter_fallback(spans);
    ASSERT_TRUE(same(detect_column_gutter_fallback(spans, channel.narrow), alone)) << round;
    ASSERT_TRUE(same(detect_column_gutter_fallback(spans, unswept), alone)) << round;
    found += alone.has_value();
    declined += !alone;
    odd_y += some_odd_y && alone.has_value();
  }
  EXPECT_GT(found, 40u);
  EXPECT_GT(declined, 40u);
  EXPECT_GT(odd_y, 5u);
  EXPECT_GT(channel_swept, 40u);
}

// Two columns of narrow spans only, of prose, list items, cells or single
// letters, with lines of either column left out now and then.
std::vector<TextSpan> narrow_columns(testing::RandomPages& pages) {
  const char* const texts[] = {kLine, "1. an item of a list", "cell", "x"};
  const char* text = texts[pages.below(4)];
  const float width = pages.uniform(120, 250);
  const float gap = pages.pick({14.0f, 24.0f, 40.0f});
  std::vector<TextSpan> spans;
  for (const float x : {50.0f, 50.0f + width + gap}) {
    for (int i = 0; i < 30; ++i) {
      if (pages.chance(6)) continue;
      const float y = 700 - 14 * static_cast<float>(i);
      spans.push_back(testing::make_span({text, x, y, width * pages.uniform(0.5f, 1.0f), 10, 10}));
    }
  }
  return spans;
}

// A large page's measurement keeps each narrow span's item beside its
// interval, and the detectors read those instead of the spans: handed on,
// it gives what each detector finds measuring the spans itself. The pages
// are the pages above repeated down the page until they are large enough,
// so their columns, wide spans and odd boxes stay.
TEST(MeasureHandoff, ItemizedMeasureToDetectors) {
  testing::RandomPages pages(136);
  std::size_t gutters = 0, fallbacks = 0, declined = 0, odd_y = 0;
  for (int round = 0; round < 160; ++round) {
    std::vector<TextSpan> page = round % 2 ? handoff_page(pages, round) : narrow_columns(pages);
    if (round % 3 == 0) {
      for (int k = 0; k < 3; ++k) page.push_back(testing::at(kLine, 50, 720 + 14 * static_cast<float>(k), 560));
    }
    if (page.empty()) continue;
    std::vector<TextSpan> spans;
    float shift = 0;
    for (; spans.size() < kItemizedFrom; shift += 800) {
      for (TextSpan s : page) {
        s.bbox.y -= shift;
        spans.push_back(std::move(s));
      }
    }
    // Now and then wide lines far above the columns, which the vertical
    // extent counts and the sides do not.
    if (round % 3 == 1) {
      for (int k = 0; k < 3; ++k) {
        spans.push_back(testing::at(kLine, 50, 700 + 2 * shift + 14 * static_cast<float>(k), 560));
      }
    }
    const bool some_odd_y = round % 4 == 2;
    if (some_odd_y) {
      for (int k = 0; k < 3; ++k) spans[pages.below(spans.size())].bbox.y = pages.pick({testing::kNaN, kInf, -kInf});
    }
    ColumnChannel channel = find_column_gutter(spans);
    ASSERT_TRUE(!channel.narrow.searchable || channel.narrow.itemized) << round;
    const std::optional<float> gutter = detect_column_gutter(spans);
    ASSERT_TRUE(same(detect_column_gutter(spans, channel.narrow), gutter)) << round;
    const std::optional<float> fallback = detect_column_gutter_fallback(spans);
    ASSERT_TRUE(same(detect_column_gutter_fallback(spans, channel.narrow), fallback)) << round;
    gutters += gutter.has_value();
    fallbacks += fallback.has_value();
    declined += !fallback;
    odd_y += some_odd_y && fallback.has_value();
  }
  EXPECT_GT(gutters, 15u) << gutters;
  EXPECT_GT(fallbacks, 15u) << fallbacks;
  EXPECT_GT(declined, 40u) << declined;
  EXPECT_GT(odd_y, 5u) << odd_y;
}

TEST(MeasureHandoff, MarginColumnToChannel) {
  testing::RandomPages pages(134);
  std::size_t handed = 0, split = 0, gutters = 0, blocks = 0;
  for (int round = 0; round < 600; ++round) {
    const std::vector<TextSpan> spans = handoff_page(pages, round);
    MarginSplit margin = split_margin_column(spans);
    // Handed on exactly when the body is the whole list.
    ASSERT_EQ(margin.body_measure.has_value(), margin.margin.empty()) << round;
    ASSERT_EQ(margin.body_keys.has_value(), margin.margin.empty()) << round;
    if (!margin.body_measure) {
      ++split;
      continue;
    }
    ++handed;
    std::size_t seen = 0;
    const ColumnTextMeasure own = measure_column_text(spans, [&](const TextSpan&, bool) { ++seen; });
    ASSERT_EQ(seen, spans.size());
    const ColumnTextMeasure& given = *margin.body_measure;
    ASSERT_EQ(given.heights.size(), own.heights.size()) << round;
    ASSERT_EQ(std::memcmp(given.heights.data(), own.heights.data(), own.heights.size() * sizeof(float)), 0) << round;
    ASSERT_TRUE(same_bits(given.narrow, own.narrow)) << round;
    ASSERT_EQ(given.measured, own.measured) << round;
    ASSERT_EQ(own.measured, collect_measurable_spans(spans).size()) << round;
    const ColumnChannel from_margin = find_column_gutter(margin.body, std::move(*margin.body_measure));
    const ColumnChannel alone = find_column_gutter(spans);
    ASSERT_TRUE(same(from_margin.text_height, alone.text_height)) << round;
    ASSERT_TRUE(same(from_margin.gutter, alone.gutter)) << round;
    ASSERT_TRUE(same_bits(from_margin.narrow, alone.narrow)) << round;
    gutters += alone.gutter.has_value();

    // The keys are those the position order builds of the list, and the
    // blocks come out the same from them.
    const PositionKeys own_keys = key_span_positions(spans);
    const PositionKeys& given_keys = *margin.body_keys;
    ASSERT_TRUE(std::ranges::equal(given_keys.keys(), own_keys.keys())) << round;
    ASSERT_EQ(given_keys.seen().sorted, own_keys.seen().sorted) << round;
    ASSERT_EQ(given_keys.seen().differing, own_keys.seen().differing) << round;
    PositionOrder from_keys(given_keys);
    PositionOrder own_order(spans);
    ASSERT_TRUE(std::ranges::equal(from_keys.settled_through(spans.size()), own_order.settled_through(spans.size())))
        << round;
    if (alone.text_height) {
      std::vector<TextSpan> keyed = spans, plain = spans;
      const bool keyed_ordered = order_span_blocks(keyed, *alone.text_height, alone.gutter, *margin.body_keys);
      ASSERT_EQ(keyed_ordered, order_span_blocks(plain, *alone.text_height, alone.gutter)) << round;
      blocks += keyed_ordered;
      for (std::size_t k = 0; k < spans.size(); ++k) {
        ASSERT_EQ(keyed[k].text, plain[k].text) << round;
        ASSERT_TRUE(std::memcmp(&keyed[k].bbox, &plain[k].bbox, sizeof(Rect)) == 0) << round;
      }
    }
  }
  EXPECT_GT(handed, 100u);
  EXPECT_GT(blocks, 20u);
  EXPECT_GT(split, 50u);
  EXPECT_GT(gutters, 20u);
}

}  // namespace
}  // namespace pdf_kolim
