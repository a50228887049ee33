#include <gtest/gtest.h>

#include <re2/re2.h>

#include <string>
#include <vector>

#include "pipeline/converters/markdown_patterns.h"
#include "pipeline/converters/markdown_writing.h"

namespace pdf_kolim {
namespace {

TEST(MarkdownWritingTest, PushListBullet) {
  const std::vector<float> indents = {36, 72};
  struct Case {
    std::string line;
    float x;
    std::string out;
  };
  const Case cases[] = {{"", 72, "  - "}, {"", 80, "    - "}, {"", 30, "- "}, {"text ", 200, "text - "}};
  for (Case c : cases) {
    push_list_bullet(c.line, c.x, indents);
    EXPECT_EQ(c.line, c.out) << c.x;
  }
}

TEST(MarkdownWritingTest, FlushCodeBlockAndPushBlock) {
  std::vector<std::string> blocks;
  std::vector<std::string> lines = {" ", ""};
  flush_code_block(lines, blocks);
  EXPECT_TRUE(lines.empty());
  EXPECT_TRUE(blocks.empty());
  lines = {"a", "b"};
  flush_code_block(lines, blocks);
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(blocks, std::vector<std::string>{"```\na\nb\n```"});

  std::string out;
  push_block(out, "", true);
  EXPECT_EQ(out, "\n\n");
  push_block(out, "x = 1", true);
  EXPECT_EQ(out, std::string("\n\n\0x = 1\0\n\n", 11));
  push_block(out, "p", false);
  EXPECT_EQ(out.substr(11), "p\n\n");
}

TEST(MarkdownWritingTest, CloseOpenEmphasis) {
  struct Case {
    std::string line;
    bool bold, italic;
    std::string out;
  };
  const Case cases[] = {{"**bold *both  ", true, true, "**bold *both***  "},
                        {"x ", false, true, "x* "},
                        {"**b", true, false, "**b**"},
                        {"plain ", false, false, "plain "}};
  for (Case c : cases) {
    close_open_emphasis(c.line, c.bold, c.italic);
    EXPECT_EQ(c.line, c.out);
    EXPECT_FALSE(c.bold || c.italic);
  }
}

TEST(MarkdownWritingTest, StripRtlEmphasis) {
  struct Case {
    std::string_view in, out;
  };
  const Case cases[] = {
      {"**\u05E9\u05DC\u05D5\u05DD** world", "\u05E9\u05DC\u05D5\u05DD world"},  // bold Hebrew word
      {"**hello** \u05E9", "**hello** \u05E9"},                                   // bold English word
      {"* \u05E9\u05DC\u05D5\u05DD", "* \u05E9\u05DC\u05D5\u05DD"},               // lone marker stays
      {"*\u0645\u0631\u062D\u0628\u0627*", "\u0645\u0631\u062D\u0628\u0627"},     // italic Arabic
      {"**\u05E9 *x", "**\u05E9 *x"},                                             // no closing pair
      {"no markers", "no markers"},
      {"***", "***"},
      {"****", "****"},
  };
  for (const Case& c : cases) EXPECT_EQ(strip_rtl_emphasis(c.in), c.out) << c.in;
}

TEST(MarkdownWritingTest, SmallOperations) {
  EXPECT_EQ(remove_asterisks("**a** *b*"), "a b");
  EXPECT_EQ(text_piece_to_string(TextPiece{std::string_view("ab")}), "ab");
  EXPECT_EQ(text_piece_to_string(TextPiece{char32_t{0x65E5}}), "\u65E5");
  EXPECT_TRUE(is_new_text("helloworld", " new text "));
  EXPECT_FALSE(is_new_text("helloworld", " hello  world "));
  EXPECT_FALSE(is_new_text("helloworld", " \u3000 "));
  EXPECT_EQ(split_trimmed_nonempty("a\n\n\n\nb", "\n\n"), (std::vector<std::string_view>{"a", "b"}));
  EXPECT_EQ(split_trimmed_nonempty(" a b", ""), (std::vector<std::string_view>{"a", "b"}));
  EXPECT_TRUE(split_trimmed_nonempty("", "\n\n").empty());
}

TEST(MarkdownPatternsTest, CompileAndMatch) {
  for (const re2::RE2* re : {&URL_RE(), &EMAIL_RE(), &NUMERIC_HEADING_RE(), &DROP_CAP_INNER_RE(), &DROP_CAP_SPLIT_RE()})
    EXPECT_TRUE(re->ok()) << re->pattern() << ": " << re->error();

  std::string url;
  EXPECT_TRUE(RE2::PartialMatch("see https://x.org/a.", URL_RE(), &url));
  EXPECT_EQ(url, "https://x.org/a");
  EXPECT_TRUE(RE2::PartialMatch("(see https://x.org/a_(b))", URL_RE(), &url));
  EXPECT_EQ(url, "https://x.org/a_(b))");  // a closing parenthesis is part of the address
  EXPECT_TRUE(RE2::PartialMatch("at https://x.org/a\u00A0next", URL_RE(), &url));
  EXPECT_EQ(url, "https://x.org/a");  // a no-break space ends it

  std::string mail;
  EXPECT_TRUE(RE2::PartialMatch("mail a.b@c.org.", EMAIL_RE(), &mail));
  EXPECT_EQ(mail, "a.b@c.org");
  EXPECT_FALSE(RE2::PartialMatch("a@b.c", EMAIL_RE()));

  struct Case {
    std::string_view line;
    bool match;
  };
  const Case headings[] = {{"# $1,200", true},  {"## 3.5M", true}, {"# 12 hrs", true},   {"# \u20AC5 ", true},
                           {"#\u00A0\u0663", true},                  {"### 5", false},    {"# Q3 2024", false},
                           {"# 5\nx", false}};
  for (const Case& c : headings) EXPECT_EQ(RE2::PartialMatch(c.line, NUMERIC_HEADING_RE()), c.match) << c.line;
  std::string marker, value;
  EXPECT_TRUE(RE2::PartialMatch("## 3.5M", NUMERIC_HEADING_RE(), &marker, &value));
  EXPECT_EQ(marker, "##");
  EXPECT_EQ(value, "3.5M");

  std::string text = "**T heQuick brown**";
  EXPECT_EQ(RE2::GlobalReplace(&text, DROP_CAP_INNER_RE(), "**\\1\\2\\3**"), 1);
  EXPECT_EQ(text, "**TheQuickbrown**");
  text = "**\u00C9 t\u00E9\u00C9t\u00E9** suite";
  EXPECT_EQ(RE2::GlobalReplace(&text, DROP_CAP_SPLIT_RE(), "**\\1\\2\\3**"), 1);
  EXPECT_EQ(text, "**\u00C9t\u00E9\u00C9t\u00E9suite**");
}

}  // namespace
}  // namespace pdf_kolim
