/*
 * Pins which names count as inline, void or block tags, and when ASCII lowercasing reuses the
 * bytes it is given.
 */
#include <gtest/gtest.h>

#include <string>

#include "text/tag_tests.h"

namespace vornet {
namespace {

TEST(TagTests, InlineVoidAndBlockNames) {
  for (const char* name : {"a", "wbr", "area", "span", "picture", "textarea", "progress", "input"})
    EXPECT_TRUE(is_inline_element(name)) << name;
  // Inline names match whole and in lowercase only, so "Span" fails, while the void test below
  // accepts "BR".
  for (const char* name : {"B", "Span", "strike", "big", "div", "svg", "", "textareas"})
    EXPECT_FALSE(is_inline_element(name)) << name;
  for (const char* name : {"br", "BR", "Img", "source", "wbr", "col"}) EXPECT_TRUE(is_void_element(name)) << name;
  for (const char* name : {"", "p", "brr", "sources"}) EXPECT_FALSE(is_void_element(name)) << name;
  EXPECT_TRUE(is_block_tag("div", false));
  EXPECT_FALSE(is_block_tag("div", true));
  for (const char* name : {"span", "tbody", "DIV", "", "details", "td"}) EXPECT_FALSE(is_block_tag(name, false));
  EXPECT_TRUE(is_block_element("figcaption"));
  EXPECT_FALSE(is_block_element("a"));
}

TEST(TagTests, LowercaseCopiesOnlyWhenNeeded) {
  const std::string lower = "abc";
  const CowText same = ascii_lowercase_cow(CowText::borrowed(lower));
  EXPECT_TRUE(same.is_borrowed());
  EXPECT_EQ(same.data(), lower.data());
  EXPECT_EQ(ascii_lowercase_cow(CowText::borrowed("AbC")), "abc");
  // Only ASCII letters change: both bytes of U+00C4 pass through and the B is lowered.
  EXPECT_EQ(ascii_lowercase_cow(CowText::borrowed("\u00c4B")), "\u00c4b");
  CowText owned = CowText::owned(std::string(40, 'X'));
  // Taken before the move. Forty bytes exceed the usual small-string storage, so the text sits on
  // the heap and moving keeps its address.
  const char* buffer = owned.data();
  const CowText lowered = ascii_lowercase_cow(std::move(owned));
  EXPECT_EQ(lowered, std::string(40, 'x'));
  EXPECT_EQ(lowered.data(), buffer);  // lowered in place
}

}  // namespace
}  // namespace vornet
