/*
 * Drives the converter with small HTML strings and compares the Markdown, the warnings and the log
 * records it gives back. Many tests are tables whose rows pair an input with its exact output, and
 * a failing row prints its input. Options are set on a separate HtmlOptions for each setting under
 * test, so one setting can't colour the result of another. The tag classifier and the line cleanup
 * are called directly, without a document around them.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "convert_support.h"
#include "converter/main.h"
#include "converter/tag_family.h"
#include "platform/log.h"

namespace vornet {
namespace {

using test::md;
using platform::log::CaptureSink;
using platform::log::Level;

// Closes each div it opens, so the depth of inner is exactly n. The callers use 70, which lies
// between the default limit of 64 and the cap of 1024, and 1100, which lies past both.
std::string nested_divs(std::size_t n, std::string_view inner) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += "<div>";
  s += inner;
  for (std::size_t i = 0; i < n; ++i) s += "</div>";
  return s;
}

TEST(Walk, DepthLimitSkipsDeeperNodesAndWarns) {
  const std::string html = nested_divs(70, "x");
  {
    // The sink has to exist before convert runs, or the log record is missed. The block ends its
    // life before the later conversions, which run into the limit too.
    CaptureSink capture(Level::Warn);
    auto r = convert(html, HtmlOptions{});
    ASSERT_TRUE(r);
    // Text below the limit is lost without failing the conversion: the result is present, its
    // content is empty, and a single warning stands for all the skipped levels.
    EXPECT_EQ(r->content, "");
    ASSERT_EQ(r->warnings.size(), 1u);
    EXPECT_EQ(r->warnings[0].message, "DOM traversal reached the effective depth limit of 64; deeper nodes were skipped.");
    EXPECT_EQ(r->warnings[0].kind, kDepthLimitWarning);
    bool found = false;
    // The log text carries no number; the limit is in the max_depth field instead, unlike the
    // warning, which has it in the sentence.
    for (const auto& rec : capture.records())
      if (rec.message == "DOM traversal reached the effective depth limit; deeper nodes were skipped") {
        found = true;
        EXPECT_EQ(*rec.field("max_depth"), "64");
      }
    EXPECT_TRUE(found);
  }
  HtmlOptions zero;
  // Zero is taken literally, not as "no limit": even a top-level paragraph lies too deep, so its
  // text goes and a warning comes back.
  zero.max_depth = 0;
  auto r0 = convert("<p>x</p>", zero);
  EXPECT_EQ(r0->content, "");
  EXPECT_EQ(r0->warnings.size(), 1u);
  HtmlOptions big;
  // 5000 is cut to 1024. That still lets 70 levels through without a warning, while 1100 levels
  // run into the cap, and the message names 1024 rather than the requested 5000.
  big.max_depth = 5000;
  EXPECT_EQ(effective_depth_limit(big), 1024u);
  auto r1 = convert(nested_divs(70, "x"), big);
  EXPECT_EQ(r1->content, "x\n");
  EXPECT_TRUE(r1->warnings.empty());
  auto r2 = convert(nested_divs(1100, "x"), big);
  EXPECT_EQ(r2->warnings.at(0).message,
            "DOM traversal reached the effective depth limit of 1024; deeper nodes were skipped.");
}

TEST(Walk, ElementsTheWalkDropsOrKeeps) {
  struct Case {
    std::string_view html, expected;
  };
  // Dropped elements take their content with them, while unknown tags pass theirs through. The
  // blank text on both sides of a dropped nav must not widen the gap between the paragraphs, and a
  // title moves into a front matter block ahead of the body.
  const Case cases[] = {
      {"<td>x</td>", ""},
      {"<template><p>x</p></template><noscript>x</noscript>", ""},
      {"<DIV>x</DIV>", "x\n"},
      {"<p>a</p><!-- c --><p>b</p>", "a\n\nb\n"},
      {"<p>a</p><script>alert(1)</script><p>b</p>", "a\n\nb\n"},
      {"<head><title>T</title></head><style>p{}</style><p>x</p>", "---\ntitle: T\n---\n\nx\n"},
      {"<nav><a href='/x'>Home</a></nav><p>Body</p>", "Body\n"},
      {"<p>a<span style='display:none'>secret</span>b</p>", "ab\n"},
      {"<p>a</p>\n<nav>n</nav>  <p>b</p>", "a\n\nb\n"},
      {"<unknown-tag>u</unknown-tag><custom>c</custom>", "uc\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(md(c.html), c.expected) << c.html;
}

TEST(Walk, TagListOptions) {
  HtmlOptions strip;
  // Stripping concerns the tag, not what it holds: the inner paragraph survives and still stands
  // apart from the one before.
  strip.strip_tags = {"div"};
  EXPECT_EQ(md("<p>a</p><div><p>x</p></div>", strip), "a\n\nx\n");
  HtmlOptions upper;
  upper.strip_tags = {"DIV"};
  EXPECT_EQ(md("<div><p>x</p></div>", upper), "x\n");
  HtmlOptions exclude;
  // The second entry has an unclosed bracket. Whatever becomes of it, the first must still remove
  // its paragraph and the other paragraph must stay.
  exclude.exclude_selectors = {"p.ad", "not a [selector"};
  EXPECT_EQ(md("<p class=ad>a</p><p>b</p>", exclude), "b\n");
}

TEST(Walk, EveryTagFamilyIsFound) {
  struct Case {
    std::string_view name;
    TagFamily family;
  };
  // Near misses such as "h7", "blockquotes" and "Div" pin an exact, case-sensitive match on the
  // whole name, so a caller has to pass lower-case names. The empty name is allowed and is
  // Unknown.
  const Case cases[] = {
      {"a", TagFamily::Link},        {"strong", TagFamily::InlineFormat}, {"p", TagFamily::Paragraph},
      {"h6", TagFamily::Heading},    {"br", TagFamily::LineBreak},        {"hgroup", TagFamily::Division},
      {"figcaption", TagFamily::SectionElement}, {"picture", TagFamily::Embedded},
      {"datalist", TagFamily::FormControl},      {"blockquote", TagFamily::Blockquote},
      {"noscript", TagFamily::Dropped},          {"h7", TagFamily::Unknown}, {"", TagFamily::Unknown},
      {"blockquotes", TagFamily::Unknown},       {"Div", TagFamily::Unknown},
  };
  for (const auto& c : cases) EXPECT_EQ(classify_tag(c.name), c.family) << c.name;
}

TEST(Walk, ParagraphsHeadingsAndBreaks) {
  struct Case {
    std::string_view html, expected;
  };
  // A heading must stay on one line, so a break inside it turns into a space, while in a paragraph
  // it becomes two spaces and a newline. A heading of blanks leaves no marker behind.
  const Case cases[] = {
      {"<h2>  Title  </h2><p>x</p>", "## Title\n\nx\n"},
      {"<h2>a<br>b</h2>", "## a b\n"},
      {"<h3>  </h3><p>x</p>", "x\n"},
      {"<p>a<br>b</p>", "a  \nb\n"},
      {"<p>a<br><br>b</p>", "a  \n\nb\n"},
      {"<p><img src=a> <img src=b></p><p><b>a</b> <b>b</b></p>", "![](a)![](b)\n\n**a** **b**\n"},
      // Only a blank text between two void elements is dropped.
      {"<p><img src=a>x<img src=b></p>", "![](a)x![](b)\n"},
      {"<p><img src=a> <b>b</b></p>", "![](a) **b**\n"},
      {"<p><b>a</b> <img src=b></p>", "**a** ![](b)\n"},
      {"<p>one</p><p>two</p><p>three</p>", "one\n\ntwo\n\nthree\n"},
      {"<p>a\nb</p>", "a\nb\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(md(c.html), c.expected) << c.html;

  struct StyleCase {
    HeadingStyle style;
    std::string_view html, expected;
  };
  // The underline is as long as the text in bytes, not characters: the second row has 3 characters
  // in 2 + 1 + 2 = 5 bytes and gets 5 dashes. Markdown has underlined forms for two levels only,
  // so h3 falls back to hashes.
  const StyleCase styles[] = {
      {HeadingStyle::Underlined, "<h1>Title</h1>", "Title\n=====\n"},
      {HeadingStyle::Underlined, "<h2>\xC3\xA9t\xC3\xA9</h2>", "\xC3\xA9t\xC3\xA9\n-----\n"},
      {HeadingStyle::Underlined, "<h3>x</h3>", "### x\n"},
      {HeadingStyle::AtxClosed, "<h2>x</h2>", "## x ##\n"},
  };
  for (const auto& c : styles) {
    HtmlOptions o;
    o.heading_style = c.style;
    EXPECT_EQ(md(c.html, o), c.expected) << c.html;
  }
  HtmlOptions backslash;
  backslash.newline_style = NewlineStyle::Backslash;
  EXPECT_EQ(md("<p>a<br>b</p>", backslash), "a\\\nb\n");
  // A break with nothing after it in its paragraph disappears, and no stray backslash is left at
  // the end.
  EXPECT_EQ(md("<p>a<br></p><p>b</p>", backslash), "a\n\nb\n");
}

TEST(Walk, ReferenceDefinitionsEndTheDocument) {
  // The walk writes no links yet; the collector's rendering is checked
  // directly in the reference tests.
  HtmlOptions o;
  // With the option on but no link collected, nothing may be appended after the text.
  o.reference_links = true;
  EXPECT_EQ(md("<p>x</p>", o), "x\n");
}

TEST(Walk, OutputCleanup) {
  // Three trailing spaces shrink to the two of a hard break, and a final newline is added. Runs of
  // blank lines stay, since collapsing them is a separate step.
  EXPECT_EQ(cleanup_output_lines("a   \n\n\n\nb"), "a  \n\n\n\nb\n");
  std::string s = cleanup_output_lines("a   \n\n\n\nb");
  collapse_blank_lines(s);
  EXPECT_EQ(s, "a  \n\nb\n");
  // Text of white space alone becomes empty, not a lone newline.
  EXPECT_EQ(cleanup_output_lines(" \t\n\n"), "");
  EXPECT_EQ(cleanup_output_lines("x \nt\t \n \n"), "x\nt\n");
  EXPECT_EQ(cleanup_output_lines(""), "");
  // Lines kept as written between changed ones, short and past sixteen
  // bytes; a hard break after a tab; a line of spaces.
  const std::pair<const char*, const char*> cases[] = {
      {"a  \nb   \nc", "a  \nb  \nc\n"},
      {"a\t  \nb", "a  \nb\n"},
      {"x\n   \ny ", "x\n\ny\n"},
      {"0123456789abcdefghij\t\nk", "0123456789abcdefghij\nk\n"},
      {"0123456789abcdefghijklmnopqrstuvwxyz  \n0123456789abcdefghijklmnopqrstuvwxyz \n",
       "0123456789abcdefghijklmnopqrstuvwxyz  \n0123456789abcdefghijklmnopqrstuvwxyz\n"},
  };
  for (const auto& [text, cleaned] : cases) EXPECT_EQ(cleanup_output_lines(text), cleaned) << text;
  // The in-place form gives the same text.
  for (const char* text : {"a   \n\n\n\nb", " \t\n\n", "x \nt\t \n \n", "", "last  ", "a  \nb  \n", "\n\nx",
                           "a  \nb   \nc", "0123456789abcdefghij\t\nk"}) {
    // The in-place form overwrites its argument, so it works on a copy and the original text is
    // left for the other form.
    std::string in_place = text;
    cleanup_output_lines_in_place(in_place);
    EXPECT_EQ(in_place, cleanup_output_lines(text)) << text;
  }
}

}  // namespace
}  // namespace vornet
