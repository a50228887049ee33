#include "platform/debug_text.h"

#include <gtest/gtest.h>

namespace {

TEST(DebugQuoted, EscapesWhatWouldNotShowAsItself) {
  struct Case {
    std::string input, expected;
  };
  const Case cases[] = {
      {"", R"("")"},
      {"Auto", R"("Auto")"},
      {"a\"b\\\t\x01", R"("a\"b\\\t\u{1}")"},
      {std::string("\n\r\0", 3), R"("\n\r\0")"},
      {"caf\xC3\xA9 x", "\"caf\xC3\xA9 x\""},
      // a combining mark after a letter is escaped as well
      {"e\xCC\x81", R"("e\u{301}")"},
      // a leading combining mark would attach to the quote
      {"\xCC\x81", R"("\u{301}")"},
      // no-break space, zero width space (a format character), private use
      {"\xC2\xA0\xE2\x80\x8B\xEE\x80\x80", R"("\u{a0}\u{200b}\u{e000}")"},
      {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::debug_quoted(c.input), c.expected) << c.input;
}

TEST(DebugQuoted, PrintableRule) {
  EXPECT_TRUE(platform::debug_printable(U' '));
  EXPECT_TRUE(platform::debug_printable(U'\u00e9'));
  EXPECT_FALSE(platform::debug_printable(U'\u0301'));   // Mn, Grapheme_Extend
  EXPECT_FALSE(platform::debug_printable(U'\u200d'));   // zero width joiner: Cf
  EXPECT_FALSE(platform::debug_printable(0x0378));      // unassigned
  EXPECT_FALSE(platform::debug_printable(U'\u2028'));   // line separator
}

}  // namespace
