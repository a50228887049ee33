#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pipeline/converters/markdown_table.h"
#include "span_builders.h"

namespace pdf_kolim {
namespace {

TableCell text_cell(std::string text, std::uint32_t colspan = 1) {
  TableCell cell;
  cell.text = std::move(text);
  cell.colspan = colspan;
  return cell;
}

TableRow row(std::vector<TableCell> cells, bool header = false) { return TableRow{std::move(cells), header}; }

ExtractedTable table(std::vector<TableRow> rows, bool has_header = false) {
  ExtractedTable t;
  t.rows = std::move(rows);
  t.has_header = has_header;
  return t;
}

TextSpan styled(std::string text, float x, float width, FontWeight weight, bool italic = false) {
  TextSpan s = testing::make_span({std::move(text), x, 100, width, 10, 10});
  s.font_weight = weight;
  s.is_italic = italic;
  return s;
}

TableCell span_cell(std::vector<TextSpan> spans) {
  TableCell cell;
  cell.spans = std::move(spans);
  return cell;
}

std::string render(const ExtractedTable& t, ConverterOptions options = {}) { return render_markdown_table(t, options); }

TEST(MarkdownTableTest, Layout) {
  EXPECT_EQ(render(table({})), "");
  EXPECT_EQ(render(table({row({text_cell("A"), text_cell("B")}), row({text_cell("1"), text_cell("2")})})),
            "| A | B |\n|---|---|\n| 1 | 2 |\n");
  EXPECT_EQ(render(table({row({text_cell("a|b"), text_cell("x\ny")})})), "| a\\|b | x y |\n|---|---|\n");
  EXPECT_EQ(render(table({row({text_cell("a", 2)}), row({text_cell("b"), text_cell("")})})),
            "| a | |\n|---|---|\n| b |  |\n");
  // colspan 0 counts as one column; a short row is padded
  EXPECT_EQ(render(table({row({text_cell("a", 0), text_cell("b"), text_cell("c")}), row({text_cell("d")})})),
            "| a | b | c |\n|---|---|---|\n| d | | |\n");
}

TEST(MarkdownTableTest, HeaderRows) {
  TableCell bold = span_cell({styled("H", 0, 10, FontWeight::Bold)});
  TableCell italic = span_cell({styled("I", 0, 10, FontWeight::Normal, true)});
  const ExtractedTable two_headers = table(
      {row({bold, italic}, true), row({bold, text_cell("x")}, true), row({bold, text_cell("y")})}, true);
  EXPECT_EQ(render(two_headers), "| H | *I* |\n| H | x |\n|---|---|\n| **H** | y |\n");
  const ExtractedTable only_header = table({row({bold}, true)}, true);
  EXPECT_EQ(render(only_header), "| **H** |\n|---|\n");  // no body rows: bold is kept
  const ExtractedTable no_first_header = table({row({text_cell("a")}), row({text_cell("b")}, true)}, true);
  EXPECT_EQ(render(no_first_header), "| a |\n| b |\n");  // h = 0: no separator
}

TEST(MarkdownTableTest, EmphasisRuns) {
  auto cell_of = [](std::vector<TextSpan> spans) { return render(table({row({span_cell(std::move(spans))})})); };
  EXPECT_EQ(cell_of({styled("Total", 0, 25, FontWeight::Bold), styled(" due", 25, 20, FontWeight::Bold)}),
            "| **Total due** |\n|---|\n");
  EXPECT_EQ(cell_of({styled("Net", 0, 15, FontWeight::Bold), styled("5", 18, 5, FontWeight::Normal)}),
            "| **Net** 5 |\n|---|\n");
  EXPECT_EQ(cell_of({styled("a", 0, 5, FontWeight::Bold), styled("b", 5, 5, FontWeight::Bold, true)}),
            "| **a*****b*** |\n|---|\n");
  // a bold blank span opens nothing unless asked to
  EXPECT_EQ(cell_of({styled("a", 0, 5, FontWeight::Normal), styled(" ", 5, 3, FontWeight::Bold),
                     styled("b", 8, 5, FontWeight::Normal)}),
            "| a b |\n|---|\n");
  ConverterOptions blank_bold;
  blank_bold.bold_blank_spans = true;
  EXPECT_EQ(render(table({row({span_cell({styled(" ", 0, 3, FontWeight::Bold), styled("b", 3, 5, FontWeight::Bold)})})}),
                   blank_bold),
            "| **b** |\n|---|\n");
  // a span on the next line is separated; a pipe inside span text is escaped
  TextSpan lower = styled("c|d", 0, 10, FontWeight::Normal);
  lower.bbox.y = 88;
  EXPECT_EQ(cell_of({styled("ab", 0, 10, FontWeight::Normal), lower}), "| ab c\\|d |\n|---|\n");
}

TEST(MarkdownTableTest, HostileColspanIsClipped) {
  const std::string out = render(table({row({text_cell("a", 4'000'000'000U), text_cell("b")})}));
  EXPECT_LT(out.size(), 10'000U);
  EXPECT_NE(out.find("| b |"), std::string::npos);
}

}  // namespace
}  // namespace pdf_kolim
