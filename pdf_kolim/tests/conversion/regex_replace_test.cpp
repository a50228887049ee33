/*
 * Checks the converters' replacement and group matching helpers on RE2 patterns. Random texts are
 * put together from pieces that the patterns react to, then replaced once by RE2 and once by the
 * helper. Text and replacement count must both agree.
 */
#include <gtest/gtest.h>

#include <re2/re2.h>

#include <random>
#include <string>

#include "converters/regex_replace.h"

namespace pdf_kolim {
namespace {

// Our replacement must give what RE2's own GlobalReplace gives (this build
// links it): patterns of the converters, groups left unmatched, empty
// matches, escaped backslashes, UTF-8 text.
TEST(RegexReplaceTest, MatchesTheLibraryReplaceOnEveryText) {
  struct Rule {
    const char* pattern;
    const char* rewrite;
  };
  const Rule rules[] = {
      {"\n{3,}", "\n\n\n"},
      {" {2,}", " "},
      {"(https?://[^\\s<>\\[\\]]*[^\\s<>\\[\\].,!?;:])", "[\\0](\\0)"},
      {"([a-zA-Z0-9._%+-]+@[a-zA-Z0-9.-]+\\.[a-zA-Z]{2,})", "[\\0](mailto:\\0)"},
      {"\\*\\*(\\p{Lu}) +(\\p{Ll}+)\\*\\* *(\\p{Ll}+)", "**\\1\\2\\3**"},
      {"(a)|(b)", "<\\1|\\2>"},
      {"x*", "-"},
      {"\\b", "|"},
      {"é|", "\\\\"},
      {"(a)", "\\2"},  // a group the pattern lacks: nothing replaced
  };
  const std::string alphabet[] = {"a", "b", "x", " ", "\n", "é", "中", "**", "D", "rop", "http://", "s.org", "@", "q.de",
                                  ".", "\\"};
  // The fixed seed makes a failing text come up again on each run.
  std::mt19937 rng(7);
  for (const Rule& rule : rules) {
    const re2::RE2 re(rule.pattern);
    ASSERT_TRUE(re.ok()) << rule.pattern;
    for (int round = 0; round < 400; ++round) {
      std::string text;
      // Zero pieces are possible, so the patterns with empty matches also meet an empty text.
      const int pieces = static_cast<int>(rng() % 12);
      for (int k = 0; k < pieces; ++k) text += alphabet[rng() % std::size(alphabet)];
      std::string expected = text, ours = text;
      const int n_expected = RE2::GlobalReplace(&expected, re, rule.rewrite);
      const int n_ours = global_replace(ours, re, rule.rewrite);
      EXPECT_EQ(ours, expected) << rule.pattern << " on '" << text << "'";
      EXPECT_EQ(n_ours, n_expected) << rule.pattern << " on '" << text << "'";
    }
  }
}

TEST(RegexReplaceTest, FullMatchGroups) {
  const re2::RE2 re("(#+) ([0-9.]*)(x?)");
  // The views are filled with parts of the input, so the input must outlive them. Here it is a
  // string literal.
  std::string_view first, second;
  EXPECT_TRUE(full_match_groups("## 1.2", re, first, second));
  EXPECT_EQ(first, "##");
  EXPECT_EQ(second, "1.2");
  // The pattern's second group may match nothing, which counts as success with an empty view.
  EXPECT_TRUE(full_match_groups("# ", re, first, second));
  EXPECT_EQ(second, "");
  EXPECT_FALSE(full_match_groups("## 1.2 and more", re, first, second));
  EXPECT_FALSE(full_match_groups("x## 1", re, first, second));
  const re2::RE2 one_group("(#+)");
  // The pattern would match this text, but it has one group where two are asked for, so the call
  // must return false.
  EXPECT_FALSE(full_match_groups("##", one_group, first, second));
}

}  // namespace
}  // namespace pdf_kolim
