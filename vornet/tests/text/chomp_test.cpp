#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/chomp.h"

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

}  // namespace
}  // namespace vornet
