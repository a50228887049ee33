#include "scan/patterns.h"

#include <gtest/gtest.h>

namespace {

using Pairs = std::vector<std::pair<std::string_view, std::string_view>>;

TEST(Patterns, CodePointOffsets) {
  std::vector<std::string_view> pats = {"\xC3\xA9t\xC3\xA9", "t"};
  const auto found = krel::find_patterns_core(pats, "\xF0\x9F\x98\x80 \xC3\xA9t\xC3\xA9 t");
  ASSERT_TRUE(found);
  ASSERT_EQ(found->size(), 2u);
  EXPECT_EQ((*found)[0].start, 2u);
  EXPECT_EQ((*found)[0].end, 5u);
  EXPECT_EQ((*found)[1].start, 6u);
  EXPECT_EQ((*found)[1].index, 1u);
}

TEST(Patterns, ReplaceSizesBeforeSplicing) {
  const Pairs pairs = {{"a", "bb"}, {"ab", "a"}};
  auto r = krel::replace_many_oneshot(pairs, "aab");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->kind, krel::ReplaceOutcome::replaced);
  EXPECT_EQ(r->text, "bba");
  auto same = krel::replace_many_oneshot(Pairs{{"a", "a"}}, "xa");
  EXPECT_EQ(same->kind, krel::ReplaceOutcome::unchanged);
  auto matcher = krel::build_pattern_matcher(std::vector<std::string_view>{"a"});
  const std::vector<std::string_view> values = {"a"};
  // Refused above the ceiling even when the result would be the input.
  const auto big = krel::replace_many_core(*matcher, values, "aaaa", 3);
  EXPECT_EQ(big.kind, krel::ReplaceOutcome::too_large);
  EXPECT_EQ(big.size, 4u);
  EXPECT_EQ(krel::replace_many_core(*matcher, values, "xxxx", 3).kind, krel::ReplaceOutcome::unchanged);
}

TEST(Patterns, MaskedKeepsTheCharacterLength) {
  auto r = krel::replace_masked_oneshot(Pairs{{"cat", "X"}}, U'\u00B7', "the cat sat");
  ASSERT_TRUE(r && *r);
  EXPECT_EQ(**r, "the X\xC2\xB7\xC2\xB7 sat");
  r = krel::replace_masked_oneshot(Pairs{{"\xC3\xA9\xC3\xA9", "abc"}}, U'*', "x\xC3\xA9\xC3\xA9y");
  EXPECT_EQ(**r, "xaby");
}

TEST(Patterns, PairingMessage) {
  auto set = krel::compile_pattern_set(std::vector<std::string_view>{"a", "b", "a"});
  ASSERT_TRUE(set);
  EXPECT_EQ((*set)->distinct, 2u);
  EXPECT_TRUE(krel::pair_replacements(**set, Pairs{{"a", "1"}, {"b", "2"}}));
  EXPECT_EQ(krel::pair_replacements(**set, Pairs{{"a", "1"}}).error(),
            "replacements must pair every compiled pattern with a value (no others): unknown keys [], 1 "
            "pattern(s) missing a value");
  EXPECT_EQ(krel::pair_replacements(**set, Pairs{{"a", "1"}, {"b", "2"}, {"w", ""}, {"x\"", ""}, {"y", ""}, {"z", ""}})
                .error(),
            "replacements must pair every compiled pattern with a value (no others): unknown keys [\"w\", "
            "\"x\\\"\", \"y\", ... and 1 more], 0 pattern(s) missing a value");
}

}  // namespace
