// Markdown written sheet by sheet must be the text of the model's rendering.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dovrel/markdown.h"
#include "formats/sheet/workbook.h"

namespace dovrel::sheet {
namespace {

using Cells = std::vector<std::pair<std::uint64_t, std::string>>;

// A later entry with the same key replaces the earlier one, which the rewritten-cell cases rely
// on.
SheetContent sheet_of(const Cells& cells, std::vector<std::uint32_t> hidden_rows = {},
                      std::vector<std::pair<std::uint32_t, std::uint32_t>> hidden_columns = {}) {
  SheetContent content;
  for (const auto& [key, text] : cells) content.cell_texts.insert_or_assign(key, text);
  content.hidden_rows = std::move(hidden_rows);
  content.hidden_column_ranges = std::move(hidden_columns);
  return content;
}

// A case holds a function, not finished sheets, because append_sheet consumes its content and each
// case needs four fresh sets: two outputs, each with and without headings.
struct Case {
  const char* name;
  std::function<std::vector<SheetContent>()> sheets;
};

// The rendered model is the reference. Each case goes through both kinds of output, and the direct
// markdown has to match it to the byte, whichever route a sheet takes inside.
TEST(SheetOutput, MarkdownMatchesTheRenderedModel) {
  const std::vector<Case> cases = {
      {"header and numbers", [] { return std::vector{sheet_of({{cell_key(0, 0), "Name"}, {cell_key(0, 1), "Qty"},
                                                               {cell_key(1, 0), "a"}, {cell_key(1, 1), "1"},
                                                               {cell_key(2, 0), "b"}, {cell_key(2, 1), "2"}})}; }},
      {"no header: numbers on top", [] { return std::vector{sheet_of({{cell_key(0, 0), "1"}, {cell_key(1, 0), "2"}})}; }},
      {"single row", [] { return std::vector{sheet_of({{cell_key(3, 2), "only"}})}; }},
      {"escapes and line breaks", [] {
         // Mixes characters that need escaping, a line break inside a cell, outer spaces and an
         // entity, with one cell of the second row's neighbour missing.
         return std::vector{sheet_of({{cell_key(0, 0), "a|b"}, {cell_key(0, 1), "*x*"}, {cell_key(1, 0), "two\nlines"},
                                      {cell_key(1, 1), "  padded  "}, {cell_key(2, 1), "<b>&amp;"}})};
       }},
      {"trailing blank rows and blank cells", [] {
         // The last two rows hold just spaces and a no-break space (C2 A0), so they have texts but
         // nothing to see.
         return std::vector{sheet_of({{cell_key(0, 0), "h"}, {cell_key(1, 0), "v"}, {cell_key(2, 0), "   "},
                                      {cell_key(3, 1), "\xC2\xA0"}})};
       }},
      {"only blank cells", [] { return std::vector{sheet_of({{cell_key(0, 0), " "}, {cell_key(1, 1), "\t"}})}; }},
      {"hidden rows and columns", [] {
         // Row 3 is listed as hidden twice, and a repeat must not count as another hidden row. The
         // text y is hidden by its row and by its column.
         return std::vector{sheet_of({{cell_key(0, 0), "A"}, {cell_key(0, 1), "B"}, {cell_key(0, 2), "C"},
                                      {cell_key(1, 0), "x"}, {cell_key(2, 1), "y"}, {cell_key(4, 2), "z"}},
                                     {2, 3, 3}, {{1, 1}})};
       }},
      {"everything hidden", [] { return std::vector{sheet_of({{cell_key(0, 0), "A"}}, {0})}; }},
      {"out of order and rewritten", [] {
         // The keys arrive unsorted and A1 is set twice, so the output must follow the position in
         // the sheet and the last text.
         return std::vector{sheet_of({{cell_key(2, 0), "c"}, {cell_key(0, 0), "a"}, {cell_key(1, 0), "b"},
                                      {cell_key(0, 0), "A"}})};
       }},
      {"texts spread over several buffers", [] {
         Cells cells;
         // The texts have 700 to 749 characters, about 2.2 million in all, and wander over three
         // columns so that each row has gaps.
         for (std::uint32_t r = 0; r < 3000; ++r) cells.push_back({cell_key(r, r % 3), std::string(700 + r % 50, 'a' + r % 26)});
         // 10 % 3 is 1, so this key already holds a text of 710 characters, which is replaced by
         // one of 3 MiB.
         cells.push_back({cell_key(10, 1), std::string(3 << 20, 'z')});
         cells.push_back({cell_key(5, 0), "rewritten"});
         return std::vector{sheet_of(cells)};
       }},
      {"several sheets, one empty, one merged", [] {
         std::vector<SheetContent> sheets;
         sheets.push_back(sheet_of({{cell_key(0, 0), "first"}, {cell_key(1, 0), "1"}}));
         // A sheet without cells in the middle shows whether both outputs treat its heading and
         // the space around it alike.
         sheets.push_back(sheet_of({}));
         SheetContent merged = sheet_of({{cell_key(0, 0), "wide"}, {cell_key(1, 0), "a"}, {cell_key(1, 1), "b"}});
         // Joins the first two columns of row 0, so this sheet has a covered slot.
         merged.merge_regions = {{0, 0, 0, 1}};
         sheets.push_back(std::move(merged));
         SheetContent boxed = sheet_of({{cell_key(0, 0), "Agree"}});
         // The checkbox shares its cell with a text, which adds inlines that a plain text cell
         // does not have.
         boxed.form_controls[cell_key(0, 0)] = {FormControl{"Yes", true}};
         sheets.push_back(std::move(boxed));
         return sheets;
       }},
  };
  for (const Case& c : cases) {
    for (const bool headings : {false, true}) {
      SheetOutput model(SheetOutput::Kind::Model), markdown(SheetOutput::Kind::Markdown);
      // Each output gets its own budget, as a shared one would charge every sheet twice.
      WorkbookBudget model_budget, markdown_budget;
      // Two separate sets, because both outputs move their sheets away.
      std::vector<SheetContent> a = c.sheets(), b = c.sheets();
      for (std::size_t i = 0; i < a.size(); ++i) {
        const std::string name = "S" + std::to_string(i);
        ASSERT_TRUE(model.append_sheet(std::move(a[i]), model_budget, name, headings));
        ASSERT_TRUE(markdown.append_sheet(std::move(b[i]), markdown_budget, name, headings));
      }
      // Both take functions are called on moved outputs, so neither can be used after this line.
      EXPECT_EQ(std::move(markdown).take_markdown(), render_markdown(std::move(model).take_model()))
          << c.name << (headings ? " (headings)" : "");
      // Equal extents mean that the limit on grid positions is reached at the same sheet in either
      // kind.
      EXPECT_EQ(markdown_budget.extent, model_budget.extent) << c.name;
    }
  }
}

TEST(SheetOutput, MarkdownFailsOnTheExtentLimitAsTheModelDoes) {
  for (const auto kind : {SheetOutput::Kind::Model, SheetOutput::Kind::Markdown}) {
    SheetOutput output(kind);
    WorkbookBudget budget;
    // Two short texts in opposite corners stretch the grid over the whole sheet, so the limit is
    // passed without much memory for content.
    const auto appended = output.append_sheet(
        sheet_of({{cell_key(0, 0), "a"}, {cell_key(kMaxSheetRow, kMaxSheetColumn), "z"}}), budget, "S", false);
    ASSERT_FALSE(appended);
    // Compares the kind of error and not its text, which is enough to tell the limit from a
    // malformed document.
    EXPECT_EQ(appended.error().kind(), DocError::Kind::ResourceLimit);
  }
}

}  // namespace
}  // namespace dovrel::sheet
