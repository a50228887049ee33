/*
 * Checks how rows of cells placed by their edges become a table with column and row spans. The
 * edges of all rows together define the columns, then the merge flags join cells sideways or
 * downwards. layout writes the table as a string, so a wrong span or covered slot shows up in the
 * comparison.
 */
#include <gtest/gtest.h>

#include <limits>

#include "shared/grid.h"
#include "shared/model_helpers.h"

namespace dovrel {
namespace {

using test::para_text;
using test::paras;

// The edge is the right side of the cell; its left side is where the cell before it ends.
GridCell cell(std::string text, std::int64_t edge) { return GridCell{paras({std::move(text)}), edge}; }

// The returned table lives inside r, so with a temporary result it may be used only within the
// same full expression.
const Table& table_of(const DocResult<std::optional<Block>>& r) {
  EXPECT_TRUE(r && *r);
  return *(*r)->get_if<Table>();
}

// Row by row: "text/colspan/rowspan" per cell, "^" per covered slot.
std::string layout(const Table& t) {
  std::string out;
  for (const auto& row : t.rows) {
    out += '[';
    for (const TableSlot& s : row) {
      if (const auto* c = std::get_if<TableSlot::Cell>(&s.value)) {
        std::string text;
        for (const Block& b : c->blocks) text += para_text(b);
        out += text + "/" + std::to_string(c->colspan) + "/" + std::to_string(c->rowspan) + " ";
      } else {
        out += "^ ";
      }
    }
    out += ']';
  }
  return out;
}

TEST(GridToTable, EdgesWithinToleranceShareABoundary) {
  std::vector<GridRow> rows(2);
  rows[0].cells = {cell("a", 1440), cell("b", 2880)};
  // 1440 and 1445 count as one boundary, so the rows share two columns instead of making three.
  rows[1].cells = {cell("c", 1445), cell("d", 2880)};
  EXPECT_EQ(layout(table_of(grid_to_table(std::move(rows)))), "[a/1/1 b/1/1 ][c/1/1 d/1/1 ]");

  std::vector<GridRow> wide(2);
  // The boundary at 1440 exists only in the second row, yet it splits "w" into two columns.
  wide[0].cells = {cell("w", 2880)};
  wide[1].cells = {cell("a", 1440), cell("b", 2880)};
  EXPECT_EQ(layout(table_of(grid_to_table(std::move(wide)))), "[w/2/1 ^ ][a/1/1 b/1/1 ]");

  // An edge left of the previous cell's still covers one column after it.
  std::vector<GridRow> back(1);
  back[0].cells = {cell("a", 2880), cell("b", 100)};
  // The edges 100 and 2880 give "a" two columns, and "b" gets a third one past them.
  EXPECT_EQ(layout(table_of(grid_to_table(std::move(back)))), "[a/2/1 ^ b/1/1 ]");
}

TEST(GridToTable, EdgesAtTheEndsOfTheRange) {
  // The distance from lo to hi does not fit in std::int64_t, so a plain signed subtraction of
  // these edges would overflow.
  constexpr auto lo = std::numeric_limits<std::int64_t>::min(), hi = std::numeric_limits<std::int64_t>::max();
  std::vector<GridRow> rows(1);
  rows[0].cells = {cell("a", lo), cell("b", lo + 5), cell("c", hi - 5), cell("d", hi)};
  EXPECT_EQ(layout(table_of(grid_to_table(std::move(rows)))), "[a/1/1 b/1/1 c/1/1 d/1/1 ]");
}

TEST(GridToTable, HorizontalAndVerticalMerges) {
  std::vector<GridRow> h(1);
  h[0].cells = {cell("a", 100), cell("b", 200), cell("c", 300), cell("d", 400)};
  // Cells merged sideways add their text to the first one, hence "abc" over three columns.
  h[0].cells[0].merge_first = true;
  h[0].cells[1].merged = h[0].cells[2].merged = true;
  EXPECT_EQ(layout(table_of(grid_to_table(std::move(h)))), "[abc/3/1 ^ ^ d/1/1 ]");

  std::vector<GridRow> v(3);
  for (int r = 0; r < 3; ++r) v[r].cells = {cell(std::string(1, char('a' + r)), 100), cell("x", 200)};
  v[0].cells[0].vmerge_first = true;
  // Unlike a sideways merge, a downward one drops the text of the covered cells: "b" and "c"
  // vanish.
  v[1].cells[0].vmerged = v[2].cells[0].vmerged = true;
  EXPECT_EQ(layout(table_of(grid_to_table(std::move(v)))), "[a/1/3 x/1/1 ][^ x/1/1 ][^ x/1/1 ]");

  // vmerged with nothing open above, or under a different column range.
  std::vector<GridRow> stray(2);
  stray[0].cells = {cell("a", 200)};
  stray[0].cells[0].vmerge_first = true;
  // With no row above to continue, the cell stays a normal start. Below it, "b" covers one column
  // where "a" covers two, so it does not join and the row span stays 1.
  stray[0].cells[0].vmerged = true;
  stray[1].cells = {cell("b", 100), cell("c", 200)};
  stray[1].cells[0].vmerged = true;
  EXPECT_EQ(layout(table_of(grid_to_table(std::move(stray)))), "[a/2/1 ^ ][b/1/1 c/1/1 ]");
}

TEST(GridToTable, HeaderRowsAndLimits) {
  auto rows_with_headers = [](std::vector<bool> headers) {
    std::vector<GridRow> rows;
    for (bool h : headers) rows.push_back(GridRow{{cell("Name", 100), cell("1", 200)}, h});
    return rows;
  };
  // Only an unbroken run of header rows from the top counts, so a header in the second row alone
  // gives 0.
  EXPECT_EQ(table_of(grid_to_table(rows_with_headers({true, true, false}))).header_rows, 2u);
  EXPECT_EQ(table_of(grid_to_table(rows_with_headers({false, true, false}))).header_rows, 0u);
  // No rows is not an error: the call succeeds and holds no block.
  EXPECT_FALSE(*grid_to_table({}));

  // A 2,000-column cell merged down 2,001 rows is refused.
  std::vector<GridRow> big(2002);
  for (std::size_t r = 0; r < 2001; ++r) {
    big[r].cells.push_back(cell("span", 2000 * 100));
    (r == 0 ? big[r].cells[0].vmerge_first : big[r].cells[0].vmerged) = true;
  }
  // These edges, 100 to 200000, create the 2,000 columns; without them "span" would be one column
  // wide. The merge then covers 2,000 x 2,001 = 4,002,000 positions.
  for (int c = 1; c <= 2000; ++c) big[2001].cells.push_back(cell("x", c * 100));
  auto r = grid_to_table(std::move(big));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(),
            "resource limit exceeded (max_expansion): table span expansion exceeds the content budget");
}

}  // namespace
}  // namespace dovrel
