// Plain-text rendering of tables: widths, numeric alignment, spans, limits.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "structure/table_extractor.h"
#include "table_test_util.h"

namespace pdf_kolim {
namespace {

using testing::table_of;

// Columns are joined by two spaces. Column two is as wide as "1,234.50", 8 characters, so "(12)"
// gets 4 spaces of padding on top of the separator. Thousands commas, parentheses and a percent
// sign still count as numeric.
TEST(TableText, NumericColumnsAlignRightAndBlankLastColumnDrops) {
  const ExtractedTable t = table_of({{"Apple", "1,234.50", ""}, {"Kiwi", "(12)", ""}, {"Fig", "7%", " "}}, 3);
  EXPECT_EQ(render_table_text(t), "Apple  1,234.50\nKiwi       (12)\nFig          7%\n");
}

TEST(TableText, ANonNumberMakesTheColumnLeftAligned) {
  for (const char* odd : {"-", "n/a"}) {
    // The first column is padded to the minimum width of two, which is why "a" is followed by
    // three spaces. The blank cell in the last row leaves no trailing spaces after "c".
    const ExtractedTable t = table_of({{"a", "100"}, {"b", odd}, {"c", ""}}, 2);
    EXPECT_EQ(render_table_text(t), std::string("a   100\nb   ") + odd + "\nc\n") << odd;
  }
  // A single blank cell leaves a number column numeric.
  EXPECT_EQ(render_table_text(table_of({{"a", "100"}, {"b", ""}, {"c", "7"}}, 2)), "a   100\nb\nc     7\n");
}

TEST(TableText, EmptyTablesRenderNothing) {
  EXPECT_EQ(render_table_text(ExtractedTable{}), "");
  // With a column count of 0 nothing is written, even though a cell has text.
  EXPECT_EQ(render_table_text(table_of({{"a"}}, 0)), "");
  // A no-break space counts as blank, just like an ordinary space.
  EXPECT_EQ(render_table_text(table_of({{"", " "}, {"\u00a0", ""}}, 2)), "");
}

TEST(TableText, SpanningCellsPadToTheirColumnsAndNarrowColumnsStayTwoWide) {
  ExtractedTable t = table_of({{"wide", "|"}, {"abcde", "abcdefgh", "|"}, {"x", "y", "|"}}, 3);
  // The span covers widths 5 and 8 plus the separator between them, so "wide" is padded to 15
  // before the next separator.
  t.rows[0].cells[0].colspan = 2;
  EXPECT_EQ(render_table_text(t),
            "wide             |\n"
            "abcde  abcdefgh  |\n"
            "x      y         |\n");
  // A spanning text longer than its columns pushes the rest right.
  ExtractedTable long_span = table_of({{"a long spanning text", "|"}, {"ab", "cd", "|"}}, 3);
  // The 20-character text does not widen the columns below it: "ab" and "cd" keep width two.
  long_span.rows[0].cells[0].colspan = 2;
  EXPECT_EQ(render_table_text(long_span), "a long spanning text  |\nab  cd  |\n");
}

TEST(TableText, HugeCellIsWrittenWholeAndItsColumnPadsToTheLimit) {
  const std::string huge(5000, 'w');
  // The short row shows the capped width: "a" is padded to kMaxRenderedColumnWidth, then come the
  // separator and one alignment space.
  const std::string out = render_table_text(table_of({{huge, "1"}, {"a", "2"}}, 2));
  // The number column is two wide, so its entries carry one leading space.
  EXPECT_TRUE(out == huge + "   1\n" + "a" + std::string(kMaxRenderedColumnWidth - 1, ' ') + "   2\n");
}

TEST(TableText, WidthsCountCharactersNotBytes) {
  // The first cell is 3 characters but 9 UTF-8 bytes. "ab" therefore gets one space of padding,
  // not seven.
  EXPECT_EQ(render_table_text(table_of({{"价格表", "1"}, {"ab", "2"}}, 2)), "价格表   1\nab    2\n");
}

TEST(TableText, DecimalSyntax) {
  // Digits may be missing on one side of the point, and inf and nan match in any letter case.
  for (const char* yes : {"12", "12.5", ".5", "5.", "1e5", "1E+5", "2.5e-3", "inf", "INFINITY", "NaN"})
    EXPECT_TRUE(is_decimal_number_text(yes)) << yes;
  // The whole text has to match: a lone point, an exponent without digits, hex and trailing
  // characters are refused.
  for (const char* no : {"", ".", "e5", "1e", "1.2.3", "0x10", "12a", "infin", "1 2"})
    EXPECT_FALSE(is_decimal_number_text(no)) << no;
}

}  // namespace
}  // namespace pdf_kolim

namespace pdf_kolim {
namespace {

TEST(TableText, TrimmedNonEmptyPieces) {
  using V = std::vector<std::string_view>;
  // The third line holds just an ideographic space (U+3000), which is trimmed like ASCII
  // whitespace, so that line is dropped.
  EXPECT_EQ(trimmed_nonempty_lines(" a \n\n \u3000\nb\n"), (V{"a", "b"}));
  EXPECT_EQ(trimmed_nonempty_lines(""), V{});
  const ExtractedTable t = testing::table_of({{" x ", "", "\u00a0", "y"}}, 4);
  EXPECT_EQ(trimmed_nonempty_texts(t.rows[0].cells), (V{"x", "y"}));
}

}  // namespace
}  // namespace pdf_kolim
