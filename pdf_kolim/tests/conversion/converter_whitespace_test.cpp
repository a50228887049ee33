#include <gtest/gtest.h>

#include <re2/re2.h>

#include <random>
#include <string>

#include "converters/file_name.h"
#include "converters/whitespace.h"
#include "platform/unicode_props.h"

namespace pdf_kolim {
namespace {

struct Case {
  std::string_view in, out;
};

TEST(ConverterWhitespaceTest, Patterns) {
  EXPECT_TRUE(EXCESS_NEWLINES_RE().ok());
  EXPECT_TRUE(MULTI_SPACE_RE().ok());
}

TEST(ConverterWhitespaceTest, LimitBlankLines) {
  const Case cases[] = {{"a\n\n\n\n\nb", "a\n\n\nb"},
                        {"\n\n", "\n\n"},
                        {"\n\n\n", "\n\n\n"},
                        {"", ""},
                        {"\n\n\n\na\n\nb\n\n\nc\n\n\n\n\n", "\n\n\na\n\nb\n\n\nc\n\n\n"}};  // runs at both ends
  for (const Case& c : cases) EXPECT_EQ(limit_blank_lines(c.in), c.out) << c.in;
}

TEST(ConverterWhitespaceTest, CollapseInnerSpaces) {
  const Case cases[] = {
      {"a    b", "a b"},
      {"    a  b", "    a b"},
      {"\ta  b", " a b"},                 // a tab gives one space
      {"\u00A0x", "  x"},                  // U+00A0 is two bytes: two spaces
      {"a  b\r\nc   d\n", "a b\nc d"},     // CR LF is one break; the final LF goes
      {"   \nx", "   \nx"},                // a blank line stays spaces
      {"a\t\tb", "a\t\tb"},                // only spaces collapse inside a line
  };
  for (const Case& c : cases) EXPECT_EQ(collapse_inner_spaces(c.in), c.out) << c.in;
}

// The collapse line by line as its contract states it, one byte at a time.
std::string collapsed_by_bytes(std::string_view text) {
  std::string out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    const bool broken = end != std::string_view::npos;
    if (!broken) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    if (broken && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (pos != 0) out += '\n';
    pos = broken ? end + 1 : end;
    const std::string_view rest = platform::unicode::trim_white_space_start(line);
    out.append(line.size() - rest.size(), ' ');
    for (std::size_t i = 0; i < rest.size(); ++i)
      if (!(rest[i] == ' ' && i > 0 && rest[i - 1] == ' ')) out += rest[i];
  }
  return out;
}

TEST(ConverterWhitespaceTest, CollapseInnerSpacesMatchesTheByteScan) {
  // Pairs of spaces at every place of a word and across its end, and
  // single spaces only, in lines of every length.
  // Plain lines (printable ASCII, single spaces) mostly, with now and then
  // one byte that is not, at any place.
  std::mt19937 rng(5);
  const std::string_view fragments[] = {" ", " ", " ", "a", "bc", "\t", "\n", "\r", "\r\n", "\u00A0", "\u3000", "\xC3", "\xFF"};
  const std::string_view plain[] = {" ", "a", "bc", "~", "\n", "\n", "defgh"};
  const std::string_view odd[] = {"  ", "\t", "\r", "\x7F", "\x1F", "\x80", "\u00A0", "\v"};
  for (int round = 0; round < 8000; ++round) {
    std::string text;
    const int n = static_cast<int>(rng() % 48);
    const bool mixed = round % 2 == 0;
    for (int k = 0; k < n; ++k) text += mixed ? fragments[rng() % std::size(fragments)] : plain[rng() % std::size(plain)];
    if (!mixed && rng() % 2 == 0) text.insert(rng() % (text.size() + 1), odd[rng() % std::size(odd)]);
    ASSERT_EQ(collapse_inner_spaces(text), collapsed_by_bytes(text)) << testing::PrintToString(text);
  }
}

TEST(ConverterWhitespaceTest, LimitBlankLinesMatchesTheByteScan) {
  // Runs of line feeds of every length at every place of an eight-byte step.
  std::mt19937 rng(11);
  const std::string_view fragments[] = {"\n", "\n", "\n", "a", " ", "bcdefg"};
  for (int round = 0; round < 5000; ++round) {
    std::string text;
    const int n = static_cast<int>(rng() % 40);
    for (int k = 0; k < n; ++k) text += fragments[rng() % std::size(fragments)];
    std::string expected;
    std::size_t run = 0;
    for (const char c : text) {
      run = c == '\n' ? run + 1 : 0;
      if (run <= 3) expected += c;
    }
    ASSERT_EQ(limit_blank_lines(text), expected) << testing::PrintToString(text);
  }
}

TEST(ConverterWhitespaceTest, RejoinHyphenatedWords) {
  const Case cases[] = {
      {"exam-\nple", "example"},
      {"co-  \r\n  operate", "cooperate"},
      {"co-\t\r\n\toperate", "cooperate"},
      {"X-\nray", "X-\nray"},            // upper case before the hyphen
      {"-\nabc", "-\nabc"},              // first byte
      {"well-known", "well-known"},      // no line break
      {"Anti-\nVirus", "Anti-\nVirus"},  // upper case after
      {"a-\r\r\nb", "a-\r\r\nb"},        // only one carriage return
      {"a-\nb-\nc", "abc"},
  };
  for (const Case& c : cases) EXPECT_EQ(rejoin_hyphenated_words(c.in), c.out) << c.in;
}

TEST(ConverterWhitespaceTest, NormalizeWhitespaceRunsAllThree) {
  EXPECT_EQ(normalize_whitespace("exam-\nple  text\n\n\n\n\nend\n"), "example text\n\n\nend");
}

TEST(FileNameTest, SanitizeFileName) {
  const Case cases[] = {
      {"Chapter 1: Introduction", "Chapter-1-Introduction"},
      {"a / b", "a-b"},
      {"well-known", "well-known"},
      {"a--b", "a-b"},
      {"  ...  ", "untitled"},
      {"Notes...", "Notes"},
      {"x.   ", "x"},
      {"aux", "_aux"},
      {"LPT1", "_LPT1"},
      {"CoN", "_CoN"},
      {"COM10", "COM10"},
      {"CON-2", "CON-2"},
      {"console", "console"},
      {"con.txt", "_con.txt"},  // a device name before an extension is reserved too
      {"nul.tar.gz", "_nul.tar.gz"},
      {"?*|", "untitled"},
      {"\u3000 \t", "untitled"},
      {"a\x01\x7F\xC2\x85" "b", "a-b"},  // control characters and NEL are separators
      {"R\u00E9sum\u00E9 \u65E5\u672C", "R\u00E9sum\u00E9-\u65E5\u672C"},
  };
  for (const Case& c : cases) EXPECT_EQ(sanitize_file_name(c.in, 0), c.out) << c.in;
}

TEST(FileNameTest, CutsOnCharacterBoundaries) {
  std::string title;
  for (int i = 0; i < 50; ++i) title += "\u00E9";  // 100 bytes of two-byte letters
  const std::string stem = sanitize_file_name(title, 0);
  EXPECT_LE(stem.size(), 80U);
  EXPECT_EQ(stem, title.substr(0, 80));
  std::string three;
  for (int i = 0; i < 40; ++i) three += "\u65E5";  // 120 bytes of three-byte letters
  EXPECT_EQ(sanitize_file_name(three, 0), three.substr(0, 78));
  EXPECT_EQ(sanitize_file_name("ab-cd", 3), "ab");    // a '-' left at the cut goes
  EXPECT_EQ(sanitize_file_name("\u65E5", 2), "untitled");
  EXPECT_EQ(sanitize_file_name("console", 3), "_co");  // a cut must not leave a device name
}

}  // namespace
}  // namespace pdf_kolim
