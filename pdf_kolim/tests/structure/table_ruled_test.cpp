// Drawn tables from rules: rulings, crossings and lattices, grid filling
// with cell clean-up, and the merging and splitting of ruled tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "structure/ruled_grid_fill.h"
#include "structure/ruled_table_merge.h"
#include "structure/ruled_tables.h"
#include "structure/rulings.h"
#include "table_paths_util.h"
#include "table_test_util.h"

namespace pdf_kolim {
namespace {

using testing::box_path;
using testing::centred;
using testing::hline;
using testing::lattice;
using testing::texts_of;
using testing::vline;
using testing::words_in;

using Rows = std::vector<std::vector<std::string>>;

// The vertical rulings go through the horizontal routine as well. A ruling is just a position with
// a start and an end along its length, so the same joining works for either axis.
PageRulings normalized(const std::vector<ExtractedPath>& paths) {
  PageRulings r = collect_rulings(paths);
  normalize_horizontal_rulings(r.horizontal);
  normalize_horizontal_rulings(r.vertical);
  return r;
}

TEST(TableRulings, PathsBecomeRulings) {
  struct Case {
    const char* name;
    std::vector<ExtractedPath> paths;
    std::size_t horizontal, vertical;
    float first_position;
  } cases[] = {
      {"filled strip 1.5 pt high", {box_path(10, 100, 100, 1.5F)}, 1, 0, 100.75F},
      {"filled box 10 pt high", {box_path(10, 100, 100, 10)}, 2, 2, 100},
      {"filled 2.5 x 100", {box_path(10, 100, 100, 2.5F)}, 1, 0, 100},
      {"diagonal", {testing::line_path(0, 0, 100, 100)}, 0, 0, 0},
      {"stroked line 3 pt wide", {testing::line_path(0, 50, 100, 50, 3)}, 1, 0, 50},
  };
  // A strip 1.5 pt high becomes one ruling at its centre, 100 + 0.75. At 2.5 pt the expected
  // position is the lower edge 100, not the centre 101.25, and the short sides leave no vertical
  // ruling. At 10 pt all four edges survive.
  for (const Case& c : cases) {
    const PageRulings r = normalized(c.paths);
    EXPECT_EQ(r.horizontal.size(), c.horizontal) << c.name;
    EXPECT_EQ(r.vertical.size(), c.vertical) << c.name;
    // The diagonal case yields no horizontal ruling, so element 0 may be read only after this
    // check.
    if (!r.horizontal.empty()) {
      EXPECT_FLOAT_EQ(r.horizontal[0].position, c.first_position) << c.name;
    }
  }
  // The filled box keeps its four raw edges before normalising.
  EXPECT_EQ(collect_rulings(std::vector{box_path(10, 100, 100, 10)}).horizontal.size(), 2u);
}

TEST(TableRulings, DashesJoinIntoOneRulingOnlyOverFiftyPoints) {
  auto dashes = [](int n) {
    std::vector<Ruling> out;
    // Dashes are 3 pt long with 4 pt between them. Ten of them reach from 0 to 63 + 3 = 66, while
    // five end at 28 + 3 = 31, which is too short to be kept even after joining.
    for (int k = 0; k < n; ++k) out.push_back({200, 7.0F * k, 7.0F * k + 3});
    return out;
  };
  std::vector<Ruling> ten = dashes(10);  // 66 pt
  normalize_horizontal_rulings(ten);
  ASSERT_EQ(ten.size(), 1u);
  EXPECT_FLOAT_EQ(ten[0].end - ten[0].start, 66);
  std::vector<Ruling> five = dashes(5);  // 31 pt
  normalize_horizontal_rulings(five);
  EXPECT_TRUE(five.empty());
  // These two differ by 2.5 pt in position and overlap from 50 to 80, so they become one ruling
  // that runs to the farther end.
  std::vector<Ruling> close{{100, 0, 80}, {102.5F, 50, 150}};
  normalize_horizontal_rulings(close);
  ASSERT_EQ(close.size(), 1u);
  EXPECT_FLOAT_EQ(close[0].end, 150);
  // Sorted, the values are 0, 3, 3.1 and 6. Each is compared with the last value kept: 3 is
  // dropped as within 3 of 0, 3.1 is kept, and 6 is dropped as 2.9 from 3.1. Comparing with the
  // previous value instead would leave just 0.
  EXPECT_EQ(merge_close_values({6, 0, 3, 3.1F}), (std::vector<float>{0, 3.1F}));
}

TEST(TableRuled, CrossingsAndLattices) {
  // One rectangle: one cell, one column: no grid.
  PageRulings frame = normalized({box_path(0, 0, 100, 50, true)});
  auto grids = ruled_grids(frame.horizontal, frame.vertical, {});
  // The result is an optional, and finding no grid is not the same as having no result: here it
  // must hold a value that is an empty list.
  ASSERT_TRUE(grids);
  EXPECT_TRUE(grids->empty());
  // Four and four lines of a 3 x 3 grid.
  const std::vector<float> xs{0, 100, 200, 300}, ys{0, 20, 40, 60};
  PageRulings grid3 = normalized(lattice(xs, ys));
  // Four rules each way cross at 4 x 4 = 16 points, which bound 3 x 3 = 9 cells.
  EXPECT_EQ(ruling_crossings(grid3.horizontal, grid3.vertical)->size(), 16u);
  grids = ruled_grids(grid3.horizontal, grid3.vertical, {});
  ASSERT_EQ(grids->size(), 1u);
  EXPECT_EQ((*grids)[0].cells.size(), 9u);
  EXPECT_EQ((*grids)[0].col_count, 3u);
  EXPECT_EQ((*grids)[0].row_edges.size(), 4u);
  // Near duplicates: 2.9 pt apart count once, 3.1 pt twice.
  const std::vector<Ruling> h{{0, 0, 100}};
  EXPECT_EQ(ruling_crossings(h, std::vector<Ruling>{{50, -10, 10}, {52.9F, -10, 10}})->size(), 1u);
  EXPECT_EQ(ruling_crossings(h, std::vector<Ruling>{{50, -10, 10}, {53.1F, -10, 10}})->size(), 2u);
  // Sixteen columns exceed max_columns 15.
  std::vector<float> wide;
  // The loop includes 16, so it lays 17 lines, which enclose 16 columns.
  for (int k = 0; k <= 16; ++k) wide.push_back(20.0F * k);
  PageRulings sixteen = normalized(lattice(wide, ys));
  EXPECT_TRUE(ruled_grids(sixteen.horizontal, sixteen.vertical, {})->empty());
}

TEST(TableRuled, RulesShortOfTheCornersFallBackToTheRulingLattice) {
  // Rules 5 pt short of each corner of a 100 x 60 frame.
  std::vector<ExtractedPath> paths{hline(0, 5, 95), hline(60, 5, 95), vline(0, 5, 55), vline(100, 5, 55)};
  PageRulings r = normalized(paths);
  EXPECT_TRUE(ruling_crossings(r.horizontal, r.vertical)->empty());
  // The fallback lattice of the bare frame has a single column, and that is not accepted as a
  // grid. The rule added at x 50 makes two columns, and the same frame then passes, although its
  // rules still do not meet at the corners.
  EXPECT_TRUE(ruled_grids(r.horizontal, r.vertical, {})->empty());
  paths.push_back(vline(50, 5, 55));
  r = normalized(paths);
  auto grids = ruled_grids(r.horizontal, r.vertical, {});
  ASSERT_EQ(grids->size(), 1u);
  EXPECT_EQ((*grids)[0].col_count, 2u);
  // Far apart rules give nothing.
  r = normalized({hline(0, 0, 100), hline(50, 0, 100), vline(200, 0, 50), vline(300, 0, 50)});
  // The horizontal rules end at x 100 and the nearest vertical one stands at 200. The fallback
  // tolerates small gaps such as the 5 pt above, not one of 100 pt.
  EXPECT_TRUE(ruled_grids(r.horizontal, r.vertical, {})->empty());
}

// The grouping rule as written: cells ordered by bottom edge, each compared
// with the following ones until one starts more than 3 pt above its top.
std::vector<std::vector<std::size_t>> literal_groups(const std::vector<CellRect>& cells) {
  // A slow reference for touching_cell_groups, built as a union-find over cell indexes. Every cell
  // starts as its own root, and cells that touch are joined in pairs, so a group also holds cells
  // linked through others.
  const std::size_t n = cells.size();
  std::vector<std::size_t> parent(n), order(n);
  std::iota(parent.begin(), parent.end(), 0);
  std::iota(order.begin(), order.end(), 0);
  // Each step points the node at its grandparent on the way up, which keeps the chains short for
  // later lookups.
  auto root = [&](std::size_t i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  };
  auto near = [](float a, float b) { return std::fabs(a - b) <= 3.0F; };
  // The early stop in the scan below relies on this order: once one cell starts too far above the
  // current top, so do all that follow.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return cells[a].y0 < cells[b].y0; });
  for (std::size_t k = 0; k < n; ++k) {
    const CellRect& a = cells[order[k]];
    for (std::size_t m = k + 1; m < n && !(cells[order[m]].y0 > a.y1 + 3.0F); ++m) {
      const CellRect& b = cells[order[m]];
      // Neighbours must share a whole side within 3 pt. Cells side by side need matching bottoms
      // and tops, and stacked ones need matching left and right edges. A small cell against part
      // of a taller one is therefore not joined by this test.
      const bool side = (near(a.x1, b.x0) || near(a.x0, b.x1)) && near(a.y0, b.y0) && near(a.y1, b.y1);
      const bool stacked = (near(a.y1, b.y0) || near(a.y0, b.y1)) && near(a.x0, b.x0) && near(a.x1, b.x1);
      if (side || stacked) {
        const std::size_t ra = root(order[k]), rb = root(order[m]);
        if (ra != rb) parent[ra] = rb;
      }
    }
  }
  std::vector<std::vector<std::size_t>> groups;
  // The value n marks a root that has no group yet. Groups are numbered by their lowest cell index
  // and list members in ascending order, so the output does not depend on which cell became the
  // root. The exact comparison in the next test needs this.
  std::vector<std::size_t> slot(n, n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t r = root(i);
    if (slot[r] == n) slot[r] = groups.size(), groups.emplace_back();
    groups[slot[r]].push_back(i);
  }
  return groups;
}

TEST(TableRuled, CellGroupingByLookupEqualsTheLiteralScan) {
  // The seed is fixed, so the 300 pages are the same on each run and a failing page number can be
  // reproduced.
  std::mt19937 rng(42);
  for (int page = 0; page < 300; ++page) {
    // Random lattices: edges more than 3 pt apart, some cells left out,
    // some spanning two slots.
    std::vector<float> xs{0}, ys{0};
    const int nx = 2 + static_cast<int>(rng() % 8), ny = 2 + static_cast<int>(rng() % 8);
    // Steps are at least 3.5 pt, above the 3 pt tolerance, so two different lattice lines are
    // never taken for the same one.
    for (int k = 0; k < nx; ++k) xs.push_back(xs.back() + 3.5F + static_cast<float>(rng() % 40));
    for (int k = 0; k < ny; ++k) ys.push_back(ys.back() + 3.5F + static_cast<float>(rng() % 40));
    std::vector<CellRect> cells;
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) {
        // Of the six outcomes, 0 leaves the cell out, 1 makes it two columns wide, 2 makes it two
        // rows tall and the rest give a plain cell.
        const unsigned pick = rng() % 6;
        if (pick == 0) continue;
        // xs holds nx + 1 edges, so i + 2 may equal nx. In the last column a wide cell does not
        // fit and falls back to a plain one. The slot a spanning cell covers can still get its own
        // cell, so rectangles may overlap.
        const int i2 = (pick == 1 && i + 2 <= nx) ? i + 2 : i + 1;
        const int j2 = (pick == 2 && j + 2 <= ny) ? j + 2 : j + 1;
        cells.push_back({xs[i], ys[j], xs[i2], ys[j2]});
      }
    ASSERT_EQ(touching_cell_groups(cells), literal_groups(cells)) << page;
  }
}

TEST(TableRuled, GridFillingMakesTablesOfFilledBlocks) {
  const std::vector<float> xs{0, 100, 200, 300}, ys{0, 20, 40, 60};
  const auto paths = lattice(xs, ys);
  std::vector<TextSpan> words = words_in(xs, ys);
  auto tables = detect_ruled_tables(words, paths, {});
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(texts_of(tables[0]), (Rows{{"r0c0", "r0c1", "r0c2"}, {"r1c0", "r1c1", "r1c2"}, {"r2c0", "r2c1", "r2c2"}}));
  EXPECT_FALSE(tables[0].has_header);
  ASSERT_TRUE(tables[0].bbox);
  EXPECT_EQ(*tables[0].bbox, (Rect{0, 0, 300, 60}));
  // Middle row empty: two blocks of three filled cells, both below 4.
  std::vector<TextSpan> sparse;
  for (const TextSpan& s : words)
    if (s.text[1] != '1') sparse.push_back(s);
  // Each remaining block has just three filled cells, one short of the default minimum, so the
  // page yields no table even though six cells are filled in all.
  EXPECT_TRUE(detect_ruled_tables(sparse, paths, {}).empty());
}

TEST(TableRuled, RowsSplitPerTextLine) {
  const std::vector<float> xs{0, 100, 200}, ys{0, 40, 80};
  const auto paths = lattice(xs, ys);
  for (float apart : {12.0F, 2.0F}) {
    std::vector<TextSpan> spans{centred("a", 50, 70), centred("b", 150, 70), centred("c", 50, 50),
                                centred("d", 150, 50), centred("e", 50, 20), centred("f", 150, 20)};
    spans[2] = centred("c", 50, 70 - apart);  // second line of the first cell
    // Removes "d", so the second text line exists only in the left cell. When the drawn row is
    // split, the right cell of the new row must come out empty.
    spans.erase(spans.begin() + 3);
    auto tables = detect_ruled_tables(spans, paths, {});
    ASSERT_EQ(tables.size(), 1u) << apart;
    if (apart == 12.0F) {
      EXPECT_EQ(texts_of(tables[0]), (Rows{{"a", "b"}, {"c", ""}, {"e", "f"}}));
      // The empty cell keeps the box of the whole drawn slot, y 40 to 80, and not half of it.
      EXPECT_EQ(*tables[0].rows[1].cells[1].bbox, (Rect{100, 40, 100, 40}));  // the slot box
    } else {
      EXPECT_EQ(texts_of(tables[0]), (Rows{{"ac", "b"}, {"e", "f"}}));  // one line: not split
    }
  }
}

TEST(TableRuled, CellCleanUp) {
  using testing::table_of;
  struct Case {
    Rows rows;
    Rows expected;
  } cases[] = {
      {{{"3", ""}}, {}},
      {{{"3", "Total"}}, {{"3", "Total"}}},
      {{{"0", ""}}, {{"0", ""}}},
      {{{"1 $20.00", "7"}}, {{"$20.00", ""}}},
      {{{"1 Total", "2 2019", "1 Smith-Jones", "12 Apples"}}, {{"1 Total", "2019", "Smith-Jones", "12 Apples"}}},
      {{{"----", "—", "__", "-"}}, {{"", "—", "", ""}}},
  };
  for (const Case& c : cases) {
    ExtractedTable t = table_of(c.rows, c.rows[0].size());
    // This step looks for rows whose only text is a digit, so it runs while that digit is still in
    // place. The later steps empty the lone "7" of another case, and running them first could hide
    // such a row. A lone "0" does not count as a marker.
    drop_digit_marker_rows(t.rows);
    strip_list_markers(t.rows);
    blank_placeholder_cells(t.rows);
    // The markers go from "2 2019" and "1 Smith-Jones", but "1 Total" and the two-digit "12
    // Apples" keep theirs. Runs of hyphens or underscores are blanked, a single hyphen too, while
    // the long dash stays as content.
    EXPECT_EQ(texts_of(t), c.expected) << c.rows[0][0];
  }
}

TEST(TableRuled, SpansNearTheOuterEdgeAndInSpanningCells) {
  const std::vector<float> xs{0, 100, 200}, ys{0, 20, 40, 60};
  const auto paths = lattice(xs, ys);
  for (float left : {2.5F, 3.5F}) {
    std::vector<TextSpan> spans = words_in(xs, ys);
    // The word is centred outside the left border, in the middle row. At 2.5 pt it still belongs
    // to the first cell and reads before "r1c0"; at 3.5 pt it is left out.
    TextSpan edge = centred("edge", -left, 30);
    spans.push_back(edge);
    auto tables = detect_ruled_tables(spans, paths, {});
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(tables[0].rows[1].cells[0].text, left == 2.5F ? "edge r1c0" : "r1c0") << left;
  }
  // The first column's cell spans the two lower rows: its inner rule
  // starts at the first column rule. A label centred in its upper slot
  // stays in the table.
  std::vector<ExtractedPath> spanning{hline(0, 0, 200), hline(20, 100, 200), hline(40, 0, 200), hline(60, 0, 200),
                                      vline(0, 0, 60),  vline(100, 0, 60),   vline(200, 0, 60)};
  std::vector<TextSpan> spans{centred("h0", 50, 50), centred("h1", 150, 50), centred("Label", 50, 30),
                              centred("x", 150, 30), centred("y", 150, 10)};
  auto tables = detect_ruled_tables(spans, spanning, {});
  ASSERT_EQ(tables.size(), 1u);
  bool found = false;
  for (const TableRow& row : tables[0].rows)
    for (const TableCell& cell : row.cells) found = found || cell.text == "Label";
  // The check looks through every row because it requires the label to survive, not to land in a
  // certain row.
  EXPECT_TRUE(found);
}

// Lays the cells out from the top down in coordinates where y grows upwards, so row r has its
// lower edge at top - row_height * (r + 1). The column width comes from the first row, which must
// exist and be as long as the others.
ExtractedTable boxed(const Rows& rows, float x, float top, float width, float row_height) {
  ExtractedTable t = testing::table_of(rows, rows[0].size());
  const float cw = width / static_cast<float>(rows[0].size());
  for (std::size_t r = 0; r < t.rows.size(); ++r)
    for (std::size_t c = 0; c < t.rows[r].cells.size(); ++c)
      t.rows[r].cells[c].bbox =
          Rect{x + cw * static_cast<float>(c), top - row_height * static_cast<float>(r + 1), cw, row_height};
  t.bbox = Rect{x, top - row_height * static_cast<float>(rows.size()), width, row_height * static_cast<float>(rows.size())};
  return t;
}

TEST(TableRuled, MergingJoinsTablesStackedCloselyInOneColumn) {
  const Rows three{{"a", "b", "c"}, {"d", "e", "f"}};
  const Rows five{{"1", "2", "3", "4", "5"}};
  const Rows six{{"1", "2", "3", "4", "5", "6"}};
  // 10 pt apart, 3 and 5 columns: merged, higher rows first, widened.
  auto merged = merge_ruled_tables({boxed(five, 0, 100, 300, 20), boxed(three, 0, 150, 300, 20)});
  ASSERT_EQ(merged.size(), 1u);
  EXPECT_EQ(merged[0].col_count, 5u);
  EXPECT_EQ(texts_of(merged[0]), (Rows{{"a", "b", "c", "", ""}, {"d", "e", "f", "", ""}, {"1", "2", "3", "4", "5"}}));
  EXPECT_FALSE(merged[0].rows[0].cells[4].bbox);
  // Three columns against six differ by 3, and that keeps the tables apart, while the difference
  // of 2 above did not.
  EXPECT_EQ(merge_ruled_tables({boxed(six, 0, 100, 300, 20), boxed(three, 0, 150, 300, 20)}).size(), 2u);
  // The same two tables with 25 pt between them, from y 100 to 125, are too far apart to merge.
  EXPECT_EQ(merge_ruled_tables({boxed(three, 0, 100, 300, 20), boxed(three, 0, 165, 300, 20)}).size(), 2u);
  // Left and right halves of a page, 10 pt apart vertically: two tables.
  EXPECT_EQ(merge_ruled_tables({boxed(three, 300, 100, 250, 20), boxed(three, 40, 150, 250, 20)}).size(), 2u);
}

TEST(TableRuled, SplittingAtFullWidthRulesNoColumnRuleCrosses) {
  const Rows rows{{"a", "b", "c"}, {"", "", "d"}, {"e", "f", "g"}, {"h", "i", "j"}, {"k", "l", "m"},
                  {"n", "o", "p"}};
  // Rows of 20 pt from y 120 down to 0; a rule at y 80 between rows 2 and 3.
  for (float share : {0.79F, 0.8F}) {
    const ExtractedTable t = boxed(rows, 0, 120, 300, 20);
    // The rule is 237 or 240 pt long against a table width of 300, so exactly 80 percent already
    // counts as full width. The paths hold no column rule that could cross it.
    std::vector<ExtractedPath> paths{hline(80, 0, 300 * share)};
    auto out = split_ruled_tables({t}, paths, {});
    if (share < 0.8F) {
      ASSERT_EQ(out.size(), 1u);
      EXPECT_EQ(out[0].rows.size(), 6u);
    } else {
      ASSERT_EQ(out.size(), 2u);  // four filled cells above the rule, twelve below
      EXPECT_EQ(out[1].rows.size(), 4u);
    }
  }
  // Cuts of 3 and 12 filled cells: only the second survives.
  const Rows small{{"a", "b", "c"}, {"", "", ""}, {"e", "f", "g"}, {"h", "i", "j"}, {"k", "l", "m"}, {"n", "o", "p"}};
  auto out = split_ruled_tables({boxed(small, 0, 120, 300, 20)}, std::vector{hline(80, 0, 300)}, {});
  ASSERT_EQ(out.size(), 1u);
  // The first cut has three filled cells and a blank row, below the minimum of four, so it is
  // dropped. The surviving table must therefore start with "e".
  EXPECT_EQ(texts_of(out[0]).front(), (std::vector<std::string>{"e", "f", "g"}));
  // A grid drawn as one box per cell stays one table: the cells' column
  // rules join into rules crossing every row rule.
  std::vector<ExtractedPath> cells;
  // The boxes touch, so their sides join into column rules from y 0 to 60. Each inner row rule is
  // full width, but being crossed it must not cut the table.
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 3; ++c) cells.push_back(box_path(100.0F * c, 10.0F * r, 100, 10, true));
  std::vector<TextSpan> cell_words;
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 3; ++c) cell_words.push_back(centred(std::to_string(10 * r + c), 50.0F + 100 * c, 5.0F + 10 * r));
  auto boxed_tables = detect_ruled_tables(cell_words, cells, {});
  ASSERT_EQ(boxed_tables.size(), 1u);
  EXPECT_EQ(boxed_tables[0].rows.size(), 6u);
  // Two bordered 3 x 3 tables 10 pt apart merge and split back into two.
  const std::vector<float> xs{0, 100, 200, 300};
  std::vector<ExtractedPath> paths = lattice(xs, {0, 20, 40, 60});
  for (auto& p : lattice(xs, {70, 90, 110, 130})) paths.push_back(p);
  std::vector<TextSpan> spans = words_in(xs, {0, 20, 40, 60});
  for (auto& s : words_in(xs, {70, 90, 110, 130})) spans.push_back(s);
  // The column rules stop at y 60 and start again at 70, so nothing crosses the gap between the
  // two tables. That is what lets the split undo the merge.
  auto tables = detect_ruled_tables(spans, paths, {});
  ASSERT_EQ(tables.size(), 2u);
  EXPECT_EQ(tables[0].rows.size(), 3u);
  EXPECT_EQ(tables[1].rows.size(), 3u);
}

}  // namespace
}  // namespace pdf_kolim
