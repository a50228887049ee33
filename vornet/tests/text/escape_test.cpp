#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/link_label_escape.h"
#include "text/link_target.h"
#include "text/markdown_escape.h"
#include "text/table_cell_escape.h"

namespace vornet {
namespace {

struct Case {
  std::string in, out;
};

enum Flags { kNone = 0, kSymbols = 1, kStars = 2, kUnderscores = 4, kAll = 8 };

CowText escape(const std::string& text, int flags) {
  return escape_markdown(text, flags & kSymbols, flags & kStars, flags & kUnderscores, flags & kAll);
}

TEST(MarkdownEscape, FlagSets) {
  struct FlagCase {
    int flags;
    std::string in, out;
  };
  const std::vector<FlagCase> cases = {
      {kNone, "a\\*b", "a\\\\*b"},
      {kNone, "C:\\", "C:\\\\"},
      {kNone, "a\\\nb", "a\\\\\nb"},
      {kSymbols, "1. item", "1\\. item"},
      {kSymbols, "3) x", "3\\) x"},
      {kSymbols, "a.b", "a.b"},
      {kSymbols, "(a)", "(a)"},
      {kSymbols, ".5", ".5"},
      {kSymbols, "# x", "\\# x"},
      {kSymbols, "a-b", "a\\-b"},
      {kSymbols, "<br>", "\\<br\\>"},
      {kSymbols, "a\\b", "a\\\\b"},
      {kStars, "**bold**", "\\*\\*bold\\*\\*"},
      {kStars, "_x_", "_x_"},
      {kUnderscores, "_x_", "\\_x\\_"},
      {kUnderscores, "*x*", "*x*"},
      {kAll, "a.b!", "a\\.b\\!"},
      {kAll, "a\\b", "a\\\\b"},
      {kAll, "\u00e9 1 x", "\u00e9 1 x"},
  };
  for (const auto& c : cases) EXPECT_EQ(escape(c.in, c.flags), c.out) << c.in << " flags " << c.flags;
}

TEST(MarkdownEscape, QuickTestBorrows) {
  for (std::string text : {"a\\b", "1. item", "# Title", "*x*", ""}) {
    const CowText r = escape(text, kNone);
    EXPECT_TRUE(r.is_borrowed()) << text;
    EXPECT_EQ(r.data(), text.data());
  }
  for (int flags : {kSymbols, kStars, kUnderscores, kAll}) EXPECT_TRUE(escape("", flags).is_borrowed());
  std::string out = "x";
  escape_markdown_into(out, "_a*", false, true, true, false);
  EXPECT_EQ(out, "x\\_a\\*");
}

TEST(MarkdownEscape, CandidatesAtEveryPositionOfLongText) {
  // Long texts are passed over eight bytes at a time: a candidate is found
  // wherever it sits, and a digit before a '.' is seen across the stride.
  const std::string letters = "abcdefghijklmnopqrstu";
  for (std::size_t k = 0; k <= letters.size(); ++k) {
    const std::string head = letters.substr(0, k), tail = letters.substr(k);
    EXPECT_EQ(escape(head + "*" + tail, kStars), head + "\\*" + tail) << k;
    EXPECT_EQ(escape(head + "\\" + tail, kNone), head + (tail.empty() ? "\\\\" : "\\") + tail) << k;
    EXPECT_EQ(escape(head + "7." + tail, kSymbols), head + "7\\." + tail) << k;
    EXPECT_EQ(escape(head + "*_" + tail + "*", kStars | kUnderscores), head + "\\*\\_" + tail + "\\*") << k;
  }
}

TEST(LinkBrackets, NestedLinksAndStrayBrackets) {
  const std::vector<Case> cases = {
      {"see [a](b)", "see \\[a\\](b)"},
      {"[a][b]", "\\[a\\][b]"},
      {"![i](s) x", "![i](s) x"},
      {"a]b", "a\\]b"},
      {"[a", "[a"},
      {"x[1]", "x[1]"},
      {"\\[a](b)", "\\[a\\](b)"},
      {"\\\\[a](b)", "\\\\\\[a\\](b)"},
  };
  for (const auto& c : cases) EXPECT_EQ(escape_link_brackets(c.in), c.out) << c.in;
  const std::string plain = "plain";
  EXPECT_EQ(escape_link_brackets(plain).data(), plain.data());
  // Brackets that need no escape leave the label borrowed, on both sides
  // of the in-place length.
  for (const std::string& cite : std::vector<std::string>{"[12]", "a [b] c [d]", std::string(70, 'a') + "[1]"})
    EXPECT_EQ(escape_link_brackets(cite).data(), cite.data()) << cite;
}

TEST(LinkBrackets, LabelsAroundTheInPlaceLength) {
  // Short labels keep their marks in place, long ones on the heap: the
  // same escapes on both sides of 64 bytes, with brackets open to the
  // deepest and a stray one at the last byte.
  for (const std::size_t n : {1, 15, 16, 17, 31, 32, 33, 63, 64, 65, 130}) {
    std::string nested, escaped;
    for (std::size_t k = 0; k < n; ++k) nested += "[", escaped += "\\[";
    nested += "a", escaped += "a";
    for (std::size_t k = 0; k < n; ++k) nested += "](x)", escaped += "\\](x)";
    EXPECT_EQ(escape_link_brackets(nested).view(), escaped) << n;
    const std::string stray = std::string(n - 1, 'a') + "]";
    EXPECT_EQ(escape_link_brackets(stray).view(), std::string(n - 1, 'a') + "\\]") << n;
  }
}

TEST(TableCellPipes, EveryPipeEscapedOnce) {
  const std::vector<Case> cases = {
      {"a|b", "a\\|b"},
      {"a\\|b", "a\\|b"},
      {"|", "\\|"},
      {"`x|y`", "`x\\|y`"},                     // code spans too
      {"``a`|`b`` |", "``a`\\|`b`` \\|"},       // double-backtick span with single backticks inside
      {"`x\\|y`", "`x\\\\|y`"},                 // a backslash is literal in code
      {"`a|b", "`a\\|b"},                       // an unclosed backtick protects nothing
      {"a\\", "a\\"},
  };
  for (const auto& c : cases) EXPECT_EQ(escape_table_cell_pipes(c.in), c.out) << c.in;
}

TEST(TableCellPipes, MarksAtEveryPositionOfLongRuns) {
  // The plain bytes between marks are copied a run at a time: a mark at
  // any offset of a run, past the sixteen bytes a search step reads, is
  // still found.
  for (std::size_t len = 1; len <= 40; ++len) {
    for (std::size_t at = 0; at < len; ++at) {
      const std::string head(at, 'a'), tail(len - at - 1, 'b');
      EXPECT_EQ(escape_table_cell_pipes(head + "|" + tail), head + "\\|" + tail) << len << " " << at;
      EXPECT_EQ(escape_table_cell_pipes(head + "\\|" + tail), head + "\\|" + tail) << len << " " << at;
      EXPECT_EQ(escape_table_cell_pipes(head + "`x" + tail + "|`"), head + "`x" + tail + "\\|`") << len << " " << at;
      EXPECT_EQ(escape_all_pipes(head + "|" + tail + "|"), head + "\\|" + tail + "\\|") << len << " " << at;
    }
  }
}

TEST(TableCellPipes, UnclosedRunsOfManyLengthsStayLinear) {
  // Runs of every length up to 3,000, none closed: one read to the end.
  std::string cell;
  for (std::size_t len = 1; len <= 3000; ++len) cell.append(len, '`').append("|");
  const std::string out = escape_table_cell_pipes(cell);
  EXPECT_EQ(out.size(), cell.size() + 3000);
}

TEST(LinkTarget, FirstDestination) {
  const std::vector<Case> cases = {
      {"[a](b)", "b"},
      {"see [a](u1) and [c](u2)", "u1"},
      {"x](y)", "x](y)"},
      {"[x] (y)", "[x] (y)"},
      {"[a]()", "[a]()"},
      {"[a](b", "[a](b"},
      {"[a](b (c))", "b (c"},
      {"[a](b 't')", "b 't'"},
      {"[a] b](c)", "c"},
  };
  for (const auto& c : cases) EXPECT_EQ(markdown_link_target(c.in), c.out) << c.in;
  const std::string plain = "https://x.org/a";
  EXPECT_EQ(markdown_link_target(plain).data(), plain.data());
}

}  // namespace
}  // namespace vornet
