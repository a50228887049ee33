#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/chomp.h"
#include "text/trim.h"

namespace vornet {
namespace {

struct Parts {
  std::string in, prefix, suffix, body;
};

TEST(Chomp, Inline) {
  const std::vector<Parts> cases = {
      {" a b ", " ", " ", "a b"},
      {"x  \n", "", "  \n", "x"},
      {"x\\\n", "", "\\\n", "x"},
      {" \n", " ", "", ""},
      {"\nx", "", "", "x"},
      {"x\t", "", " ", "x"},
      {"\u00a0x\u00a0", "", "", "x"},
      {"", "", "", ""},
  };
  for (const auto& c : cases) {
    const Chomped r = chomp_inline(c.in);
    EXPECT_EQ(r.prefix, c.prefix) << c.in;
    EXPECT_EQ(r.suffix, c.suffix) << c.in;
    EXPECT_EQ(r.body, c.body) << c.in;
  }
}

TEST(Chomp, BlankInlineTexts) {
  // chomped_blank answers trim_white_space(text).empty() from the chomp.
  for (const std::string text : {"", " ", "\t", "\n", "  \n", "   \n", "\\\n", " \\\n", "\\", "a", " a ", "a  \n",
                                 "\u00a0", "\u00a0  \n", " \u3000\t", "\u3000\\\n", "x\\\n"})
    EXPECT_EQ(chomped_blank(chomp_inline(text)), trim_white_space(text).empty()) << text;
}

TEST(Chomp, Text) {
  const std::vector<Parts> cases = {
      {"a\n\n", "", "\n\n", "a"},
      {"a\r\n\r\n", "", "\n\n", "a"},
      {"a\n\n\n", "", "\n\n", "a"},
      {"\na", " ", "", "a"},
      {"a\n", "", "", "a"},
      {" a b ", " ", " ", "a b"},
      {"\u3000a", " ", "", "a"},
  };
  for (const auto& c : cases) {
    const Chomped r = chomp_text(c.in);
    EXPECT_EQ(r.prefix, c.prefix) << c.in;
    EXPECT_EQ(r.suffix, c.suffix) << c.in;
    EXPECT_EQ(r.body, c.body) << c.in;
    const Chomped ends = chomp_text_ends(c.in);
    EXPECT_EQ(ends.prefix, c.prefix) << c.in;
    EXPECT_EQ(ends.suffix, c.suffix) << c.in;
  }
}

TEST(Chomp, TrimHardBreaks) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a\n b  \nc", "a b  \nc"},
      {"  \nlink", "link"},
      {"link  \n", "link"},
      {"link\\\n", "link"},
      {"\\\nlink", "link"},
      {" \\\n  \n \t", ""},
      {"a\\\\", "a\\\\"},
      {"a\\\n\tb  c", "a\\\n b c"},
      // Labels the borrowing form keeps in place, and near misses.
      {"  plain label ", "plain label"},
      {" a  b ", "a b"},
      {"a\x0B", "a"},
      {"\xC2\xA0" "caf\xC3\xA9\xC2\xA0", "caf\xC3\xA9"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(trim_hard_breaks(in), out) << in;
    const CowText cow = trim_hard_breaks_cow(in);
    EXPECT_EQ(cow.view(), out) << in;
  }
}

TEST(Chomp, BorrowedLabelsMatchTheFullTrim) {
  // The borrowing form reads ASCII eight bytes a step and decodes each byte
  // that may lead a wide space: every character that makes the full trim
  // change more than the end spaces is put at every position of labels
  // around a word's length, beside characters with the same lead byte that
  // change nothing.
  const std::vector<std::string> inserts = {
      "  ", "\t", "\n", "\r", "\x0B", "\x7F", "\x01", "\\\n", "  \n",
      "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x8A", "\xE2\x80\xA8",
      "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80",
      "\xC2\xA9", "\xC3\xA9", "\xE1\x9A\x81", "\xE2\x80\x93", "\xE2\x80\x99", "\xE2\x81\xA0",
      "\xE3\x80\x81", "\xE6\xBC\xA2", " \xC3\xA9 "};
  for (const std::size_t n : {1, 7, 8, 9, 15, 16, 17, 24}) {
    std::string base;
    for (std::size_t k = 0; k < n; ++k) base += k % 4 == 3 ? ' ' : static_cast<char>('a' + k % 26);
    for (const std::string& insert : inserts) {
      for (std::size_t at = 0; at <= base.size(); ++at) {
        for (const std::string& label : {base.substr(0, at) + insert + base.substr(at),
                                         " " + base.substr(0, at) + insert + base.substr(at) + " "}) {
          const CowText cow = trim_hard_breaks_cow(label);
          EXPECT_EQ(cow.view(), trim_hard_breaks(label)) << label;
        }
      }
    }
  }
}

}  // namespace
}  // namespace vornet
