/*
 * Flattens parsed tag attributes into strings so that whole lists can be compared, covering
 * quoting, incomplete input and the end offset.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converter/tier1/parse.h"

namespace vornet::tier1 {
namespace {

// name=value pairs, "name" alone for no value.
std::vector<std::string> parse(std::string_view span, std::size_t end = std::string_view::npos) {
  std::vector<std::string> out;
  for (const TagAttribute& a : parse_tag_attributes(span, 0, end == std::string_view::npos ? span.size() : end))
    out.push_back(a.value ? std::string(a.name) + "=" + std::string(*a.value) : std::string(a.name));
  return out;
}

using V = std::vector<std::string>;

TEST(ParseTagAttributes, Table) {
  EXPECT_EQ(parse(" href=\"a b\" title='x'"), (V{"href=a b", "title=x"}));
  EXPECT_EQ(parse(" disabled id=z"), (V{"disabled", "id=z"}));
  // An unquoted value stops at '/', and the "b.png" after it does not become an attribute either.
  EXPECT_EQ(parse(" src=a/b.png"), (V{"src=a"}));
  EXPECT_EQ(parse(" \t\n "), V{});
  EXPECT_EQ(parse("/>"), V{});
  EXPECT_EQ(parse(">"), V{});
  // A name with '=' but no value after it is dropped; what came before stays.
  EXPECT_EQ(parse(" a=1 x="), (V{"a=1"}));
  EXPECT_EQ(parse(" alt=\"open"), (V{"alt=open"}));
  EXPECT_EQ(parse(" a = 'q' B=\"\""), (V{"a=q", "B="}));
  EXPECT_EQ(parse(" =x"), V{});
}

TEST(ParseTagAttributes, CutAtEndOffset) {
  const std::string_view tag = " title=\"unterminated> more";
  // Offset 20 is the '>', so the unclosed value is cut to bytes 8 to 19.
  const auto attrs = parse_tag_attributes(tag, 0, 20);
  ASSERT_EQ(attrs.size(), 1u);
  EXPECT_EQ(*attrs[0].value, "unterminated");
  EXPECT_EQ(parse(" a=1>", 4), (V{"a=1"}));
}

}  // namespace
}  // namespace vornet::tier1
