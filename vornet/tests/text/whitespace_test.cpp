#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "text/trim.h"
#include "text/whitespace.h"

namespace vornet {
namespace {

struct Case {
  std::string in, out;
};

TEST(Whitespace, NormalizeCollapsesHorizontalRuns) {
  const std::vector<Case> cases = {
      {"  a \t b  ", " a b "},
      {"a\u00a0\u00a0b", "a b"},
      {"a\u3000b", "a b"},
      {"a\u2000\u200a\u202f\u205f\u1680b", "a b"},
      {"a\u2028b", "a\u2028b"},  // not horizontal white space
      {"a \n b", "a \n b"},
      {"a\u200bb", "a\u200bb"},  // zero width space is no space separator
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_whitespace(c.in), c.out) << c.in;
}

TEST(Whitespace, CowBorrowsWhenNothingChanges) {
  const std::string plain = "a b c";
  const CowText same = normalize_whitespace_cow(plain);
  EXPECT_TRUE(same.is_borrowed());
  EXPECT_EQ(same.data(), plain.data());
  const std::string lines = "a\nb \u00e9";
  EXPECT_TRUE(normalize_whitespace_cow(lines).is_borrowed());
  for (std::string changed : {"a  b", "a\tb", "a\u00a0b", "a \u00a0b"}) {
    const CowText r = normalize_whitespace_cow(changed);
    EXPECT_FALSE(r.is_borrowed()) << changed;
    EXPECT_EQ(r, normalize_whitespace(changed));
  }
}

TEST(Whitespace, CowReadsAsciiWordsAtEveryPosition) {
  // ASCII texts are settled eight bytes a step: a tab or a doubled space
  // anywhere, across a word's start included, makes a copy; a high byte
  // anywhere hands the text to the full reading.
  for (const std::size_t n : {1, 7, 8, 9, 15, 16, 17, 24}) {
    std::string base;
    for (std::size_t k = 0; k < n; ++k) base += k % 3 == 2 ? ' ' : static_cast<char>('a' + k);
    EXPECT_TRUE(normalize_whitespace_cow(base).is_borrowed()) << base;
    for (const std::string insert : {" ", "  ", "\t", "\n", "\n ", "\u00a0", "\u00e9", " \u00e9"}) {
      for (std::size_t at = 0; at <= n; ++at) {
        const std::string text = base.substr(0, at) + insert + base.substr(at);
        const CowText r = normalize_whitespace_cow(text);
        const std::string full = normalize_whitespace(text);
        EXPECT_EQ(r, full) << text;
        EXPECT_EQ(r.is_borrowed(), full == text) << text;
      }
    }
  }
}

TEST(Whitespace, LineBreakOperations) {
  EXPECT_EQ(normalize_whitespace_one_line("a\r\n  b"), "a b");
  EXPECT_EQ(normalize_whitespace_one_line("a\nb"), "a b");
  EXPECT_TRUE(normalize_whitespace_one_line("").is_borrowed());
  EXPECT_TRUE(normalize_whitespace_one_line("a b").is_borrowed());
  EXPECT_EQ(replace_line_break_chars("a\r\nb"), "a  b");
  EXPECT_EQ(line_breaks_to_spaces("a\r\nb"), "a b");
  EXPECT_EQ(line_breaks_to_spaces("a\r\rb"), "a  b");
  EXPECT_EQ(line_breaks_to_spaces("a\r"), "a ");
  const std::string no_breaks = "ab";
  EXPECT_EQ(line_breaks_to_spaces(no_breaks).data(), no_breaks.data());
}

TEST(Whitespace, KeepNewlinesAndRemove) {
  EXPECT_EQ(normalize_whitespace_keep_newlines("a  \n   b\n\nc"), "a \nb\n\nc");
  EXPECT_EQ(normalize_whitespace_keep_newlines("\n x"), "\nx");
  EXPECT_EQ(normalize_whitespace_keep_newlines("a\r\nb"), "a\r\nb");
  EXPECT_EQ(normalize_whitespace_keep_newlines(""), "");
  EXPECT_EQ(remove_whitespace_chars(" a\tb\r\n\f\u00a0"), "ab\f\u00a0");
  EXPECT_EQ(remove_whitespace_chars("  \n\t "), "");
  EXPECT_EQ(remove_whitespace_chars("ab c\r\nd  ef"), "abcdef");
}

TEST(Whitespace, TrimAcrossLongIndentation) {
  const std::string pad(19, ' ');
  const struct {
    std::string text, trimmed;
  } cases[] = {
      {pad + "\n\t" + pad, ""},
      {pad + "a b" + pad, "a b"},
      {pad + "\x08" + pad + "\x0e" + pad, "\x08" + pad + "\x0e"},  // beside the control range
      {pad + "\u00a0" + pad + "x\u3000" + pad, "x"},
      {pad + "\u00e9" + pad, "\u00e9"},
      {"\x89\x89\x89\x89\x89\x89\x89\x89" + pad, "\x89\x89\x89\x89\x89\x89\x89\x89"},  // 9 with the high bit
  };
  for (const auto& c : cases) EXPECT_EQ(trim_white_space(c.text), c.trimmed) << c.text.size();
}

// Both collapsers read one character at a time, as the rules say: each
// horizontal run becomes one space, and after a line feed none (keep_newlines).
std::string collapse_stepwise(std::string_view text, bool keep_newlines) {
  std::string out;
  bool after_line_feed = false, after_space = false;
  for (std::size_t i = 0; i < text.size();) {
    if (const std::size_t len = horizontal_space_length(text, i); len != 0) {
      if (!after_space && !(keep_newlines && after_line_feed)) out.push_back(' ');
      after_space = true;
      i += len;
      continue;
    }
    after_line_feed = text[i] == '\n';
    after_space = false;
    out.push_back(text[i++]);
  }
  return out;
}

TEST(Whitespace, IndentationRunsOfEveryLength) {
  // Runs of spaces and tabs are passed over eight bytes a step: runs of
  // each length around that width, a tab at each place, end the same.
  for (std::size_t n = 0; n <= 20; ++n) {
    for (std::size_t tab = 0; tab <= n; ++tab) {
      std::string run(n, ' ');
      if (tab < n) run[tab] = '\t';
      for (const std::string text : {"a\n" + run + "b", "a" + run + "b", "a " + run, run + "\u00a0" + run + "x"}) {
        EXPECT_EQ(normalize_whitespace_keep_newlines(text), collapse_stepwise(text, true)) << n << " " << tab;
        EXPECT_EQ(normalize_whitespace(text), collapse_stepwise(text, false)) << n << " " << tab;
      }
    }
  }
}

TEST(Whitespace, CollapsersAgreeWithStepwiseRead) {
  // Texts of single and doubled spaces, tabs, line feeds, the multi-byte
  // spaces, lead bytes of other characters and their cut-off forms, long
  // enough to span several 16-byte blocks.
  const std::vector<std::string> pieces = {"a", "bc", " ", " ", "  ", "\t", "\n", "\r", "\u00a0", "\u3000", "\u2000",
                                           "\u205f", "\u1680", "\u00a9", "\u2028", "\xc2", "\xe2\x80", "\u00e9"};
  std::uint32_t state = 7;
  const auto next = [&] { return state = state * 1103515245u + 12345u, (state >> 16) & 0x7FFF; };
  for (int round = 0; round < 4000; ++round) {
    std::string text;
    for (std::size_t k = next() % 40; k > 0; --k) text += pieces[next() % pieces.size()];
    EXPECT_EQ(normalize_whitespace(text), collapse_stepwise(text, false)) << text;
    EXPECT_EQ(normalize_whitespace_keep_newlines(text), collapse_stepwise(text, true)) << text;
    // The one-line collapse is the collapse of the text with its line
    // breaks made spaces, in one pass.
    EXPECT_EQ(normalize_whitespace_one_line(text).view(), normalize_whitespace(replace_line_break_chars(text))) << text;
  }
}

}  // namespace
}  // namespace vornet
