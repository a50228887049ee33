/*
 * Checks the text cleaners against fixed inputs. clean_text turns line breaks into spaces, drops
 * invisible characters and control characters other than tab, and replaces bad UTF-8, while the
 * two collapse functions differ in what they squeeze and trim.
 */
#include <gtest/gtest.h>

#include "shared/text_clean.h"

namespace dovrel {
namespace {

TEST(TextClean, CleanText) {
  struct Case {
    std::string_view in;
    std::string_view out;
  };
  // CR LF counts as one break, so a lone CR before such a pair gives two spaces.
  const Case cases[] = {
      {"a\r\nb", "a b"},
      {"a\r\rb", "a  b"},
      {"a\r\r\nb", "a  b"},
      {"a\nb\n", "a b "},
      {"a\tb\a\u0085c\u00A0d", "a\tbc d"},
      {"co\u00ADop\u200B\uFEFF\x7F", "coop"},
      {"  x  ", "  x  "},
      {"\u00A1\u00E9\u20AC\U0001F600\uFFFD", "\u00A1\u00E9\u20AC\U0001F600\uFFFD"},
      {"\xC3(\x80", "\uFFFD(\uFFFD"},
      {"a\xED\xA0\x80" "b", "a\uFFFD\uFFFD\uFFFDb"},
      {"x\xE2\x82", "x\uFFFD"},
      {"\u00C0\u0644\u063A\u0629 \u07FF", "\u00C0\u0644\u063A\u0629 \u07FF"},
      {"\xD8 \xDF", "\uFFFD \uFFFD"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(clean_text(c.in), c.out) << c.in;
    // The same inside long printable stretches, which are passed over in
    // blocks: every case lands at every offset of a block.
    for (std::size_t lead = 0; lead < 20; ++lead) {
      const std::string pad(lead, 'p'), tail(33, '~');
      EXPECT_EQ(clean_text(pad + std::string(c.in) + tail), pad + std::string(c.out) + tail) << lead << " " << c.in;
    }
  }
}

TEST(TextClean, CollapseWhitespace) {
  EXPECT_EQ(collapse_whitespace(" a \t\n b "), " a b ");
  EXPECT_EQ(collapse_whitespace("a\u3000\u00A0b"), "a b");
  EXPECT_EQ(collapse_whitespace(""), "");
  // The owned variant trims both ends but keeps line breaks and tabs inside the text, where it
  // squeezes runs of spaces.
  EXPECT_EQ(collapse_whitespace_owned("  a   b \n  c  "), "a b \n c");
  EXPECT_EQ(collapse_whitespace_owned("\u3000a\t\tb\u00A0"), "a\t\tb");
  EXPECT_EQ(collapse_whitespace_owned(" \n\u2028 "), "");
  EXPECT_EQ(collapse_whitespace_owned(""), "");
}

}  // namespace
}  // namespace dovrel
