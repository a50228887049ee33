/*
 * Checks the HTML building blocks of the converters by comparing their output byte for byte with
 * literal strings, so a changed newline, attribute order or blank fails a test. Small builders
 * make the input: spans with an estimated box, ordered spans with an optional link, and table
 * cells and rows. The tests hand these straight to the rendering functions without a PDF or a full
 * conversion. They share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "document/page_html/body_close.h"
#include "editor/row_plain_texts.h"
#include "layout/row_text_tests.h"
#include "pipeline/converters/html/html_escape.h"
#include "pipeline/converters/html/layout_html.h"
#include "pipeline/converters/html/page_images_html.h"
#include "pipeline/converters/html/span_markup.h"
#include "pipeline/converters/html/table_html.h"
#include "text/soft_hyphens.h"

namespace pdf_kolim {
namespace {

TextSpan span_at(std::string text, float x, float y, float size = 10, int weight = 400, bool italic = false) {
  TextSpan s;
  s.text = std::move(text);
  // The width is half the font size per byte, so "ab" at size 10 is 10 wide and a span at x = 10
  // touches it. The gap cases for table cells rest on this. A character of several bytes gets a
  // wider box.
  s.bbox = {x, y, 0.5F * size * static_cast<float>(s.text.size()), size};
  s.font_size = size;
  s.font_weight = static_cast<FontWeight>(weight);
  s.is_italic = italic;
  s.font_name = "Body";
  return s;
}

OrderedSpan ordered(TextSpan s, std::uint64_t order = 0, const char* link = nullptr) {
  OrderedSpan o = make_ordered_span(std::move(s), order, OrderSource::Simple);
  // With a null link the annotation stays unset, which is how the cases ask for markup without an
  // anchor.
  if (link) o.link_annotation = std::make_shared<const std::string>(link);
  return o;
}

// The ampersand of an existing entity is escaped again, so escaping twice changes the text. The
// apostrophe passes through, so the result suits attribute values in double quotes, not single
// ones.
TEST(HtmlEscape, EscapesFourCharactersOnly) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"a<b & c", "a&lt;b &amp; c"},
      {"\"", "&quot;"},
      {"'", "'"},
      {"&amp;", "&amp;amp;"},
      {"<script>x</script>", "&lt;script&gt;x&lt;/script&gt;"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(html_escape(c.in), c.out) << c.in;
}

// The nesting is fixed: anchor outside, then strong, then em. A link with a refused scheme loses
// its anchor but keeps its text. An accepted one is matched despite leading blanks and upper case,
// and is written as given apart from escaping.
TEST(SpanMarkup, WrapsStyleAndSafeLinksOnly) {
  struct Case {
    int weight;
    bool italic;
    const char* link;
    const char* text;
    const char* out;
  } cases[] = {
      {700, true, "https://x.org/?a=1&b=2", "Hi",
       "<a href=\"https://x.org/?a=1&amp;b=2\" rel=\"noopener noreferrer\"><strong><em>Hi</em></strong></a>"},
      {400, false, "javascript:alert(1)", "x", "x"},
      {400, false, "data:text/html,<b>", "x", "x"},
      {400, false, "  HTTP://A.B", "x", "<a href=\"  HTTP://A.B\" rel=\"noopener noreferrer\">x</a>"},
      {400, false, "mailto:a@b.c\"onclick=", "m",
       "<a href=\"mailto:a@b.c&quot;onclick=\" rel=\"noopener noreferrer\">m</a>"},
      {600, false, nullptr, "<script>", "<strong>&lt;script&gt;</strong>"},
      {400, true, nullptr, "e", "<em>e</em>"},
  };
  for (const Case& c : cases) {
    const OrderedSpan o = ordered(span_at(c.text, 0, 0, 10, c.weight, c.italic), 0, c.link);
    EXPECT_EQ(format_span_inline(o, c.text), c.out) << c.text;
  }
}

TableCell cell_of(std::vector<TextSpan> spans, std::string text = {}) {
  TableCell c;
  c.spans = std::move(spans);
  c.text = std::move(text);
  return c;
}

TEST(TableHtml, CellTextsJoinSpansApartOrOnOtherLines) {
  // Touching spans stay joined; a gap or another line gives one space.
  EXPECT_EQ(cell_plain_text(cell_of({span_at("ab", 0, 0), span_at("cd", 10, 0)})), "abcd");
  // The first span ends at 10 and the next starts at 30; that gap of 20 becomes a single space.
  EXPECT_EQ(cell_plain_text(cell_of({span_at("ab", 0, 0), span_at("cd", 30, 0)})), "ab cd");
  // Horizontally these touch, so the space comes from the different y alone.
  EXPECT_EQ(cell_plain_text(cell_of({span_at("ab", 0, 20), span_at("cd", 10, 0)})), "ab cd");
  // The gap and the span's own leading blank together still give one space.
  EXPECT_EQ(cell_plain_text(cell_of({span_at("ab", 0, 0), span_at(" cd", 30, 0)})), "ab cd");
  // Without spans the cell's own text is used, trimmed at both ends.
  EXPECT_EQ(cell_plain_text(cell_of({}, "  x y \n")), "x y");
  EXPECT_EQ(render_cell_content(cell_of({}, " a<b ")), "a&lt;b");
  EXPECT_EQ(render_cell_content(cell_of({span_at("B", 0, 0, 10, 700, true), span_at("i", 30, 0, 10, 400, true),
                                         span_at("s", 60, 0, 10, 800)})),
            "<strong><em>B</em></strong> <em>i</em> <strong>s</strong>");
}

// Cells get text but no spans, so table tests take the plain-text path. The header flag is set on
// the row and on its cells alike.
TableRow row_of(std::vector<std::string> texts, bool header) {
  TableRow row;
  row.is_header = header;
  for (std::string& t : texts) row.cells.push_back(cell_of({}, std::move(t)));
  for (TableCell& c : row.cells) c.is_header = header;
  return row;
}

TEST(TableHtml, HeaderRowsSpansAndEmptyTables) {
  ExtractedTable table;
  EXPECT_EQ(render_table_html(table), "");

  table.rows = {row_of({"H1", "H2"}, true), row_of({"a", "b"}, false)};
  // Spans are written as set, with no fitting to the table: colspan 2 plus another cell makes
  // three columns under two headings.
  table.rows[1].cells[0].colspan = 2;
  table.rows[1].cells[1].rowspan = 3;
  EXPECT_EQ(render_table_html(table),
            "<table>\n<thead>\n<tr><th>H1</th><th>H2</th></tr>\n</thead>\n<tbody>\n"
            "<tr><td colspan=\"2\">a</td><td rowspan=\"3\">b</td></tr>\n</tbody>\n</table>\n");

  ExtractedTable all_header;
  all_header.rows = {row_of({"a"}, true), row_of({"b"}, true)};
  EXPECT_EQ(render_table_html(all_header), "<table>\n<thead>\n<tr><th>a</th></tr>\n<tr><th>b</th></tr>\n</thead>\n</table>\n");

  // The table's flag alone makes no header; a header row after a body row
  // is a body row.
  ExtractedTable flagged;
  flagged.has_header = true;
  // The cell "b" carries the header flag too, yet is written as td because its row lands in the
  // body.
  flagged.rows = {row_of({"a"}, false), row_of({"b"}, true)};
  EXPECT_EQ(render_table_html(flagged), "<table>\n<tbody>\n<tr><td>a</td></tr>\n<tr><td>b</td></tr>\n</tbody>\n</table>\n");
}

TEST(TableHtml, RowTextsAndOrphanTests) {
  std::vector<TableRow> rows = {row_of({"Name", "Total price"}, true), row_of({"x", "1 200"}, false)};
  EXPECT_EQ(row_plain_texts(rows), (std::vector<std::string>{"Name Total price", "x 1 200"}));
  // These are row texts with their white space removed. The span's text is squeezed the same way
  // before the search, so "Total  price" is found inside "NameTotalprice", and "1 2" matches as
  // "12" within "x1200".
  const std::vector<std::string> squeezed = {"NameTotalprice", "x1200"};
  EXPECT_FALSE(text_missing_from_rows(span_at("Total  price", 0, 0), squeezed));
  EXPECT_FALSE(text_missing_from_rows(span_at("1 2", 0, 0), squeezed));
  EXPECT_TRUE(text_missing_from_rows(span_at("Caption", 0, 0), squeezed));
  // A span of nothing but white space, no-break space included, is not reported as missing.
  EXPECT_FALSE(text_missing_from_rows(span_at(" \u00A0 ", 0, 0), squeezed));

  EXPECT_EQ(count_words_with_letters("12 apples and 3 pears"), 3u);
  // A lone word gives 0 although it has letters, while one lettered word after three numbers gives
  // 1.
  EXPECT_EQ(count_words_with_letters("alpha"), 0u);
  EXPECT_EQ(count_words_with_letters("1 2 3 \u00E9t\u00E9"), 1u);
}

TEST(LayoutHtml, PositionsSizesAndColours) {
  TextSpan orange = span_at("Hot", 72, 700.5F, 10.5F);
  // The half channel is cut, not rounded: 0.5 * 255 = 127.5 becomes 7f. Black text gets no color
  // property.
  orange.color = {1, 0.5F, 0};
  TextSpan black = span_at("a<b", 0.1F, -3, 12);
  // The vector holds order 1 before order 0; the output must follow the order numbers.
  std::vector<OrderedSpan> spans = {ordered(orange, 1), ordered(black, 0)};
  EXPECT_EQ(render_html_layout(spans, true),
            "<div style=\"position:absolute;left:0.1pt;top:-3pt;font-size:12pt;\">a&lt;b</div>\n"
            "<div style=\"position:absolute;left:72pt;top:700.5pt;font-size:10.5pt;color:#ff7f00;\">Hot</div>\n");
  EXPECT_EQ(render_html_layout({}, true), "");

  struct Case {
    float value;
    const char* text;
  } numbers[] = {{72.0F, "72"}, {10.5F, "10.5"}, {1e-7F, "0.0000001"}, {3e9F, "3000000000"}, {0.3F, "0.3"}};
  // Numbers are written without an exponent and with no more digits than the float needs, at both
  // very small and very large values.
  for (const Case& c : numbers) {
    std::string out;
    append_css_number(out, c.value);
    EXPECT_EQ(out, c.text);
  }
}

TEST(PageHtmlParts, BodyCloseImagesAndSoftHyphens) {
  // The result is the byte offset where the last closing tag begins: 14 bytes for the first body,
  // 6 for the second opening tag and 1 for "b" give 21.
  EXPECT_EQ(find_last_body_close("<body>a</body><body>b</body>"), 21u);
  EXPECT_EQ(find_last_body_close("<p>no body</p>"), std::nullopt);
  EXPECT_EQ(find_last_body_close(""), std::nullopt);

  // Image and page indexes count from 0 and are shown from 1. The image number comes from the
  // target's index, not its place in the list, so index 2 reads "Image 3".
  const std::vector<PageImageTarget> targets = {{0, "data:image/png;base64,AAAA"}, {2, "out/\"x\".png"}};
  EXPECT_EQ(render_page_images_html(targets, 4),
            "<div class=\"page-images\">\n"
            "  <img src=\"data:image/png;base64,AAAA\" alt=\"Image 1 from page 5\" style=\"max-width: 100%;\">\n"
            "  <img src=\"out/&quot;x&quot;.png\" alt=\"Image 3 from page 5\" style=\"max-width: 100%;\">\n"
            "</div>\n");
  EXPECT_EQ(render_page_images_html({}, 0), "");

  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"exam\u00ADple", "example"},
      {"exam\u00AD\nple", "example"},
      {"\u00ADa", "\u00ADa"},
      {"a\u00AD 1", "a\u00AD 1"},
      {"plain", "plain"},
  };
  // A soft hyphen between letters goes, along with a line feed right after it. One that opens the
  // text or stands before a space stays.
  for (const Case& c : cases) EXPECT_EQ(clean_soft_hyphens(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace pdf_kolim
