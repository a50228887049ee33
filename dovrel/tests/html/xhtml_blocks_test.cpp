/*
 * Converts XHTML fragments to model blocks and checks either the blocks themselves or the Markdown
 * rendered from them. convert wraps a fragment in a body element, parses it as XML, loads the
 * given CSS into a RuleSet and calls html_to_blocks with a PlainResolver; markdown adds the
 * rendering step. Fragments must therefore be well-formed XML, with quoted attributes and closed
 * tags.
 */
#include <gtest/gtest.h>

#include "dovrel/markdown.h"
#include "shared/html/blocks.h"

namespace dovrel::html {
namespace {

// Resolves without looking anything up: links come back unchanged as URLs, images as external
// sources, and ids gain the prefix "c#", which the anchor test expects in its results.
struct PlainResolver : HtmlResolver {
  std::optional<LinkTarget> resolve_link(std::string_view href) override {
    return LinkTarget{LinkTarget::Kind::Url, std::string(href)};
  }
  DocResult<std::optional<ImageSource>> resolve_image(std::string_view src) override {
    // An empty src is a success that holds no image, distinct from an error result.
    if (src.empty()) return std::optional<ImageSource>();
    return std::optional<ImageSource>(ImageSource{ImageSource::External{std::string(src)}});
  }
  std::string anchor_id(std::string_view id) override { return "c#" + std::string(id); }
};

DocResult<std::vector<Block>> convert(std::string_view body, std::string_view css = {}) {
  auto doc = parse_xml("<body>" + std::string(body) + "</body>");
  EXPECT_TRUE(doc.has_value());
  RuleSet rules;
  parse_css_stylesheet(rules, css);
  PlainResolver resolver;
  return html_to_blocks(*doc->children.at(0).element(), rules, resolver);
}

std::string markdown(std::string_view body, std::string_view css = {}) {
  auto blocks = convert(body, css);
  EXPECT_TRUE(blocks.has_value());
  DocumentModel model;
  if (blocks) model.blocks = std::move(*blocks);
  return render_markdown(model);
}

// The block at i must be a List, since the pointer is dereferenced unchecked. The reference points
// into blocks, so a temporary vector passed here serves only until the end of that full
// expression.
const List& list_at(const std::vector<Block>& blocks, std::size_t i) { return *blocks.at(i).get_if<List>(); }

TEST(XhtmlLists, OrderedNumbering) {
  auto three = convert("<ol start='3'><li>a</li><li>b</li><li>c</li></ol>");
  ASSERT_EQ(three->size(), 1u);
  EXPECT_EQ(list_at(*three, 0).start, 3u);
  EXPECT_EQ(list_at(*three, 0).items.size(), 3u);

  // A List counts upwards from its start, so a descending list becomes one single-item list per
  // number, starting at 3, 2 and 1.
  auto down = convert("<ol reversed=''><li>a</li><li>b</li><li>c</li></ol>");
  ASSERT_EQ(down->size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(list_at(*down, i).start, 3 - i);
    EXPECT_EQ(list_at(*down, i).items.size(), 1u);
  }

  auto zero = convert("<ol start='0'><li>a</li><li>b</li><li>c</li></ol>");
  ASSERT_EQ(zero->size(), 1u);
  // Numbering from zero stays in one list, but its items carry explicit labels, "0." up to "2.".
  EXPECT_EQ(list_at(*zero, 0).items[0].label, "0.");
  EXPECT_EQ(list_at(*zero, 0).items[2].label, "2.");

  // A value that breaks the sequence starts a new list: a stands alone, then b opens a second list
  // at 10, which c continues.
  auto skip = convert("<ol><li>a</li><li value='10'>b</li><li>c</li></ol>");
  ASSERT_EQ(skip->size(), 2u);
  EXPECT_EQ(list_at(*skip, 1).start, 10u);

  EXPECT_EQ(list_at(*convert("<ol type='A'><li>a</li></ol>"), 0).kind, ListKind::UpperLetter);
  EXPECT_EQ(list_at(*convert("<ol type='1'><li>a</li></ol>"), 0).kind, ListKind::Decimal);
  // An unknown type falls back to Decimal and an unreadable start to 1.
  EXPECT_EQ(list_at(*convert("<ol type='ii'><li>a</li></ol>"), 0).kind, ListKind::Decimal);
  EXPECT_EQ(list_at(*convert("<ol start='-'><li>a</li></ol>"), 0).start, 1u);
  EXPECT_TRUE(convert("<ul>lost</ul>")->empty());
}

TEST(XhtmlTables, SpansAndHeaderRows) {
  auto headed = convert(
      "<table><tr><th>A</th><th>B</th></tr><tr><th>C</th><th>D</th></tr><tr><th>E</th><td>F</td></tr></table>");
  ASSERT_EQ(headed->size(), 1u);
  // Only leading rows made up wholly of th cells count as header; the td in the third row ends the
  // run at 2.
  EXPECT_EQ(headed->at(0).get_if<Table>()->header_rows, 2u);

  auto spans = convert(
      "<table><tbody><tr><td rowspan='0'>a</td><td>b</td></tr><tr><td>c</td></tr></tbody>"
      "<tbody><tr><td>d</td><td>e</td></tr></tbody></table>");
  const Table& t = *spans->at(0).get_if<Table>();
  ASSERT_EQ(t.rows.size(), 3u);
  // A rowspan of 0 reaches to the end of its own tbody, here 2 rows, so the second tbody begins
  // with a fresh cell.
  EXPECT_EQ(std::get<TableSlot::Cell>(t.rows[0][0].value).rowspan, 2u);
  EXPECT_TRUE(std::holds_alternative<TableSlot::Covered>(t.rows[1][0].value));
  EXPECT_TRUE(std::holds_alternative<TableSlot::Cell>(t.rows[2][0].value));

  auto caption_only = convert("<table><caption>Cap</caption></table>");
  ASSERT_EQ(caption_only->size(), 1u);
  EXPECT_NE(caption_only->at(0).get_if<Paragraph>(), nullptr);

  // One cell asks for 1000 by 4001 positions, 4,001,000 in all, and must come back as an error.
  auto huge = convert("<table><tr><td colspan='1000' rowspan='4001'>x</td></tr></table>");
  ASSERT_FALSE(huge.has_value());
  EXPECT_EQ(huge.error().kind(), DocError::Kind::ResourceLimit);
}

TEST(XhtmlBlocks, ParagraphsHeadingsAndStyle) {
  // A list inside a paragraph is flattened to inline text after a hard break, its items joined by
  // a space.
  EXPECT_EQ(markdown("<p>x <ul><li>one</li><li>two</li></ul></p>"), "x \\\none two\n");
  // Bold set on the heading itself is not written, so the inner b adds nothing. In the h2 below
  // only the b is bold, and its markers appear.
  EXPECT_EQ(markdown("<h1 style='font-weight:bold'><i>T</i> <b>B</b></h1>"), "# *T* B\n");
  EXPECT_EQ(markdown("<h2><b>B</b></h2>"), "## **B**\n");
  EXPECT_EQ(markdown("<div>one</div><div>two</div>"), "onetwo\n");
  EXPECT_EQ(markdown("<p>a <b> b</b></p>"), "a **b**\n");
  EXPECT_EQ(markdown("<p class='hide'>secret</p><p>x<span style='display:none'>gone</span></p>", ".hide{display:none}"),
            "x\n");
  // Element names are case-sensitive, so an upper-case B has no effect.
  EXPECT_EQ(markdown("<p><span style='font-weight:700'>b</span></p><p><B>up</B></p>"), "**b**\n\nup\n");
  EXPECT_EQ(markdown("<p><b style='font-weight:normal'>n</b> <em class='u'>u</em></p>", "em.u{font-style:normal}"),
            "n u\n");
  EXPECT_EQ(markdown("<pre>  a\n b\n</pre>"), "```\n  a\n b\n```\n");
  EXPECT_EQ(markdown("<blockquote><p>q</p></blockquote><hr/>"), "> q\n\n---\n");
  EXPECT_EQ(markdown("<p>see <a href='https://x.org/'>x</a> <img src='p.png' alt='pic'/></p>"),
            "see [x](https://x.org/) ![pic](p.png)\n");
  EXPECT_TRUE(convert("<h2>  </h2><p>  </p>")->empty());
}

TEST(XhtmlBlocks, AnchorsMathAndDepth) {
  // A blank heading or paragraph normally vanishes, but one that holds an id survives as a
  // paragraph with just the anchor, keeping link targets alive.
  auto blocks = convert("<h2 id='s'> </h2><p><a id='only'/></p>");
  ASSERT_EQ(blocks->size(), 2u);
  EXPECT_EQ(blocks->at(0), Block(Paragraph{{Inline{Anchor{"c#s"}}}}));
  EXPECT_EQ(blocks->at(1), Block(Paragraph{{Inline{Anchor{"c#only"}}}}));

  auto math = convert("<p>x <math><mi>y</mi></math></p><math display='block'><mn>2</mn></math>");
  ASSERT_EQ(math->size(), 2u);
  EXPECT_EQ(math->at(1), Block(MathBlock{"2"}));

  std::string deep;
  for (int i = 0; i < 250; ++i) deep += "<div>";
  deep += "<p>deep</p>";
  for (int i = 0; i < 250; ++i) deep += "</div>";
  EXPECT_EQ(markdown(deep), "deep\n");
}

}  // namespace
}  // namespace dovrel::html
