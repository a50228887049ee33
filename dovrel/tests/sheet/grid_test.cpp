/*
 * Checks how the sparse cells of a sheet become a dense table. Each test fills a SheetContent by
 * zero-based row and column keys, moves it into build_sheet_grid and inspects the result, which is
 * an error, no table, or a table. The extent argument is a running total over the sheets of a
 * workbook: each call adds its grid positions, so a test sets it back to zero where it wants a
 * fresh count.
 */
#include <gtest/gtest.h>

#include "formats/sheet/grid.h"

namespace dovrel::sheet {
namespace {

// Throws when the position lies outside the table or the slot is covered by a merge, so a wrong
// shape fails the test instead of reading a bad slot.
const TableSlot::Cell& cell_at(const Table& t, std::size_t r, std::size_t c) {
  return std::get<TableSlot::Cell>(t.rows.at(r).at(c).value);
}

// Returns an empty string for a cell without blocks, and otherwise just the first inline of the
// first block.
std::string text_of(const TableSlot::Cell& cell) {
  if (cell.blocks.empty()) return {};
  const auto& p = std::get<Paragraph>(cell.blocks[0].value);
  return std::get<Text>(p.inlines.at(0).value).text;
}

TEST(SheetGrid, TrimsToContent) {
  SheetContent content;
  content.cell_texts[cell_key(1, 1)] = "B2";
  content.cell_texts[cell_key(4, 3)] = "D5";
  // This text sits in a hidden row and further left than the others, so it must not pull column 0
  // into the table.
  content.cell_texts[cell_key(2, 0)] = "hidden";
  content.hidden_rows = {2};
  std::uint64_t extent = 0;
  auto table = build_sheet_grid(std::move(content), extent);
  ASSERT_TRUE(table && *table);
  const Table& t = **table;
  ASSERT_EQ(t.rows.size(), 3u);  // rows 2, 4, 5; row 3 hidden
  ASSERT_EQ(t.rows[0].size(), 3u);
  EXPECT_EQ(text_of(cell_at(t, 0, 0)), "B2");
  EXPECT_EQ(text_of(cell_at(t, 2, 2)), "D5");
  // Three visible rows times columns 1 to 3; hidden rows are not charged.
  EXPECT_EQ(extent, 9u);

  SheetContent plain;
  plain.cell_texts[cell_key(1, 1)] = "B2";
  plain.cell_texts[cell_key(4, 3)] = "D5";
  extent = 0;
  table = build_sheet_grid(std::move(plain), extent);
  ASSERT_TRUE(table && *table);
  EXPECT_EQ((*table)->rows.size(), 4u);
  EXPECT_EQ((*table)->rows[0].size(), 3u);
  EXPECT_EQ(extent, 12u);

  SheetContent empty;
  // A sheet without content is a success that holds no table, not an error.
  EXPECT_FALSE(*build_sheet_grid(std::move(empty), extent));
}

TEST(SheetGrid, MergeOverHiddenColumnMovesItsText) {
  SheetContent content;
  content.cell_texts[cell_key(0, 0)] = "Title";
  content.cell_texts[cell_key(1, 1)] = "x";
  content.cell_texts[cell_key(1, 2)] = "y";
  content.hidden_column_ranges = {{0, 0}};
  // A region lists first row, first column, last row, last column.
  content.merge_regions = {{0, 0, 0, 2}};
  std::uint64_t extent = 0;
  auto table = build_sheet_grid(std::move(content), extent);
  ASSERT_TRUE(table && *table);
  const Table& t = **table;
  ASSERT_EQ(t.rows[0].size(), 2u);
  // Columns 1 and 2 remain of the region, so the title moves to the first of them and the span
  // shrinks from 3 to 2.
  EXPECT_EQ(text_of(cell_at(t, 0, 0)), "Title");
  EXPECT_EQ(cell_at(t, 0, 0).colspan, 2u);
  EXPECT_TRUE(std::holds_alternative<TableSlot::Covered>(t.rows[0][1].value));
  // A region entirely in hidden columns is dropped.
  SheetContent gone;
  gone.cell_texts[cell_key(0, 2)] = "a";
  gone.hidden_column_ranges = {{0, 1}};
  gone.merge_regions = {{0, 0, 3, 1}};
  auto only = build_sheet_grid(std::move(gone), extent);
  ASSERT_TRUE(only && *only);
  // Had the region been kept, its rows 0 to 3 would have stretched the table to four rows.
  EXPECT_EQ((*only)->rows.size(), 1u);
}

TEST(SheetGrid, CheckboxesJoinTheirCells) {
  SheetContent content;
  content.cell_texts[cell_key(2, 2)] = "Agree";
  content.form_controls[cell_key(2, 2)] = {FormControl{"Yes", true}};
  content.form_controls[cell_key(1u << 21, 2)] = {FormControl{"far", false}};  // beyond the sheet
  std::uint64_t extent = 0;
  auto table = build_sheet_grid(std::move(content), extent);
  ASSERT_TRUE(table && *table);
  // The control in row 2,097,152 is ignored, or the table would have reached down to it.
  ASSERT_EQ((*table)->rows.size(), 1u);
  const auto& p = std::get<Paragraph>(cell_at(**table, 0, 0).blocks[0].value);
  // A control follows the text of its cell after a space, and its label brings its own leading
  // space.
  EXPECT_EQ(p.inlines, (std::vector<Inline>{Text{"Agree"}, Text{" "}, Checkbox{true}, Text{" Yes"}}));
}

TEST(SheetGrid, WorkbookExtentAndMergeBudget) {
  std::uint64_t extent = 0;
  for (int sheet = 0; sheet < 2; ++sheet) {
    SheetContent content;
    content.cell_texts[cell_key(0, 0)] = "a";
    // Rows 0 to 1999 times columns 0 to 999 are 2,000,000 positions, so two sheets reach 4,000,000
    // exactly and still pass. The single cell of the third sheet goes one over.
    content.cell_texts[cell_key(1999, 999)] = "z";
    auto table = build_sheet_grid(std::move(content), extent);
    ASSERT_TRUE(table && *table);
  }
  EXPECT_EQ(extent, 4'000'000u);
  SheetContent third;
  third.cell_texts[cell_key(0, 0)] = "a";
  auto failed = build_sheet_grid(std::move(third), extent);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().display(),
            "resource limit exceeded (max_grid_slots): workbook extent covers 4000001 grid positions");

  SheetContent merged;
  merged.cell_texts[cell_key(0, 0)] = "a";
  // Each region covers 1500 × 1000 positions. They lie on top of each other, so the grid stays at
  // 1.5 million, but expansion is charged per region and adds up to 4.5 million.
  for (int i = 0; i < 3; ++i) merged.merge_regions.push_back({0, 0, 1499, 999});
  extent = 0;
  failed = build_sheet_grid(std::move(merged), extent);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().display(),
            "resource limit exceeded (max_expansion): merge region expansion exceeds the content budget");

  SheetContent wide;
  wide.cell_texts[cell_key(0, 0)] = "a";
  // The region alone stretches the grid to 2001 × 2000 = 4,002,000 positions, so the extent check
  // has to count merges as well as texts.
  wide.merge_regions.push_back({0, 0, 2000, 1999});
  extent = 0;
  failed = build_sheet_grid(std::move(wide), extent);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().display().starts_with("resource limit exceeded (max_grid_slots)"));
}

}  // namespace
}  // namespace dovrel::sheet
