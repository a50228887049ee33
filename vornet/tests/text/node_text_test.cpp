#include <gtest/gtest.h>

#include <string>

#include "text/node_text.h"

namespace vornet {
namespace {

TEST(NodeText, UnicodeBlank) {
  const std::string indent(40, ' ');
  const struct {
    std::string text;
    bool blank;
  } cases[] = {
      {"", true},
      {" \t\n\v\f\r", true},
      {indent + "\n\t\t" + indent, true},
      {indent + "\u00a0\u3000" + indent, true},
      {indent + "x" + indent, false},
      {indent + "\x08" + indent, false},  // 8, beside the control range
      {indent + "\x0e", false},           // 14, just past it
      {indent + "\u00e9", false},
      {"\u200b", false},  // zero width space is no white space
  };
  for (const auto& c : cases) EXPECT_EQ(is_unicode_blank(c.text), c.blank) << c.text.size();
}

}  // namespace
}  // namespace vornet
