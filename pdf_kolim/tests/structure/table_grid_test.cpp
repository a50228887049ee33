// Assembly of a grid of placed spans into a table: merges, header guess,
// cell text, span copies and boxes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "span_builders.h"
#include "structure/spatial_table_detector.h"
#include "structure/table_extractor.h"

namespace pdf_kolim {
namespace {

using testing::at;
using testing::make_span;

// The size goes in twice, as the last two values of the span, so a case that changes it changes
// both together. The weight is set afterwards because make_span gets no weight here.
TextSpan sized(std::string text, float x, float y, float width, float size, FontWeight weight = FontWeight::Normal) {
  TextSpan s = make_span({std::move(text), x, y, width, size, size});
  s.font_weight = weight;
  return s;
}

// All three positions get the same value, so the band has no extent of its own. The tests thus
// depend on centres and on the boxes of the spans.
SpanBand band_at(float centre) { return SpanBand{{}, centre, centre, centre}; }

// Column bands at the given centres, row bands 20 pt apart from y 100 down.
CellGrid grid_of(std::vector<float> column_centres, std::vector<std::vector<std::vector<std::uint64_t>>> cells) {
  // The nested lists of cells read as row, then column, then indexes into the span list that the
  // test passes beside the grid. For example {{0}, {}} puts span 0 in the first column and leaves
  // the second empty.
  CellGrid g;
  for (float c : column_centres) g.column_bands.push_back(band_at(c));
  // Row centres come out as 105, 85, 65 and so on, which is the middle of a 10 pt high span placed
  // at y 100, 80 or 60. This loop reads cells.size(), so it has to run before cells is moved from
  // below.
  for (std::size_t i = 0; i < cells.size(); ++i) g.row_bands.push_back(band_at(105.0F - 20.0F * static_cast<float>(i)));
  g.cell_span_indices = std::move(cells);
  return g;
}

TEST(TableGrid, CellTextJoinsSpansOfALineAndBreaksLines) {
  struct Case {
    std::vector<TextSpan> spans;
    std::string text;
  } cases[] = {
      // "12" and "34" 0.1 / 2 font sizes apart.
      {{sized("12", 0, 0, 10, 10), sized("34", 11, 0, 10, 10)}, "1234"},
      {{sized("12", 0, 0, 10, 10), sized("34", 30, 0, 10, 10)}, "12 34"},
      {{sized("12 ", 0, 0, 10, 10), sized("34", 30, 0, 10, 10)}, "12 34"},
      // Centres 2.0 / 2.01 apart.
      {{sized("a", 0, 0, 5, 10), sized("b", 40, -2.0F, 5, 10)}, "a b"},
      {{sized("a", 0, 0, 5, 10), sized("b", 40, -2.01F, 5, 10)}, "a\nb"},
      // CJK seams join without a space, Latin before CJK does not.
      {{sized("价", 0, 0, 10, 10), sized("＝", 80, 0, 10, 10)}, "价＝"},
      {{sized("价", 0, 0, 10, 10), sized("格", 80, 0, 10, 10)}, "价格"},
      {{sized("\u00d7", 0, 0, 10, 10), sized("格", 80, 0, 10, 10)}, "\u00d7格"},
      {{sized("a", 0, 0, 10, 10), sized("格", 80, 0, 10, 10)}, "a 格"},
      // Reading order: the upper line first, whatever the member order.
      {{sized("low", 0, 0, 10, 10), sized("high", 0, 20, 10, 10)}, "high\nlow"},
  };
  // The spans are 10 pt in size. A gap of 1 pt (10 to 11) joins without a space and a gap of 20 pt
  // adds one, unless the text already ends in a space. A vertical offset of exactly 2.0 still
  // counts as the same line.
  for (const Case& c : cases) {
    std::vector<std::uint64_t> members(c.spans.size());
    for (std::size_t i = 0; i < members.size(); ++i) members[i] = i;
    EXPECT_EQ(assemble_cell_text(members, c.spans), c.text) << c.text;
  }
  // A single span keeps its outer spaces, so joining does not trim. A cell without members gives
  // an empty string even though the span list is not empty.
  const std::vector<TextSpan> one = {sized(" 7 ", 0, 0, 10, 10)};
  EXPECT_EQ(assemble_cell_text(std::vector<std::uint64_t>{0}, one), " 7 ");
  EXPECT_EQ(assemble_cell_text({}, one), "");
}

TEST(TableGrid, MergedDecimalSplitsOnlyWhenDrawnWide) {
  struct Case {
    std::string text;
    float width;
    std::vector<float> widths;
    std::string out;
  } cases[] = {
      {"3.14", 40, {}, "3 14"}, {"3.14", 25, {}, "3.14"}, {"3.14", 25, {2, 2}, "3 14"},
      {"1.2.3", 400, {}, "1.2.3"}, {"1.5x", 400, {}, "1.5x"}, {".5", 400, {}, ".5"},
      {"3.14", 400, {1, 1, 1, 1}, "3 14"}, {"3.14", 20, {5, 5, 5, 5}, "3.14"},
  };
  // The text must be digits, one point, digits: "1.2.3", "1.5x" and ".5" stay whole even at width
  // 400. Character widths change the verdict: at width 25 the text stays whole without them, but
  // splits when they sum to 4. Widths summing to the drawn 20 keep it whole.
  for (const Case& c : cases) {
    TextSpan s = sized(c.text, 0, 0, c.width, 10);
    s.char_widths = c.widths;
    EXPECT_EQ(split_merged_decimal(s), c.out) << c.text << " " << c.width;
  }
  // With size 0 and no character widths there is no scale to judge the width by, so even 400 pt
  // must leave the text alone.
  TextSpan no_size = sized("3.14", 0, 0, 400, 0);
  EXPECT_EQ(split_merged_decimal(no_size), "3.14");
}

TEST(TableGrid, TextPastAnEmptyNeighboursCentreSpansItsColumn) {
  // Row 0: a long text at 0..130 over column centres 50, 120; row 1 full.
  const std::vector<TextSpan> spans = {at("long heading", 0, 100, 130), at("a", 0, 80), at("b", 100, 80),
                                       at("short", 0, 60, 60), at("c", 0, 40), at("d", 100, 40)};
  const CellGrid g = grid_of({50, 120}, {{{0}, {}}, {{1}, {2}}, {{3}, {}}, {{4}, {5}}});
  // The long text ends at 130, past the centre 120 of its empty neighbour, and takes that column
  // over. "short" ends at 60, past its own centre 50 but not past 120, so its empty neighbour
  // stays as a separate cell without a box.
  const ExtractedTable t = build_table_from_grid(g, spans);
  ASSERT_EQ(t.rows.size(), 4u);
  ASSERT_EQ(t.rows[0].cells.size(), 1u);
  EXPECT_EQ(t.rows[0].cells[0].colspan, 2u);
  EXPECT_EQ(t.rows[1].cells.size(), 2u);
  ASSERT_EQ(t.rows[2].cells.size(), 2u);  // ends short of the centre: no merge
  EXPECT_EQ(t.rows[2].cells[0].colspan, 1u);
  EXPECT_FALSE(t.rows[2].cells[1].bbox.has_value());
  // The column count follows the grid, not the number of emitted cells, since row 0 holds just one
  // cell here.
  EXPECT_EQ(t.col_count, 2u);
}

TEST(TableGrid, ASpanReachingBelowTheNextRowCentreSpansItsRow) {
  // A tall span 70..105 in row 0 over the empty cell of row 1 (centre 85).
  const std::vector<TextSpan> spans = {at("tall", 0, 70, 10, 35), at("x", 100, 100), at("y", 100, 80),
                                       at("z", 0, 60), at("w", 100, 60)};
  const CellGrid g = grid_of({10, 110}, {{{0}, {1}}, {{}, {2}}, {{3}, {4}}});
  const ExtractedTable t = build_table_from_grid(g, spans);
  EXPECT_EQ(t.rows[0].cells[0].rowspan, 2u);
  // The covered slot is not emitted, so "y" moves to index 0 although it sits in the second
  // column. An index into cells is therefore not a column number.
  ASSERT_EQ(t.rows[1].cells.size(), 1u);
  EXPECT_EQ(t.rows[1].cells[0].text, "y");
  EXPECT_EQ(t.rows[2].cells[0].rowspan, 1u);
}

TEST(TableGrid, HeaderByBoldnessOrSize) {
  struct Case {
    FontWeight first_weight;
    float first_size;
    int bold_rest;  // of five
    bool header;
  } cases[] = {
      {FontWeight::Bold, 10, 0, true},   {FontWeight::Bold, 10, 3, false},
      {FontWeight::Bold, 12, 3, true},   {FontWeight::Bold, 11, 3, false},
      {FontWeight::Normal, 10, 0, false},
  };
  // A bold first row counts as a header when none of the five others is bold, but not when three
  // are. In that case the size decides: 12 against 10 is enough, 11 against 10 is not.
  for (const Case& c : cases) {
    std::vector<TextSpan> spans = {sized("H", 0, 100, 10, c.first_size, c.first_weight)};
    std::vector<std::vector<std::vector<std::uint64_t>>> cells = {{{0}}};
    for (int i = 0; i < 5; ++i) {
      spans.push_back(sized("v", 0, 80.0F - 20.0F * i, 10, 10, i < c.bold_rest ? FontWeight::Bold : FontWeight::Normal));
      // Span 0 is the first row's text, so the span of body row i has index i + 1.
      cells.push_back({{static_cast<std::uint64_t>(i + 1)}});
    }
    const ExtractedTable t = build_table_from_grid(grid_of({5}, cells), spans);
    EXPECT_EQ(t.has_header, c.header) << c.first_size << " " << c.bold_rest;
    EXPECT_EQ(t.rows[0].is_header, c.header);
    EXPECT_FALSE(t.rows[1].is_header);
  }
  // One row: never a header.
  const std::vector<TextSpan> one = {sized("H", 0, 0, 10, 20, FontWeight::Bold)};
  // Bold at twice the usual size would be a strong hint, but there are no other rows to compare it
  // with.
  EXPECT_FALSE(build_table_from_grid(grid_of({5}, {{{0}}}), one).has_header);
}

TEST(TableGrid, GivenMapIsClampedAndCellsCarryCopiesMcidsAndBoxes) {
  std::vector<TextSpan> spans = {at("a", 0, 100), at("b", 20, 100), at("c", 40, 100, 10, 10)};
  spans[0].mcid = 7;
  spans[2].mcid = 9;
  const CellGrid g = grid_of({5, 25, 45}, {{{0}, {1}, {2}}});
  CellSpanMap map(1, std::vector<CellSpan>(3));
  map[0][1].colspan = 5;
  map[0][2].covered = true;
  map[0][0].rowspan = 9;
  // Column 1 has two columns left in a grid of three, so its colspan of 5 is cut to 2. The rowspan
  // of 9 is cut to 1 because the grid has one row.
  const ExtractedTable t = build_table_from_grid(g, spans, map);
  ASSERT_EQ(t.rows[0].cells.size(), 2u);
  EXPECT_EQ(t.rows[0].cells[1].colspan, 2u);
  EXPECT_EQ(t.rows[0].cells[0].rowspan, 1u);
  EXPECT_EQ(t.rows[0].cells[0].mcids, std::vector<std::uint32_t>{7});
  EXPECT_EQ(t.rows[0].cells[1].text, "b");  // the covered "c" appears nowhere
  ASSERT_TRUE(t.bbox.has_value());          // but the table box includes it
  // The box runs from "a" at x 0 to the right end of "c" at 40 + 10. Without the covered span it
  // could not reach 50.
  EXPECT_FLOAT_EQ(t.bbox->width, 50);
  EXPECT_EQ(t.rows[0].cells[0].spans.size(), 1u);
}

TEST(TableGrid, NoRowsAndNaNBoxes) {
  const ExtractedTable empty = build_table_from_grid(grid_of({1, 2, 3}, {}), {});
  EXPECT_TRUE(empty.rows.empty());
  EXPECT_FALSE(empty.bbox.has_value());
  EXPECT_EQ(empty.col_count, 3u);
  // The NaN x must not spread into the result, so x stays 0. The second box still counts
  // vertically: its range of 5 to 35 raises the height from 10 to 35.
  const Rect r = enclose(Rect{0, 0, 10, 10}, Rect{testing::kNaN, 5, 30, 30});
  EXPECT_FLOAT_EQ(r.x, 0);
  EXPECT_FLOAT_EQ(r.height, 35);
}

}  // namespace
}  // namespace pdf_kolim
