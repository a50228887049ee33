#include "converter/text_node.h"

#include <gtest/gtest.h>

#include <string>

#include "convert_support.h"
#include "converter/handler_helpers.h"
#include "parser/parse.h"

namespace vornet {
namespace {

// Converts the first text node whose raw text is `needle` inside `html`,
// appending to `out`.
struct TextNodeRun {
  ParsedDocument doc;
  DomContext dom;
  SharedSlots shared;
  ConversionContext ctx;

  explicit TextNodeRun(std::string html) : doc(*parse_html(std::move(html))), dom(DomContext::build(doc)) {
    ctx.shared = &shared;
  }
  NodeId find(std::string_view needle) const {
    for (NodeId i = 0; i < doc.node_count(); ++i)
      if (doc.is_text(i) && doc.text(i) == needle) return i;
    ADD_FAILURE() << "no text node " << needle;
    return kNoNode;
  }
  std::string run(std::string_view needle, std::string out = {}, const HtmlOptions& options = HtmlOptions{}) {
    const NodeId id = find(needle);
    handle_text_node(doc.text(id), id, doc, out, options, ctx, dom);
    return out;
  }
};

TEST(TextNode, LeadingAndTrailingWhiteSpace) {
  TextNodeRun first("<div>  Hello  world  </div>");
  EXPECT_EQ(first.run("  Hello  world  "), "Hello world ");
  EXPECT_FALSE(first.shared.at_document_start);

  TextNodeRun later("<div>  Hello  world  </div>");
  later.shared.at_document_start = false;
  EXPECT_EQ(later.run("  Hello  world  ", "x"), "x Hello world ");
  EXPECT_EQ(later.run("  Hello  world  ", "- "), "- Hello world ");

  TextNodeRun tab("<p>a\tb</p>");
  EXPECT_EQ(tab.run("a\tb"), "a b");
}

TEST(TextNode, RunsInsideLongTextCollapseWherever) {
  // Texts of a word or more are read eight bytes at a time: a doubled
  // space or a tab is found at every position, a lane's edge included,
  // in texts of one word, of a word and a part, and longer.
  for (const std::string letters : {"abcdef", "abcdefghijk", "abcdefghijklmnopqrstuvwx"}) {
    for (std::size_t k = 1; k < letters.size(); ++k) {
      for (const std::string run : {"  ", "\t", " \t", "\t\t "}) {
        const std::string text = letters.substr(0, k) + run + letters.substr(k);
        TextNodeRun page("<p>" + text + "</p>");
        EXPECT_EQ(page.run(text), letters.substr(0, k) + " " + letters.substr(k)) << text;
      }
    }
  }
}

TEST(TextNode, ReferencesAndEscapes) {
  TextNodeRun amp("<p>a &amp; b</p>");
  EXPECT_EQ(amp.run("a &amp; b"), "a & b");
  HtmlOptions misc;
  misc.escape_misc = true;
  EXPECT_EQ(amp.run("a &amp; b", {}, misc), "a \\& b");

  TextNodeRun cell("<td>a|b *c*</td>");
  cell.ctx.in_table_cell = true;
  EXPECT_EQ(cell.run("a|b *c*"), "a\\|b \\*c\\*");
  HtmlOptions ascii;
  ascii.escape_ascii = true;
  EXPECT_EQ(cell.run("a|b *c*", {}, ascii), "a\\|b \\*c\\*");
}

TEST(TextNode, PlainTextEscapesByEveryFlag) {
  // Printable ASCII with single spaces is written in one pass: each flag
  // still selects its characters, and the context decides "." and "\\".
  const std::string text = " a_b *c* 1. d\\e \\[x] ";
  // A text of one word and a part takes the same word test.
  const std::string shorter = " a_b *c* ";
  struct Case {
    bool stars, unders, misc, ascii;
    const char* expected;
    const char* shorter_expected;
  };
  const Case cases[] = {
      {false, false, false, false, "a_b *c* 1. d\\e \\\\[x] ", "a_b *c* "},
      {true, false, false, false, "a_b \\*c\\* 1. d\\e \\\\[x] ", "a_b \\*c\\* "},
      {false, true, false, false, "a\\_b *c* 1. d\\e \\\\[x] ", "a\\_b *c* "},
      {false, false, true, false, "a_b *c* 1\\. d\\\\e \\\\\\[x\\] ", "a_b *c* "},
      {false, false, false, true, "a\\_b \\*c\\* 1\\. d\\\\e \\\\\\[x\\] ", "a\\_b \\*c\\* "},
  };
  for (const Case& c : cases) {
    TextNodeRun page("<p>" + text + "</p>" + shorter);
    HtmlOptions options;
    options.escape_asterisks = c.stars;
    options.escape_underscores = c.unders;
    options.escape_misc = c.misc;
    options.escape_ascii = c.ascii;
    EXPECT_EQ(page.run(text, {}, options), c.expected) << c.stars << c.unders << c.misc << c.ascii;
    page.shared.at_document_start = true;
    EXPECT_EQ(page.run(shorter, {}, options), c.shorter_expected) << c.stars << c.unders << c.misc << c.ascii;
  }
  // The ends: a lone space is blank text; a space at either end of a text
  // between inline elements is kept as one.
  TextNodeRun between("<p><b>x</b> y <i>z</i> </p>");
  between.shared.at_document_start = false;
  EXPECT_EQ(between.run(" y ", "**x**"), "**x** y ");
  EXPECT_EQ(between.run(" ", "*z*"), "*z* ");
}

TEST(TextNode, BlankTextBetweenNodes) {
  TextNodeRun inl("<p><b>a</b>\n  <i>b</i></p>");
  inl.shared.at_document_start = false;
  EXPECT_EQ(inl.run("\n  ", "a"), "a ");
  TextNodeRun blocks("<div><p>a</p>\n  <p>b</p></div>");
  blocks.shared.at_document_start = false;
  EXPECT_EQ(blocks.run("\n  ", "a"), "a");
  TextNodeRun nbsp("<p><b>a</b>&nbsp;<i>b</i></p>");
  nbsp.shared.at_document_start = false;
  EXPECT_EQ(nbsp.run("&nbsp;", "a"), "a\xC2\xA0");
  TextNodeRun two("<p><b>a</b>\xC2\xA0\xC2\xA0<i>b</i></p>");
  two.shared.at_document_start = false;
  EXPECT_EQ(two.run("\xC2\xA0\xC2\xA0", "a "), "a \xC2\xA0\xC2\xA0");
}

// The blank test reads eight bytes a step: every length around the word
// size, with a byte that is not one of the four at every position.
TEST(TextNode, BlankHtmlTextAtEveryPosition) {
  const std::string blanks = " \t\n\r";
  for (std::size_t size = 0; size <= 20; ++size) {
    std::string text;
    for (std::size_t k = 0; k < size; ++k) text += blanks[k % 4];
    EXPECT_TRUE(is_blank_html_text(text)) << size;
    for (std::size_t at = 0; at < size; ++at) {
      for (const char other : {'x', '\v', '\f', '\xC2', '\0', '\x8A', '\x2C'}) {
        std::string changed = text;
        changed[at] = other;
        EXPECT_FALSE(is_blank_html_text(changed)) << size << " " << at << " " << int(other);
      }
    }
  }
}

TEST(TextNode, LineEndsByContext) {
  TextNodeRun para("<p>x\n</p>");
  para.shared.at_document_start = false;
  para.ctx.in_paragraph = true;
  EXPECT_EQ(para.run("x\n", "a "), "a x ");

  TextNodeRun before_div("x\n<div>d</div>");
  before_div.shared.at_document_start = false;
  EXPECT_EQ(before_div.run("x\n", "a "), "a x\n");
  EXPECT_EQ(before_div.run("x\n", "a\n\n"), "a\n\nx");

  TextNodeRun before_span("x\n<span>s</span>");
  before_span.shared.at_document_start = false;
  EXPECT_EQ(before_span.run("x\n", "a "), "a x");

  TextNodeRun code("<pre>a\nb</pre>");
  code.ctx.in_code = true;
  EXPECT_EQ(code.run("a\nb"), "a\nb");
  code.ctx.in_table_cell = true;
  EXPECT_EQ(code.run("a\nb"), "a b");

  TextNodeRun item("<li>one\n\ntwo</li>");
  item.ctx.in_list_item = true;
  item.ctx.list_depth = 1;
  EXPECT_EQ(item.run("one\n\ntwo"), "one\n\n    two");

  TextNodeRun strip("<p>a\r\nb</p>");
  HtmlOptions o;
  o.strip_newlines = true;
  EXPECT_EQ(strip.run("a\r\nb", {}, o), "a b");

  TextNodeRun keep("<p>  a   b  </p>");
  HtmlOptions pw;
  pw.preserve_whitespace = true;
  EXPECT_EQ(keep.run("  a   b  ", {}, pw), "  a   b  ");
}

}  // namespace
}  // namespace vornet
