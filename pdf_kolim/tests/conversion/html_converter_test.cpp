/*
 * Checks the HTML written for pages of spans and tables, often as whole strings so that tags, line
 * breaks and their order all count. A test describes its lines as S values, page() turns them into
 * ordered spans with made-up boxes, and html() renders them. Position, size, weight and role then
 * decide whether a line ends up in a heading, a list or a paragraph. Heading tests add body lines,
 * because a size counts as large only against the body size.
 */
#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pipeline/converters/html/heading_rule.h"
#include "pipeline/converters/html/html_converter.h"
#include "pipeline/converters/html/layout_html.h"
#include "platform/utf8.h"

namespace pdf_kolim {
namespace {

// The tests fill this by position, and several neighbours are floats, so reordering the fields
// would compile and quietly change the pages. In role, a first byte of 0 marks a heading, with the
// level counted from 0 in the second byte, and 1 marks a list item; the default leaves the line
// untagged. Lines with the same item belong to one list item.
struct S {
  std::string text;
  float x = 72;
  float y = 700;
  float size = 12;
  int weight = 400;
  std::array<std::uint8_t, 2> role{255, 0};
  std::optional<std::uint32_t> item{};
  bool italic = false;
};

std::vector<OrderedSpan> page(const std::vector<S>& specs) {
  std::vector<OrderedSpan> out;
  for (const S& s : specs) {
    TextSpan t;
    t.text = s.text;
    t.font_size = s.size;
    // Width is half the font size for each code point, so tests can place spans that touch: "ab"
    // at size 12 is 12 wide and ends at 84 when it starts at 72. Counting bytes would widen text
    // past ASCII.
    t.bbox = {s.x, s.y, 0.5F * s.size * static_cast<float>(platform::utf8::code_point_count(s.text)), s.size};
    t.font_weight = static_cast<FontWeight>(s.weight);
    t.is_italic = s.italic;
    t.font_name = "Body";
    // The number of spans so far serves as the reading order, so lines are read as listed,
    // whatever their positions.
    OrderedSpan o = make_ordered_span(std::move(t), out.size(), OrderSource::XYCut);
    o.struct_role = s.role;
    o.struct_element = s.item;
    out.push_back(std::move(o));
  }
  return out;
}

std::string render_html_layout_for_test(const std::vector<S>& specs) { return render_html_layout(page(specs), true); }

std::string html(const std::vector<S>& specs, std::span<const ExtractedTable> tables = {}, bool headings = true) {
  return render_html(page(specs), tables, 1.5F, headings, true);
}

// Twelve-point body lines that set the body size.
std::vector<S> with_body(std::vector<S> first) {
  // Placed well below the headings the tests use, the lowest of which is at 640, and 14 above the
  // next body line.
  first.push_back({"Body text that runs on.", 72, 600});
  first.push_back({"More body text here.", 72, 586});
  return first;
}

// Against a body size of 12, size 24 gives level 1. Size 13 is barely larger, so weight decides:
// normal stays a paragraph and bold becomes level 4. A tag makes a heading even at body size, and
// a level past the sixth is held at h6.
TEST(HtmlConverter, HeadingsBySizeWeightAndTags) {
  struct Case {
    S line;
    const char* expected_start;
  } cases[] = {
      {{"Annual Report", 72, 700, 24, 700}, "<h1>Annual Report</h1>\n"},
      {{"Annual Report", 72, 700, 13, 400}, "<p>Annual Report"},
      {{"Annual Report", 72, 700, 13, 700}, "<h4>Annual Report</h4>\n"},
      {{"Tagged", 72, 700, 12, 400, {0, 0}}, "<h1>Tagged</h1>\n"},
      {{"Tagged", 72, 700, 12, 400, {0, 9}}, "<h6>Tagged</h6>\n"},
  };
  for (const Case& c : cases) {
    const std::string out = html(with_body({c.line}));
    EXPECT_TRUE(out.starts_with(c.expected_start)) << out;
  }
  // Headings off: a tagged heading is ordinary text.
  EXPECT_TRUE(html(with_body({{"Tagged", 72, 700, 12, 400, {0, 1}}}), {}, false).starts_with("<p>Tagged"));
}

TEST(HtmlConverter, TextsThatAreNeverHeadings) {
  // Size 30 in bold over a body of 12 would make ordinary text a first-level heading, as "Results"
  // shows below, so the wording alone must turn these down.
  for (const char* t : {"Page 12", "Figure 3.1", "$1,299.00", "2.", "a)", "one two three four five six seven eight nine ten eleven twelve thirteen",
                        "12 apples and pears", "the end of a sentence.", "1,234.5"})
    EXPECT_EQ(html_heading_level(t, 30, FontWeight::Bold, 12), std::nullopt) << t;
  EXPECT_EQ(html_heading_level("Results", 30, FontWeight::Bold, 12), 1);
  // 17 over 12 is about 1.42, enough for level 2 without bold. 12.6 over 12 is 1.05, which needs
  // at least the semi-bold weight and then gives level 4.
  EXPECT_EQ(html_heading_level("Results", 17, FontWeight::Normal, 12), 2);
  EXPECT_EQ(html_heading_level("Results", 12.6F, FontWeight::Normal, 12), std::nullopt);
  EXPECT_EQ(html_heading_level("Results", 12.6F, FontWeight::SemiBold, 12), 4);
}

TEST(HtmlConverter, HeadingRunsJoinWhileTheLevelHolds) {
  // "Big" and "Title" are both level 1 and become one heading. "Smaller" is 18 over 12, or 1.5,
  // which is level 2 and starts a new one.
  const std::string out = html(with_body({{"Big", 72, 700, 24, 700}, {"Title", 72, 670, 24, 700},
                                          {"Smaller", 72, 640, 18, 700}}));
  EXPECT_TRUE(out.starts_with("<h1>Big Title</h1>\n<h2>Smaller</h2>\n<p>")) << out;
}

TEST(HtmlConverter, ListsAndParagraphs) {
  // The typed numbers are dropped, since an ordered list supplies its own.
  EXPECT_EQ(html({{"1. First", 72, 700}, {"2. Second", 72, 686}}),
            "<ol>\n<li>First</li>\n<li>Second</li>\n</ol>\n");
  // An indented line without a marker closes the list and becomes a paragraph; it is not added to
  // the item above.
  EXPECT_EQ(html({{"\u2022 Apples", 72, 700}, {"\u2022 Pears", 72, 686}, {"and plums", 90, 672}}),
            "<ul>\n<li>Apples</li>\n<li>Pears</li>\n</ul>\n<p>and plums</p>\n");
  // Tagged list items with their item identifiers.
  EXPECT_EQ(html({{"alpha", 72, 700, 12, 400, {1, 0}, 7}, {"beta", 72, 686, 12, 400, {1, 0}, 7},
                  {"gamma", 72, 672, 12, 400, {1, 0}, 8}}),
            "<ul>\n<li>alpha beta</li>\n<li>gamma</li>\n</ul>\n");
  // Lines of a paragraph join with one space; a gap over 1.5 sizes splits.
  EXPECT_EQ(html({{"one line", 72, 700}, {"next line", 72, 686}, {"far below", 72, 600}}),
            "<p>one line next line</p>\n<p>far below</p>\n");
  // Touching spans on one line stay joined; an initial takes a space.
  EXPECT_EQ(html({{"ab", 72, 700}, {"cd", 84, 700}}), "<p>abcd</p>\n");
  // "J." ends at 84, just where "Smith" starts, so the space comes from the rule for initials and
  // not from a gap.
  EXPECT_EQ(html({{"J.", 72, 700}, {"Smith", 84, 700}}), "<p>J. Smith</p>\n");
  // A soft hyphen at a line end joins with the next line's start.
  EXPECT_EQ(html({{"exam\u00AD", 300, 700}, {"ple text", 72, 686}}), "<p>example text</p>\n");
  // A line-end hyphen inside a paragraph, decided as the line-end hyphen
  // pass decides: a known word break is joined, anything else keeps its
  // hyphen; neither leaves a space.
  EXPECT_EQ(html({{"the govern-", 72, 700}, {"ment of it", 72, 686}}), "<p>the government of it</p>\n");
  EXPECT_EQ(html({{"an exam-", 72, 700}, {"ple of it", 72, 686}}), "<p>an exam-ple of it</p>\n");
  EXPECT_EQ(html({{"her self-", 72, 700}, {"esteem grew", 72, 686}}), "<p>her self-esteem grew</p>\n");
  // After a digit the hyphen is not taken for a broken word, so the lines join with the usual
  // space.
  EXPECT_EQ(html({{"pages 1-", 72, 700}, {"and more", 72, 686}}), "<p>pages 1- and more</p>\n");
  // No spans and no tables give empty text, without an empty paragraph.
  EXPECT_EQ(html({}), "");
}

TEST(HtmlConverter, ScriptTextStaysText) {
  // Angle brackets in page text are escaped, so the text cannot open a tag of its own.
  EXPECT_EQ(html({{"<script>alert(1)</script>", 72, 700}}), "<p>&lt;script&gt;alert(1)&lt;/script&gt;</p>\n");
}

// Builds a table of one row. The cells have text but no spans, ids or boxes, so only the table's
// own box ties page spans to it.
ExtractedTable table_at(Rect box, std::vector<std::string> cells) {
  ExtractedTable t;
  t.bbox = box;
  TableRow row;
  for (std::string& c : cells) {
    TableCell cell;
    cell.text = std::move(c);
    row.cells.push_back(std::move(cell));
  }
  t.rows.push_back(std::move(row));
  return t;
}

TEST(HtmlConverter, TablesInPlaceOrphansAndLeftovers) {
  // The first box spans 60 to 360 across and 480 to 540 up, which takes in "k", "v" and the note.
  // The first two are already cell texts and are not repeated; the note is in no cell and follows
  // as a paragraph. No span lies in the second box, so that table comes last.
  const std::vector<ExtractedTable> tables = {table_at({60, 480, 300, 60}, {"k", "v"}),
                                              table_at({60, 10, 100, 20}, {"late"})};
  const std::string out = html({{"Before the table", 72, 700}, {"k", 72, 500}, {"v", 200, 500},
                                {"Note in box", 72, 485}, {"After it", 72, 400}},
                               tables);
  EXPECT_EQ(out,
            "<p>Before the table</p>\n<table>\n<tbody>\n<tr><td>k</td><td>v</td></tr>\n</tbody>\n</table>\n"
            "<p>Note in box</p>\n<p>After it</p>\n"
            "<table>\n<tbody>\n<tr><td>late</td></tr>\n</tbody>\n</table>\n");
  // Tables alone still render.
  EXPECT_EQ(html({}, tables).substr(0, 7), "<table>");
}

TEST(HtmlConverter, OddGeometryAndTextNeverBreakTheMarkup) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  std::vector<S> specs;
  // Each odd value serves as x, y and size at once, so the box width is odd too. 1e30 is finite,
  // but its square overflows a float.
  for (const float v : {nan, inf, -inf, 0.0F, -1.0F, 1e30F})
    for (const char* t : {"", " ", "\u00AD", "1.", "\u2022", "<", "a\u00AD"}) specs.push_back({t, v, v, v, 700});
  const std::string out = render_html(page(specs), {}, 1.5F, true, true);
  // A lone "<" is among the texts. Written without escaping, it would stand right before a tag or
  // a space, which these two searches would find.
  EXPECT_EQ(out.find("<<"), std::string::npos);
  EXPECT_EQ(out.find("< "), std::string::npos);
  EXPECT_EQ(render_html_layout_for_test(specs).find("<<"), std::string::npos);
}

}  // namespace
}  // namespace pdf_kolim
