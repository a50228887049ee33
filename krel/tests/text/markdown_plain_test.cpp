#include "text/markdown/markdown_plain.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace krel {
namespace {

struct Case {
  std::string in;
  std::string out;
};

TEST(MarkdownPlain, Blocks) {
  const std::vector<Case> cases = {
      {"", ""},
      {"\n\n---\n```\n```\n|---|\n", ""},
      {"# Title\n\nSome *emphasis* here.\n", "Title\n\nSome emphasis here.\n"},
      {"Title\n-----\nText", "Title\nText\n"},
      {"Title\n=====", "Title\n=====\n"},
      {"***", "***\n"},
      {"\n\nText", "\nText\n"},
      {"| Name | Age |\n|---|---:|\n| Ann | 30 |", "Name | Age\nAnn | 30\n"},
      {"| a |  | b |", "a |  | b\n"},
      {"|  | a |", "a\n"},
      {"| |", ""},
      {"| - | -- |", "- | --\n"},
      {"| a<br>b |", "a b\n"},
      {"a<br>b", "a<br>b\n"},
      {"| `a|b` |", "`a | b`\n"},
      {"a\r\nb\r\n", "a\nb\n"},
      {"```txt\nprint(1)\n```", "print(1)\n"},
      {"```\na\n\n\nb", "a\n\n\nb\n"},
      {"~~~\n```\n~~~", "```\n"},
      {"1. first\n- [x] done\n  - nested", "1. first\ndone\n  nested\n"},
      {"-\n- \nx", "x\n"},
      {"> quoted *text*", "quoted text\n"},
      {"a\n>\nb", "a\n\nb\n"},
      {"> | a | b |", "a | b\n"},
      {"## Title ##", "Title ##\n"},
      {"> ```\n> code\n>   more\n> ```", "code\n  more\n"},
      {"- ```\n  x\n  ```", "x\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(markdown_to_plain_text(c.in, false), c.out) << c.in;
}

TEST(MarkdownPlain, HardBreaksAndReferencesOnlyWhenUnescaping) {
  EXPECT_EQ(markdown_to_plain_text("line one\\", true), "line one\n");
  EXPECT_EQ(markdown_to_plain_text("line one\\", false), "line one\\\n");
  EXPECT_EQ(markdown_to_plain_text("Fish &amp; chips", true), "Fish & chips\n");
  EXPECT_EQ(markdown_to_plain_text("Fish &amp; chips", false), "Fish &amp; chips\n");
}

TEST(GfmStrip, Inline) {
  const std::vector<Case> cases = {
      {"Some *emphasis* here.", "Some emphasis here."},
      {"a **b** c", "a b c"},
      {"~~gone~~", "gone"},
      {"****", "****"},
      {"***", "***"},
      {"2*3*4", "2*3*4"},
      {"snake_case_name", "snake_case_name"},
      {"__x__", "__x__"},
      {"[docs](guide/intro)", "docs (guide/intro)"},
      {"[guide/intro](guide/intro)", "guide/intro"},
      {"[a@b.c](mailto:a@b.c)", "a@b.c"},
      {"[x]()", "x"},
      {"![diagram](img/d.png)", "diagram"},
      {"[a [b] c](d)", "a [b] c (d)"},
      {"[a][b]", "[a][b]"},
      {"**[x](u)**", "x (u)"},
      {"[**x**](u)", "x (u)"},
      {"<b>bold</b>", "<b>bold</b>"},
      {"<https://example.org/x>", "https://example.org/x"},
      {"<x>", "<x>"},
      {"<me@localhost>", "<me@localhost>"},
      {"<me@example.org>", "me@example.org"},
      {"\\*not emphasis\\*", "*not emphasis*"},
      {"`` `code` ``", "`code`"},
      {"a ` lone", "a ` lone"},
      {"`*x* &amp;`", "*x* &amp;"},
      {"\\\\", "\\"},
      {"a\\b", "a\\b"},
  };
  for (const auto& c : cases) EXPECT_EQ(gfm_strip(c.in, true, false), c.out) << c.in;
  EXPECT_EQ(gfm_strip("a<br>b", false, true), "a b");
  EXPECT_EQ(gfm_strip("\\<br>", false, true), "<br>");
  EXPECT_EQ(gfm_strip("a<br>b", false, false), "a<br>b");
  EXPECT_EQ(gfm_strip("Fish &amp; chips", false, false), "Fish &amp; chips");
}

TEST(GfmStrip, CharactersBeyondAscii) {
  const std::vector<Case> cases = {
      // Emphasis between letters of any script is intraword; not between symbols.
      {"\xc3\xa9*x*\xc3\xa9", "\xc3\xa9*x*\xc3\xa9"},
      {"\xe4\xb8\xad*x*\xe4\xb8\xad", "\xe4\xb8\xad*x*\xe4\xb8\xad"},
      {"\xf0\x9f\x98\x80*x*\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80x\xf0\x9f\x98\x80"},
      {"\\\xc3\xa9 *\xc3\xa9*", "\\\xc3\xa9 \xc3\xa9"},
      {"[\xc3\xa9](\xc3\xa9)", "\xc3\xa9"},
      {"<http://\xc3\xa9.org>", "<http://\xc3\xa9.org>"},
      {"` \xe2\x80\x83 `", " \xe2\x80\x83 "},  // blank by Unicode: kept whole
      {"`\xe3\x80\x80 \xe3\x80\x80`", "\xe3\x80\x80 \xe3\x80\x80"},
      // Ill-formed UTF-8 in a line with markup comes back as U+FFFD.
      {"\xff*a*\xc3", "\xef\xbf\xbd" "a" "\xef\xbf\xbd"},
  };
  for (const auto& c : cases) EXPECT_EQ(gfm_strip(c.in, false, false), c.out) << c.in;
  // Without markup the line is copied as it stands.
  EXPECT_EQ(gfm_strip("\xff plain", false, false), "\xff plain");
}

TEST(GfmStrip, NestingIsBounded) {
  // Links nested deeper than the bound keep their innermost syntax.
  std::string deep;
  for (int i = 0; i < 300; ++i) deep += "[";
  deep += "core";
  for (int i = 0; i < 300; ++i) deep += "](u)";
  const std::string out = gfm_strip(deep, false, false);
  EXPECT_NE(out.find("core"), std::string::npos);
  EXPECT_NE(out.find("[core](u)"), std::string::npos);
  EXPECT_EQ(out.rfind(" (u)"), out.size() - 4);
  // Long lines of unmatched or intraword markers come back unchanged.
  std::string flat;
  for (int i = 0; i < 100000; ++i) flat += "x*";
  flat += "x";
  EXPECT_TRUE(gfm_strip(flat, false, false) == flat);
  std::string openers = "**";
  for (int i = 0; i < 100000; ++i) openers += " *a* x";
  EXPECT_EQ(gfm_strip(openers, false, false).size(), openers.size() - 2 * 100000);
}

}  // namespace
}  // namespace krel
