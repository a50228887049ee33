// The prose stages of the XY-cut order: the prose profile, two-column and
// narrow-gutter prose, and the single-block test.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "pipeline/reading_order/xycut/prose.h"
#include "pipeline/reading_order/xycut/single_block.h"
#include "platform/log.h"
#include "span_builders.h"

namespace pdf_kolim::xycut {
namespace {

using testing::text_span;
using testing::all_of;
using testing::make_span;

float line_y(int row) { return 700 - 14 * static_cast<float>(row); }

bool is_prose(const std::vector<TextSpan>& spans) {
  const XYCutPage page(spans);
  return prose_profile(page, all_of(spans));
}

// Lines of one span each: (width, visible characters).
std::vector<TextSpan> lines_of(std::initializer_list<std::pair<float, std::size_t>> lines) {
  std::vector<TextSpan> spans;
  int row = 0;
  for (const auto& [width, chars] : lines) spans.push_back(text_span(chars, 50, line_y(row++), width));
  return spans;
}

// Lines made of two half-lines: (left characters, right characters), the
// left half ending `gap` before the right half at x `right_x`.
std::vector<TextSpan> half_lines(int rows, std::size_t left_chars, std::size_t right_chars, float gap = 12,
                                 float right_x = 250) {
  std::vector<TextSpan> spans;
  for (int r = 0; r < rows; ++r) {
    spans.push_back(text_span(left_chars, 50, line_y(r), right_x - gap - 50));
    spans.push_back(text_span(right_chars, right_x, line_y(r), 200));
  }
  return spans;
}

TEST(XYCutProse, ProfileOfLines) {
  // Region 8 wide.
  std::vector<TextSpan> narrow;
  for (int r = 0; r < 6; ++r) narrow.push_back(text_span(3, 50, line_y(r), 8));
  EXPECT_FALSE(is_prose(narrow));
  // Six full-width lines of 60 characters are prose; five lines are too few.
  EXPECT_TRUE(is_prose(lines_of({{400, 60}, {400, 60}, {400, 60}, {400, 60}, {400, 60}, {400, 60}})));
  auto five = lines_of({{400, 60}, {400, 60}, {400, 60}, {400, 60}, {400, 60}});
  five.push_back(text_span(60, 50, line_y(4), 400));  // a second span on the fifth line
  EXPECT_FALSE(is_prose(five));
  // Three long and three short lines of 40 characters: no kind dominates.
  EXPECT_FALSE(is_prose(lines_of({{400, 40}, {100, 40}, {400, 40}, {100, 40}, {400, 40}, {100, 40}})));
  // Four long, two short: long lines dominate.
  EXPECT_TRUE(is_prose(lines_of({{400, 40}, {100, 40}, {400, 40}, {100, 40}, {400, 40}, {400, 40}})));
  // A line is long by its furthest right edge, which need not be that of
  // its last span by x: three lines whose first span reaches across, a
  // short one inside it, and three plain long lines are six long lines,
  // where reading the three by their last span would make three short and
  // no kind dominate. The same with the short one first and the second
  // reaching across.
  for (const bool last_reaches : {false, true}) {
    auto mixed = lines_of({{400, 40}, {400, 40}, {400, 40}, {400, 40}, {400, 40}, {400, 40}});
    for (int r = 0; r < 6; r += 2) {
      if (last_reaches) mixed[static_cast<std::size_t>(r)].bbox.width = 30;
      mixed.push_back(text_span(2, 100, line_y(r), last_reaches ? 350 : 30));
    }
    EXPECT_TRUE(is_prose(mixed)) << last_reaches;
  }
}

TEST(XYCutProse, ShortLinesNeedTheTwoColumnEvidence) {
  // Twelve lines of 9 + 10 characters split by a 12-unit gap mid-region.
  EXPECT_TRUE(is_prose(half_lines(12, 9, 10)));
  // Gaps spread over more than 20 units: no window holds 60 % of the lines.
  std::vector<TextSpan> spread;
  for (int r = 0; r < 12; ++r) {
    const float right_x = 220 + 6 * static_cast<float>(r);
    spread.push_back(text_span(9, 50, line_y(r), right_x - 12 - 50));
    spread.push_back(text_span(10, right_x, line_y(r), 450 - right_x));
  }
  EXPECT_FALSE(is_prose(spread));
  // The left halves carry 30 % of the characters.
  EXPECT_FALSE(is_prose(half_lines(12, 6, 14)));
  // Left halves at four indents, each used three times.
  auto indented = half_lines(12, 9, 10);
  for (int r = 0; r < 12; ++r) {
    TextSpan& left = indented[static_cast<std::size_t>(2 * r)];
    left.bbox.x += 35 * static_cast<float>(r % 4);
    left.bbox.width -= 35 * static_cast<float>(r % 4);
  }
  EXPECT_FALSE(is_prose(indented));
}

// Two columns of prose, starts x 72 and 320, 480 wide, `rows` lines each;
// optionally a heading of five words across both above a clear band.
std::vector<TextSpan> two_column_page(int rows, bool heading) {
  std::vector<TextSpan> spans;
  if (heading) {
    for (int w = 0; w < 5; ++w) spans.push_back(text_span(10, 72 + 97 * static_cast<float>(w), 760, 92, 18, 18));
  }
  for (int r = 0; r < rows; ++r) spans.push_back(text_span(40, 72, line_y(r), 200));
  for (int r = 0; r < rows; ++r) spans.push_back(text_span(45, 320, line_y(r), 232));
  return spans;
}

TEST(XYCutTwoColumnProse, CutsBetweenTheTwoLineStarts) {
  const auto spans = two_column_page(20, false);
  XYCutPage page(spans);
  ASSERT_TRUE(prose_profile(page, all_of(spans)));
  platform::log::CaptureSink sink(platform::log::Level::Debug);
  const auto split = detect_two_column_prose(XYCutParameters{}, page, all_of(spans), true);
  ASSERT_TRUE(split);
  EXPECT_EQ(split->kind, ProseSplit::Kind::Columns);
  EXPECT_EQ(split->parts.first.size(), 20u);
  EXPECT_EQ(split->parts.second.size(), 20u);
  EXPECT_EQ(sink.messages(),
            std::vector<std::string>{"XY-cut: two-column-prose detected, gutter_x=196.0, left=20 right=20"});
  // Not prose: no decision whatever the layout.
  EXPECT_FALSE(detect_two_column_prose(XYCutParameters{}, page, all_of(spans), false));
}

// Half the lines must show a column start: full-width lines below the
// columns, read first, leave the region cut while they are at most as
// many as the column lines.
TEST(XYCutTwoColumnProse, HalfTheLinesMustShowAStart) {
  const struct {
    int full_lines;
    bool cut;
  } cases[] = {{0, true}, {19, true}, {20, true}, {21, false}};
  for (const auto& c : cases) {
    auto spans = two_column_page(20, false);
    for (int r = 0; r < c.full_lines; ++r) spans.push_back(text_span(90, 72, line_y(20 + r), 480));
    XYCutPage page(spans);
    const auto split = detect_two_column_prose(XYCutParameters{}, page, all_of(spans), true);
    ASSERT_EQ(split.has_value(), c.cut) << c.full_lines;
    if (split) {
      EXPECT_EQ(split->kind, ProseSplit::Kind::Columns) << c.full_lines;
    }
  }
}

TEST(XYCutTwoColumnProse, PeelsAFullWidthBandFirst) {
  const auto spans = two_column_page(20, true);
  XYCutPage page(spans);
  platform::log::CaptureSink sink(platform::log::Level::Debug);
  const auto split = detect_two_column_prose(XYCutParameters{}, page, all_of(spans), true);
  ASSERT_TRUE(split);
  EXPECT_EQ(split->kind, ProseSplit::Kind::Peel);
  EXPECT_EQ(std::vector<std::size_t>(split->parts.first.begin(), split->parts.first.end()),
            (std::vector<std::size_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(sink.messages(), std::vector<std::string>{"XY-cut: peeling Y-band before column cut, above=5 below=40"});
}

TEST(XYCutTwoColumnProse, NoDecisionForNarrowRegionsOrCloseStarts) {
  // 199 wide.
  std::vector<TextSpan> narrow;
  for (int r = 0; r < 10; ++r) {
    narrow.push_back(text_span(30, 0, line_y(r), 80));
    narrow.push_back(text_span(30, 120, line_y(r), 79));
  }
  XYCutPage narrow_page(narrow);
  EXPECT_FALSE(detect_two_column_prose(XYCutParameters{}, narrow_page, all_of(narrow), true));
  // Starts 100 apart in a 400-wide region (less than 0.3 x W).
  std::vector<TextSpan> close;
  for (int r = 0; r < 10; ++r) {
    close.push_back(text_span(30, 0, line_y(r), 80));
    close.push_back(text_span(30, 100, line_y(r), 300));
  }
  XYCutPage close_page(close);
  EXPECT_FALSE(detect_two_column_prose(XYCutParameters{}, close_page, all_of(close), true));
  // Three clusters of starts (a third column of lines).
  std::vector<TextSpan> three;
  for (int r = 0; r < 15; ++r) three.push_back(text_span(30, 150 * static_cast<float>(r % 3), line_y(r), 100));
  XYCutPage three_page(three);
  EXPECT_FALSE(detect_two_column_prose(XYCutParameters{}, three_page, all_of(three), true));
}

// 30 lines whose gaps lie within +-5 of `at` in a region 500 wide.
std::vector<TextSpan> shared_gap(float at) {
  std::vector<TextSpan> spans;
  for (int r = 0; r < 30; ++r) {
    const float mid = at - 5 + static_cast<float>(r % 11);
    spans.push_back(text_span(20, 0, line_y(r), mid - 8));
    spans.push_back(text_span(20, mid + 8, line_y(r), 500 - mid - 8));
  }
  return spans;
}

TEST(XYCutNarrowGutterProse, CutsAtTheMeanOfTheSharedGaps) {
  const auto spans = shared_gap(250);
  XYCutPage page(spans);
  platform::log::CaptureSink sink(platform::log::Level::Debug);
  const auto split = detect_narrow_gutter_prose(page, all_of(spans), true);
  ASSERT_TRUE(split);
  std::vector<float> mids;
  for (std::size_t k = 0; k < spans.size(); k += 2) mids.push_back((spans[k].bbox.x + spans[k].bbox.width + spans[k + 1].bbox.x) * 0.5f);
  std::sort(mids.begin(), mids.end());
  float sum = 0;
  for (float m : mids) sum += m;
  const float mean = sum / 30.0f;
  for (const std::size_t i : split->parts.first) EXPECT_LT(spans[i].bbox.x, mean);
  EXPECT_EQ(split->parts.first.size(), 30u);
  ASSERT_EQ(sink.messages().size(), 1u);
  EXPECT_EQ(sink.messages()[0], fmt::format("XY-cut: narrow-gutter prose detected, gutter_x={:.1f}, left=30 right=30", mean));

  // The same gaps at x 90, 0.18 of the width from the left: no decision.
  const auto left = shared_gap(90);
  XYCutPage left_page(left);
  EXPECT_FALSE(detect_narrow_gutter_prose(left_page, all_of(left), true));
  // Fewer than 12 lines with a gap.
  std::vector<TextSpan> few(spans.begin(), spans.begin() + 22);
  for (int r = 11; r < 30; ++r) few.push_back(text_span(60, 0, line_y(r), 500));
  XYCutPage few_page(few);
  EXPECT_FALSE(detect_narrow_gutter_prose(few_page, all_of(few), true));
}

// Two columns whose left halves carry `left_chars` of each line's
// characters next to 12 on the right: at 2 the region is no prose.
std::vector<TextSpan> two_columns_of(std::size_t left_chars) {
  std::vector<TextSpan> spans;
  for (int r = 0; r < 20; ++r) spans.push_back(text_span(left_chars, 72, line_y(r), 200));
  for (int r = 0; r < 20; ++r) spans.push_back(text_span(12, 320, line_y(r), 232));
  return spans;
}

// 30 lines split at x 250 +- 5, `left_chars` left of each gap and 12 right.
std::vector<TextSpan> narrow_gutter_of(std::size_t left_chars) {
  auto spans = shared_gap(250);
  for (std::size_t k = 0; k < spans.size(); k += 2) {
    spans[k].text.assign(left_chars, 'l');
    spans[k + 1].text.assign(12, 'r');
  }
  return spans;
}

// The stages given the region's prose test to take when they need it cut
// exactly the regions that they cut given its answer: a region laid out as
// columns is still refused when it is no prose.
TEST(XYCutProse, StagesTakeTheProseTestWhereItDecides) {
  const struct {
    const char* name;
    std::vector<TextSpan> spans;
    bool two_columns;
    bool narrow_gutter;
  } cases[] = {
      {"two columns of prose", two_columns_of(10), true, true},
      {"two columns, no prose", two_columns_of(2), false, false},
      {"narrow gutter of prose", narrow_gutter_of(10), true, true},
      {"narrow gutter, no prose", narrow_gutter_of(2), false, false},
      {"one column", lines_of({{400, 60}, {400, 60}, {400, 60}, {400, 60}, {400, 60}, {400, 60}}), false, false},
  };
  for (const auto& c : cases) {
    XYCutPage page(c.spans);
    const auto region = all_of(c.spans);
    const LineMap lines(page, region);
    const bool prose = wide_enough_for_columns(lines) && prose_profile(page, lines);
    ProseTest asked(page, lines);
    const auto two = detect_two_column_prose(XYCutParameters{}, page, region, lines, asked);
    EXPECT_EQ(two.has_value(), c.two_columns) << c.name;
    EXPECT_EQ(two.has_value(), detect_two_column_prose(XYCutParameters{}, page, region, lines, prose).has_value())
        << c.name;
    // The test taken for the first stage serves the second as it stands.
    const auto narrow = detect_narrow_gutter_prose(page, region, lines, asked);
    EXPECT_EQ(narrow.has_value(), c.narrow_gutter) << c.name;
    EXPECT_EQ(narrow.has_value(), detect_narrow_gutter_prose(page, region, lines, prose).has_value()) << c.name;
  }
}

bool single(const std::vector<TextSpan>& spans) {
  const XYCutPage page(spans);
  return is_single_block(XYCutParameters{}, page, all_of(spans));
}

// The same on a line map whose in-line gaps a prose stage measured first,
// which the test may read instead of the lines.
bool single_after_gaps(const std::vector<TextSpan>& spans) {
  const XYCutPage page(spans);
  const auto region = all_of(spans);
  const LineMap lines(page, region);
  if (lines.size() > 0) lines.widest_gap(page, 0);
  return is_single_block(XYCutParameters{}, page, lines);
}

// Ten lines starting at x 0: `dense` of them full-width and covered by
// their text, the others short.
std::vector<TextSpan> aligned_lines(int dense) {
  std::vector<TextSpan> spans;
  for (int r = 0; r < 10; ++r)
    spans.push_back(r < dense ? text_span(80, 0, line_y(r), 400) : text_span(20, 0, line_y(r), 100));
  return spans;
}

TEST(XYCutSingleBlock, KeepsNarrowRaggedAndDenseRegionsWhole) {
  // Three spans stacked in a column 8 wide: kept.
  EXPECT_TRUE(single({text_span(2, 0, 700, 8), text_span(2, 0, 686, 8), text_span(2, 0, 672, 8)}));
  // All spans on two lines: offered.
  EXPECT_FALSE(single({text_span(2, 0, 700, 80), text_span(2, 100, 700, 80), text_span(2, 0, 686, 80)}));
  // Six lines at six indents more than 10 apart: ragged and short, kept;
  // a seventh line makes it long enough to go on (and, sparse, offered).
  std::vector<TextSpan> ragged;
  for (int r = 0; r < 6; ++r) ragged.push_back(text_span(20, 20 * static_cast<float>(r), line_y(r), 300));
  EXPECT_TRUE(single(ragged));
  ragged.push_back(text_span(20, 120, line_y(6), 300));
  EXPECT_FALSE(single(ragged));
  // Ten aligned lines with 4 dense ones: offered; with 5: kept. A dense
  // line reaches as far as its widest span, whichever comes last by x: a
  // short span inside it changes neither, nor does one of NaN x, which
  // covers nothing (1: inner spans, 2: NaN ones).
  for (const int extra : {0, 1, 2}) {
    for (const int dense : {4, 5}) {
      std::vector<TextSpan> spans = aligned_lines(dense);
      if (extra != 0)
        for (int r = 0; r < dense; ++r) spans.push_back(text_span(2, extra == 1 ? 50 : testing::kNaN, line_y(r), 20));
      EXPECT_EQ(single(spans), dense == 5) << extra << " " << dense;
    }
  }
}

// A short passage of six sparse lines is kept when ragged: when fewer than
// half its lines start within 10 of one start. Half the lines at one x is
// not ragged, whether they share the x exactly or only nearly, nor are
// more than half at one x; -0 and +0 are one start.
TEST(XYCutSingleBlock, RaggedStartsAreFewerThanHalfAtOneEdge) {
  const struct {
    std::vector<float> starts;
    bool ragged;
  } cases[] = {
      {{0, 40, 80, 120, 160, 200}, true},    {{0, 0, 40, 80, 120, 160}, true},
      {{0, 5, 40, 80, 120, 160}, true},      {{0, 0, 0, 40, 80, 120}, false},
      {{40, 0, 80, 0, 120, 0}, false},       {{0, 4, 8, 40, 80, 120}, false},
      {{0, 0, 0, 0, 80, 120}, false},        {{-0.0f, 0, 0, 40, 80, 120}, false},
      {{0, 10, 20, 40, 80, 120}, false},     {{0, 10.5f, 21, 40, 80, 120}, true},
      {{120, 80, 40, 0, 0, 0}, false},       {{testing::kNaN, 0, 0, 0, 80, 120}, false},
  };
  for (const auto& c : cases) {
    std::vector<TextSpan> spans;
    for (std::size_t r = 0; r < c.starts.size(); ++r)
      spans.push_back(text_span(20, c.starts[r], line_y(static_cast<int>(r)), 300));
    EXPECT_EQ(single(spans), c.ragged) << c.starts[0] << " " << c.starts[1] << " " << c.starts[2];
  }
}

TEST(XYCutSingleBlock, ASharedInternalGapOffersTheRegion) {
  // Ten aligned, dense lines with a gap of 20 near x 300 on every line.
  std::vector<TextSpan> spans;
  for (int r = 0; r < 10; ++r) {
    spans.push_back(text_span(65, 0, line_y(r), 290));
    spans.push_back(text_span(40, 310, line_y(r), 180));
  }
  EXPECT_FALSE(single(spans));
  // The gap shared by the upper five lines offers the region too, though
  // the lower five, dense and read first, already make half the lines dense.
  std::vector<TextSpan> above_dense = aligned_lines(10);
  for (int r = 0; r < 5; ++r) {
    above_dense[static_cast<std::size_t>(r)] = text_span(65, 0, line_y(r), 290);
    above_dense.push_back(text_span(40, 310, line_y(r), 180));
  }
  EXPECT_FALSE(single(above_dense));
  // Overlapping boxes measure from the estimated text end: a box drawn
  // past its neighbour's start still shows the gap after its text.
  std::vector<TextSpan> overlapping = spans;
  for (std::size_t k = 0; k < overlapping.size(); k += 2) overlapping[k].bbox.width = 320;
  EXPECT_FALSE(single(overlapping));
  // The same whether or not the lines' gaps were measured first: the gap
  // of 20, the gap shown only past an overlap (on every line, or on one
  // line, the others' gaps too narrow), and dense lines with gaps of 5.
  std::vector<TextSpan> one_overlap = overlapping;
  for (std::size_t k = 2; k < one_overlap.size(); k += 2) one_overlap[k + 1].bbox.x = 295;
  std::vector<TextSpan> close;
  for (int r = 0; r < 10; ++r) {
    close.push_back(text_span(65, 0, line_y(r), 290));
    close.push_back(text_span(40, 295, line_y(r), 180));
  }
  const struct {
    const std::vector<TextSpan>* spans;
    bool kept;
  } cases[] = {{&spans, false}, {&overlapping, false}, {&one_overlap, true}, {&close, true}};
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    EXPECT_EQ(single(*cases[k].spans), cases[k].kept) << k;
    EXPECT_EQ(single_after_gaps(*cases[k].spans), cases[k].kept) << k;
  }
}

}  // namespace
}  // namespace pdf_kolim::xycut
