// The XY-cut partition and the XY-cut strategy: blocks, leaf order, the
// small-region rule, the depth cap, the projection budget, and headings of
// several lines kept together.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "pipeline/reading_order/xycut.h"
#include "pipeline/reading_order/xycut/headings.h"
#include "pipeline/reading_order/xycut/partition.h"
#include "platform/log.h"
#include "span_builders.h"

namespace pdf_kolim {
namespace {

using testing::text_span;
using testing::all_of;
using testing::texts;
using testing::make_span;
using xycut::XYCutBlocks;
using xycut::XYCutPage;

TextSpan text_span(std::string text, float x, float y, float width, float height = 10, float size = 10) {
  return make_span({std::move(text), x, y, width, height, size});
}
std::vector<std::vector<std::size_t>> partition(const std::vector<TextSpan>& spans, std::uint32_t depth = 0,
                                                XYCutParameters params = {}) {
  XYCutPage page(spans);
  const XYCutBlocks blocks = xycut::xycut_partition(params, page, all_of(spans), depth);
  std::vector<std::vector<std::size_t>> out;
  for (std::size_t b = 0; b < blocks.size(); ++b) out.emplace_back(blocks.block(b).begin(), blocks.block(b).end());
  return out;
}

float line_y(int row) { return 700 - 14 * static_cast<float>(row); }

// Two columns of two lines each (x 50 and 200, 100 wide, 20 characters),
// drawn column by column but listed row by row.
std::vector<TextSpan> four_in_two_columns() {
  std::vector<TextSpan> spans{text_span("L1" + std::string(18, 'a'), 50, 700, 100),
                              text_span("R1" + std::string(18, 'a'), 200, 700, 100),
                              text_span("L2" + std::string(18, 'a'), 50, 686, 100),
                              text_span("R2" + std::string(18, 'a'), 200, 686, 100)};
  const std::uint64_t drawn[] = {0, 2, 1, 3};
  for (std::size_t k = 0; k < 4; ++k) spans[k].sequence = drawn[k];
  return spans;
}

TEST(XYCutPartition, EmptySingleAndSmallRegions) {
  EXPECT_TRUE(partition({}).empty());
  EXPECT_EQ(partition({text_span(3, 0, 0, 10)}), (std::vector<std::vector<std::size_t>>{{0}}));
  // A small region with a column structure keeps its drawing order.
  EXPECT_EQ(partition(four_in_two_columns()), (std::vector<std::vector<std::size_t>>{{0, 2, 1, 3}}));
  // Stacked in one column: leaf order, top to bottom.
  std::vector<TextSpan> stacked;
  for (int r : {2, 0, 3, 1}) stacked.push_back(text_span(20, 50, line_y(r), 100));
  EXPECT_EQ(partition(stacked), (std::vector<std::vector<std::size_t>>{{1, 3, 0, 2}}));
}

// Four blocks of two lines in the corners of a square: both cuts apply.
std::vector<TextSpan> quadrants() {
  std::vector<TextSpan> spans;
  for (float top : {700.0f, 600.0f})
    for (int r = 0; r < 2; ++r)
      for (float x : {50.0f, 200.0f}) spans.push_back(text_span(20, x, top - 14 * static_cast<float>(r), 100));
  return spans;
}

TEST(XYCutPartition, ColumnsFirstDecidesWhichCutComesFirst) {
  const auto spans = quadrants();
  const auto by_columns = partition(spans);
  const auto by_bands = partition(spans, 0, XYCutParameters{5, 0.3f, 15.0f, false});
  // Columns first: the whole left column, then the right one.
  ASSERT_EQ(by_columns.size(), 2u);
  for (const std::size_t i : by_columns[0]) EXPECT_EQ(spans[i].bbox.x, 50.0f);
  // Bands first: the upper band holds both columns' first lines.
  ASSERT_EQ(by_bands.size(), 2u);
  for (const std::size_t i : by_bands[0]) EXPECT_GE(spans[i].bbox.y, 686.0f);
  EXPECT_EQ(by_bands[0].size(), 4u);
}

TEST(XYCutPartition, DepthCapMakesALeaf) {
  const auto spans = quadrants();
  const auto capped = partition(spans, 64);
  ASSERT_EQ(capped.size(), 1u);
  XYCutPage page(spans);
  EXPECT_EQ(capped[0], xycut::xycut_leaf_order(page, all_of(spans)));
  EXPECT_EQ(partition(spans, 63).size(), 2u);
}

TEST(XYCutPartition, SpentBudgetLeavesTheRestAsLeaves) {
  const auto spans = quadrants();
  platform::log::CaptureSink sink(platform::log::Level::Warn);
  XYCutPage page(spans, 10);
  const XYCutBlocks blocks = xycut::xycut_partition(XYCutParameters{}, page, all_of(spans), 0);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(std::vector<std::size_t>(blocks.block(0).begin(), blocks.block(0).end()),
            xycut::xycut_leaf_order(page, all_of(spans)));
  EXPECT_TRUE(page.spent());
  EXPECT_EQ(sink.messages(), std::vector<std::string>{"XY-cut: projection budget of 10 cells spent, remaining "
                                                      "regions are read as single blocks"});
}

TEST(XYCutPartition, LeafOrderKeepsEqualSpansAndPutsHigherFirst) {
  // Same line key and x: higher y first, else input order.
  const std::vector<TextSpan> spans{text_span("b", 10, 500, 5), text_span("a", 10, 500.5f, 5),
                                    text_span("c", 10, 500, 5)};
  XYCutPage page(spans);
  EXPECT_EQ(xycut::xycut_leaf_order(page, all_of(spans)), (std::vector<std::size_t>{1, 0, 2}));
}

TEST(XYCutStrategyOrder, EmptyAndSingleSpanPages) {
  EXPECT_TRUE(order_by_xycut({}, {}).empty());
  const auto one = order_by_xycut({}, {text_span(3, 0, 0, 10)});
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].group, 0u);
  EXPECT_EQ(one[0].order, 0u);
  EXPECT_FLOAT_EQ(one[0].confidence, 0.9f);
  EXPECT_EQ(one[0].source, OrderSource::XYCut);
}

// Two prose columns under a heading of two 18-point lines (y 700 and 680,
// x 72 and 74) set close enough to the body that a band cut could split it.
std::vector<TextSpan> headed_page() {
  std::vector<TextSpan> spans;
  for (int r = 0; r < 12; ++r) spans.push_back(text_span("body " + std::to_string(r) + std::string(40, 'a'), 72, 650 - 14 * static_cast<float>(r), 200));
  spans.push_back(text_span("Heading top", 72, 700, 250, 18, 18));
  spans.push_back(text_span("heading bottom", 74, 680, 200, 18, 18));
  return spans;
}

TEST(XYCutHeadings, TwoLineHeadingStaysTogether) {
  const auto spans = headed_page();
  const auto groups = xycut::find_heading_groups(spans);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].members, (std::vector<std::size_t>{12, 13}));
  EXPECT_EQ(xycut::merged_heading(spans, groups[0]).text, "Heading top heading bottom");
  EXPECT_EQ(groups[0].bbox, (Rect{72, 680, 250, 38}));

  const auto ordered = order_by_xycut({}, spans);
  const auto it = std::find_if(ordered.begin(), ordered.end(), [](const OrderedSpan& o) { return o.span.text == "Heading top"; });
  ASSERT_NE(it, ordered.end());
  ASSERT_NE(it + 1, ordered.end());
  EXPECT_EQ((it + 1)->span.text, "heading bottom");
  EXPECT_EQ(it->group, (it + 1)->group);
  EXPECT_FLOAT_EQ(it->confidence, 0.9f);
  for (std::size_t k = 0; k < ordered.size(); ++k) EXPECT_EQ(ordered[k].order, k);
  // The spans come back unchanged: the merged copy is only partitioned.
  EXPECT_EQ(it->span, spans[12]);
}

TEST(XYCutHeadings, ContinuationAndEmphasisThresholds) {
  const auto body = [] {
    std::vector<TextSpan> spans;
    for (int r = 0; r < 5; ++r) spans.push_back(text_span(30, 72, 500 - 14 * static_cast<float>(r), 200));
    return spans;
  };
  const struct {
    float second_x;
    float size;
    FontWeight weight;
    bool merged;
  } cases[] = {
      {78.0f, 18, FontWeight::Normal, true},             // 6 right of the line above
      {78.01f, 18, FontWeight::Normal, false},           // 6.01
      {72.0f, 1.15f * 10.0f, FontWeight::Normal, false}, // exactly 1.15 x median: body text
      {72.0f, 1.15f * 10.0f, FontWeight::SemiBold, true},
  };
  for (const auto& c : cases) {
    auto spans = body();
    spans.push_back(text_span(10, 72, 700, 150, c.size, c.size));
    spans.push_back(text_span(10, c.second_x, 700 - c.size * 1.2f, 150, c.size, c.size));
    spans[5].font_weight = spans[6].font_weight = c.weight;
    EXPECT_EQ(xycut::find_heading_groups(spans).size(), c.merged ? 1u : 0u) << c.second_x << " " << c.size;
  }
}

// Pages where no span that is not bold can pass the emphasis threshold are
// told apart before the median is taken: on both sides of that test (the
// largest size at most 1.15 x the least, one bold span or two), and with a
// small size that keeps the threshold at the median's.
TEST(XYCutHeadings, EmphasisWithoutAMedianOnPagesOfOneSize) {
  const struct {
    float size;
    int bold;  // how many of the two stacked spans are bold
    bool small_print;
    bool merged;
  } cases[] = {
      {10.0f, 0, false, false}, {10.0f, 1, false, false}, {10.0f, 2, false, true},
      {1.15f * 10.0f, 1, false, false}, {12.0f, 0, false, true},
      {1.15f * 10.0f, 0, true, false}, {12.0f, 0, true, true}, {10.0f, 1, true, false},
  };
  for (const auto& c : cases) {
    std::vector<TextSpan> spans;
    for (int r = 0; r < 5; ++r) spans.push_back(text_span(30, 72, 500 - 14 * static_cast<float>(r), 200));
    if (c.small_print) spans.push_back(text_span(30, 72, 400, 100, 5, 5));
    spans.push_back(text_span(10, 72, 700, 150, c.size, c.size));
    spans.push_back(text_span(10, 72, 700 - c.size * 1.2f, 150, c.size, c.size));
    for (int k = 0; k < c.bold; ++k) spans[spans.size() - 1 - static_cast<std::size_t>(k)].font_weight = FontWeight::Bold;
    EXPECT_EQ(xycut::find_heading_groups(spans).size(), c.merged ? 1u : 0u)
        << c.size << " bold " << c.bold << " small " << c.small_print;
  }
}

// The sizes and bold spans that decide whether a median is taken are
// counted wherever the heading's two lines stand among the body spans: at
// either parity, next to each other or apart, first or last, on pages of
// even and odd length (more body spans than heading ones, so that the
// median is a body size).
TEST(XYCutHeadings, HeadingLinesAnywhereInTheListAreFound) {
  for (const bool bold : {false, true}) {
    for (std::size_t n = 5; n <= 9; ++n) {
      for (std::size_t first = 0; first < n; ++first) {
        for (std::size_t second = first + 1; second < n; ++second) {
          std::vector<TextSpan> spans;
          float body_y = 500;
          for (std::size_t k = 0; k < n; ++k) {
            if (k == first || k == second) {
              const float size = bold ? 10.0f : 12.0f;
              spans.push_back(text_span(10, 72, k == first ? 700 : 686, 150, size, size));
              if (bold) spans.back().font_weight = FontWeight::Bold;
            } else {
              spans.push_back(text_span(30, 72, body_y, 200));
              body_y -= 14;
            }
          }
          const auto groups = xycut::find_heading_groups(spans);
          ASSERT_EQ(groups.size(), 1u) << (bold ? "bold, " : "larger, ") << n << " spans, " << first << " " << second;
          EXPECT_EQ(groups[0].members, (std::vector<std::size_t>{first, second}));
        }
      }
    }
  }
}

// Spans above 1.15 x the least size are read before the median is taken:
// all on one baseline, no group; on two, the median decides. A mid-size
// span (above the scaled least, not the scaled median) on a line of its
// own takes the second road and is still no heading.
TEST(XYCutHeadings, CandidatesAboveTheLeastSizeOnOneBaselineMakeNoGroup) {
  const struct {
    float second_y;     // the second 18-point span's baseline
    bool mid_size;      // an 8-point span on a line of its own
    bool merged;
  } cases[] = {
      {700, false, false}, {700, true, false}, {678.4f, false, true}, {678.4f, true, true},
  };
  for (const auto& c : cases) {
    std::vector<TextSpan> spans;
    for (int r = 0; r < 5; ++r) spans.push_back(text_span(30, 72, 500 - 14 * static_cast<float>(r), 200));
    spans.push_back(text_span(30, 72, 400, 100, 5, 5));  // least size 5
    if (c.mid_size) spans.push_back(text_span(30, 72, 300, 100, 8, 8));
    spans.push_back(text_span(10, 72, 700, 150, 18, 18));
    spans.push_back(text_span(10, c.second_y == 700 ? 300.0f : 72.0f, c.second_y, 150, 18, 18));
    EXPECT_EQ(xycut::find_heading_groups(spans).size(), c.merged ? 1u : 0u) << c.second_y << " " << c.mid_size;
  }
}

TEST(XYCutHeadings, OneLineRunsAndInterruptedRunsAreNotMerged) {
  std::vector<TextSpan> spans;
  for (int r = 0; r < 5; ++r) spans.push_back(text_span(30, 72, 500 - 14 * static_cast<float>(r), 200));
  // Two bold spans on one baseline.
  spans.push_back(text_span(5, 72, 700, 40));
  spans.push_back(text_span(5, 120, 700, 40));
  spans[5].font_weight = spans[6].font_weight = FontWeight::Bold;
  EXPECT_TRUE(xycut::find_heading_groups(spans).empty());
  // Two heading lines with a body span between them in the y order.
  spans.push_back(text_span(5, 72, 685, 40));
  spans.back().font_weight = FontWeight::Bold;
  spans.push_back(text_span(5, 300, 692, 40));
  EXPECT_TRUE(xycut::find_heading_groups(spans).empty());
  // Every span bold: the body size is the median of all sizes.
  std::vector<TextSpan> bold{text_span(5, 72, 700, 40), text_span(5, 72, 688, 40), text_span(5, 72, 676, 40)};
  for (auto& s : bold) s.font_weight = FontWeight::Bold;
  EXPECT_EQ(xycut::find_heading_groups(bold).size(), 1u);
}

TEST(XYCutStrategyOrder, TextBlocksMatchTheOrder) {
  const auto spans = headed_page();
  const auto copy = spans;
  const auto blocks = order_text_blocks({}, spans);
  EXPECT_EQ(spans, copy);
  const auto ordered = order_by_xycut({}, spans);
  std::size_t k = 0;
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    for (const TextSpan& s : blocks[b]) {
      ASSERT_LT(k, ordered.size());
      EXPECT_EQ(s, ordered[k].span);
      EXPECT_EQ(ordered[k].group, b);
      ++k;
    }
  }
  EXPECT_EQ(k, ordered.size());
  EXPECT_EQ(ordered_into_spans(ordered).size(), spans.size());
  // The span-only order is the records' order, merged headings included.
  EXPECT_EQ(order_spans_by_xycut({}, spans), ordered_into_spans(ordered));
}

// Two columns of prose, starts 72 and 320, 20 lines each.
std::vector<TextSpan> two_column_page(bool heading) {
  std::vector<TextSpan> spans;
  if (heading)
    for (int w = 0; w < 5; ++w) spans.push_back(text_span("H" + std::to_string(w), 72 + 97 * static_cast<float>(w), 760, 92, 18, 18));
  for (int r = 0; r < 20; ++r) spans.push_back(text_span("L" + std::to_string(r) + std::string(40, 'a'), 72, line_y(r), 200));
  for (int r = 0; r < 20; ++r) spans.push_back(text_span("R" + std::to_string(r) + std::string(45, 'a'), 320, line_y(r), 232));
  return spans;
}

std::vector<std::string> expected_two_column_texts(bool heading) {
  std::vector<std::string> out;
  if (heading)
    for (int w = 0; w < 5; ++w) out.push_back("H" + std::to_string(w));
  for (int r = 0; r < 20; ++r) out.push_back("L" + std::to_string(r) + std::string(40, 'a'));
  for (int r = 0; r < 20; ++r) out.push_back("R" + std::to_string(r) + std::string(45, 'a'));
  return out;
}

// The index order reads the spans where they are, also on a page whose
// headings of several lines the partition takes as copies.
TEST(XYCutStrategyOrder, IndexOrderPicksTheSpanOrder) {
  for (const bool headings : {true, false}) {
    const std::vector<TextSpan> spans = headings ? headed_page() : two_column_page(false);
    EXPECT_EQ(xycut::find_heading_groups(spans).empty(), !headings);
    const std::vector<TextSpan> copy = spans;
    const std::vector<std::size_t> order = xycut_span_order({}, spans);
    EXPECT_EQ(spans, copy);
    std::vector<TextSpan> picked;
    for (const std::size_t i : order) picked.push_back(spans[i]);
    EXPECT_EQ(picked, order_spans_by_xycut({}, spans)) << headings;
  }
}

TEST(XYCutStrategyOrder, TwoColumnProseReadsColumnByColumn) {
  for (const bool heading : {false, true}) {
    auto spans = two_column_page(heading);
    // Drawn row by row across both columns.
    std::vector<TextSpan> shuffled;
    for (std::size_t k = 0; k < spans.size(); k += 2) shuffled.push_back(spans[k]);
    for (std::size_t k = 1; k < spans.size(); k += 2) shuffled.push_back(spans[k]);
    platform::log::CaptureSink sink(platform::log::Level::Debug);
    const auto ordered = *XYCutStrategy(XYCutParameters{}).order(std::move(shuffled), {});
    EXPECT_EQ(texts(ordered), expected_two_column_texts(heading)) << heading;
    const auto messages = sink.messages();
    if (heading) {
      ASSERT_GE(messages.size(), 2u);
      EXPECT_EQ(messages[0], "XY-cut: peeling Y-band before column cut, above=5 below=40");
    }
    EXPECT_NE(std::find(messages.begin(), messages.end(),
                        "XY-cut: two-column-prose detected, gutter_x=196.0, left=20 right=20"),
              messages.end());
  }
}

}  // namespace
}  // namespace pdf_kolim
