/*
 * Checks the last pass over finished Markdown, which refills long lines when wrapping is on. The
 * table of cases drives the whole pass, the helper test covers the recognisers for list items and
 * quotes that decide how a line is treated, and the last test goes in through HTML. Text is
 * refilled only where a line break does not change its meaning; headings, fences, tables and
 * indented code keep their lines.
 */
#include "wrapper/utils.h"

#include <gtest/gtest.h>

#include "../convert/convert_support.h"

namespace vornet {
namespace {

// Metadata extraction is off unless asked for, so a leading "---" is ordinary text in the cases
// that do not test front matter.
std::string wrapped(std::string_view markdown, std::uint64_t width, bool metadata = false) {
  HtmlOptions o;
  o.wrap = true;
  o.wrap_width = width;
  o.extract_metadata = metadata;
  return finalize_markdown(markdown, o);
}

TEST(Wrap, OffReturnsTheInput) {
  HtmlOptions o;
  const std::string_view text = "a  very long line that would wrap\r\n\r\n> q\r\n";
  // With wrapping off even the CR LF line ends survive; the pass turns them into LF only when it
  // is on.
  EXPECT_EQ(finalize_markdown(text, o), text);
}

// A paragraph ends with a blank line, while a heading, quote, list, table or indented code block
// ends with a single newline.
TEST(Wrap, Pass) {
  // The width is inclusive and counts the prefix: "aa bb" fits in 5, "> aa bb" in 7 and "1. aa bb"
  // in 8. Continuation lines of an item are indented to where its text starts, three columns for
  // "1. ". A word longer than the width gets its own line uncut, so width 0 puts each word on its
  // own line.
  struct Case {
    const char* name;
    std::string_view in;
    std::uint64_t width;
    std::string_view out;
  } cases[] = {
      {"fits: spacing kept", "a  b", 80, "a  b\n\n"},
      {"one word", "word", 80, "word\n\n"},
      {"two paragraphs", "one\n\ntwo", 80, "one\n\ntwo\n\n"},
      {"greedy at the width", "aa bb cc dd", 5, "aa bb\ncc dd\n\n"},
      {"CR LF becomes LF", "aa bb cc\r\n\r\n# H\r\n", 5, "aa bb\ncc\n\n# H\n"},
      {"heading never wrapped", "text\n# a heading much longer than ten", 10,
       "text\n\n# a heading much longer than ten\n"},
      {"two blank lines after a heading", "# H\n\n\nx", 80, "# H\n\n\nx\n\n"},
      {"long address alone", "see https://example.com/a/very/long/path now", 12,
       "see\nhttps://example.com/a/very/long/path\nnow\n\n"},
      {"fence verbatim", "```\n- not an item that is long\n> no quote\n```\nx", 5,
       "```\n- not an item that is long\n> no quote\n```\nx\n\n"},
      {"quote fence is quote text", "> ```\n> code\n> ```", 80, "> ``` code ```\n"},
      {"quote prefixes normalize", "> a\n>b", 80, "> a b\n"},
      {"nested quote starts anew", "> a\n> > b", 80, "> a\n> > b\n"},
      {"lone quote marker", "> a\n>\n> b", 80, "> a\n>\n> b\n"},
      {"quote wraps under its prefix", "> aa bb cc", 7, "> aa bb\n> cc\n"},
      {"single link item", "- [a long link text](docs/page.html)", 10, "- [a long link text](docs/page.html)\n"},
      {"ordered item continuation", "1. aa bb cc dd", 8, "1. aa bb\n   cc dd\n"},
      {"empty bullet", "-", 80, "-\n"},
      {"emphasis is text", "*word* and more", 80, "*word* and more\n\n"},
      {"table row", "| a | b |\n|---|---|", 3, "| a | b |\n|---|---|\n"},
      {"indented code", "    code line that is long", 5, "    code line that is long\n"},
      {"indented item wraps", "    - aa bb cc", 12, "    - aa bb\n      cc\n"},
      {"two-space indent is text", "  aa", 80, "aa\n\n"},
      {"width 0: a word per line", "aa bb\n\n> cc dd\n\n- ee ff", 0, "aa\nbb\n\n> cc\n> dd\n\n- ee\n  ff\n"},
      {"multibyte white space splits", "aa\xE3\x80\x80" "bb cc", 5, "aa bb\ncc\n\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(wrapped(c.in, c.width), c.out) << c.name;
}

TEST(Wrap, FrontMatterPassesVerbatim) {
  const std::string_view in = "---\nmeta-description: a rather long value here\ntitle: T\n---\n\naa bb cc";
  // The long description line stays whole at width 5, while the text after the block is wrapped.
  EXPECT_EQ(wrapped(in, 5, true), "---\nmeta-description: a rather long value here\ntitle: T\n---\n\naa bb\ncc\n\n");
  // Without metadata extraction the same lines are ordinary text.
  EXPECT_EQ(wrapped("---\nx: y\n---", 80, false), "--- x: y ---\n\n");
}

TEST(Wrap, Helpers) {
  EXPECT_TRUE(is_ordered_marker("1."));
  EXPECT_TRUE(is_ordered_marker("12) x"));
  EXPECT_TRUE(is_ordered_marker("3.)"));
  // The digits must be directly followed by a dot or parenthesis: a number alone or a dot alone
  // does not count, and neither does "1.2.".
  for (std::string_view no : {".", "a.", "1.2.", "1", ""}) EXPECT_FALSE(is_ordered_marker(no)) << no;
  // A marker needs a space after it, which keeps negative numbers, decimals and emphasis from
  // turning into list items.
  EXPECT_FALSE(parse_list_item("-5 degrees"));
  EXPECT_FALSE(parse_list_item("1.5 kg"));
  EXPECT_FALSE(parse_list_item("*emph*"));
  auto item = parse_list_item("  *   x");
  ASSERT_TRUE(item);
  EXPECT_EQ(item->indent, "  ");
  // The marker keeps one space however many the source had; the rest are dropped, not passed on as
  // content.
  EXPECT_EQ(item->marker, "* ");
  EXPECT_EQ(item->content, "x");
  auto q = split_quote_prefix("  >  > x");
  ASSERT_TRUE(q);
  // The prefix is returned with its spacing as written. Evening it out, as with ">b" in the cases
  // above, is not done here.
  EXPECT_EQ(q->prefix, "  >  > ");
  EXPECT_EQ(q->content, "x");
  q = split_quote_prefix(">>x");
  ASSERT_TRUE(q);
  EXPECT_EQ(q->prefix, ">>");
  // The prefix alone is wider than 3, yet each line still takes one word, so wrapping always moves
  // forward.
  EXPECT_EQ(wrap_with_prefix("> > ", "aa bb", 3), "> > aa\n> > bb");
}

TEST(Wrap, ThroughConversion) {
  HtmlOptions o;
  o.wrap = true;
  // Both "three four" and "- five six" fill the 10 columns exactly.
  o.wrap_width = 10;
  EXPECT_EQ(test::md("<p>one two three four</p><ul><li>five six seven</li></ul>", o),
            "one two\nthree four\n\n- five six\n  seven\n");
  o.wrap = false;
  EXPECT_EQ(test::md("<p>one two three four</p>", o), "one two three four\n");
}

}  // namespace
}  // namespace vornet
