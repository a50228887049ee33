/*
 * Checks the leftmost-longest matcher against hand-written cases, a brute-force oracle and its own
 * build limits. Matches are compared as (start, end, pattern index) triples with an exclusive end,
 * collected by one helper from the matcher's callback and produced by the oracle in the same form.
 * Random pattern sets are built twice, once per internal representation, and both must agree with
 * the oracle. The remaining tests cover the switch to the sparse form, duplicate patterns, exact
 * look-up and refused input.
 */
#include "platform/aho_corasick.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {

using platform::LeftmostLongest;
using Triple = std::tuple<std::size_t, std::size_t, std::uint32_t>;

std::vector<Triple> scan(const LeftmostLongest& m, std::string_view text) {
  std::vector<Triple> out;
  m.for_each_match(text, [&](std::size_t s, std::size_t e, std::uint32_t id) { out.emplace_back(s, e, id); });
  return out;
}

// Leftmost-longest by definition: the earliest start, the longest pattern
// there, the lowest index among equal ones, resuming at the match's end.
std::vector<Triple> oracle(const std::vector<std::string>& pats, std::string_view text) {
  std::vector<Triple> out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    bool found = false;
    for (std::size_t s = pos; s < text.size() && !found; ++s) {
      std::size_t best_len = 0;
      std::uint32_t best = 0;
      for (std::size_t i = 0; i < pats.size(); ++i) {
        // The strict comparison keeps the lowest index among equal patterns: for {"x", "x"} the
        // second is no longer than the first, so 0 stands. Near the end of the text substr comes
        // back short, so a pattern that would overrun it cannot compare equal.
        if (pats[i].size() > best_len && text.substr(s, pats[i].size()) == pats[i]) {
          best_len = pats[i].size();
          best = static_cast<std::uint32_t>(i);
        }
      }
      if (best_len) {
        out.emplace_back(s, s + best_len, best);
        pos = s + best_len;
        found = true;
      }
    }
    // Without a match pos has not moved, so going round again would never end.
    if (!found) break;
  }
  return out;
}

// A dfa_limit of 0 forces the sparse form. The views are gone once this returns, so the matcher
// must not depend on them.
LeftmostLongest build(const std::vector<std::string>& pats, std::size_t dfa_limit = platform::kMaxDfaEntries) {
  std::vector<std::string_view> views(pats.begin(), pats.end());
  auto m = LeftmostLongest::build(views, platform::kMaxPatternBytes, dfa_limit);
  EXPECT_TRUE(m.has_value());
  return std::move(*m);
}

TEST(LeftmostLongest, Basics) {
  struct Case {
    std::vector<std::string> pats;
    std::string text;
    std::vector<Triple> want;
  };
  // The cases with "abcd" test falling back from a failed longer pattern: in "abce" it breaks at
  // 'e', yet "bc", which began inside it at 1, must still be reported as {1, 3}. Offsets count
  // bytes, so the two-byte "\xC3\xA9" ends at 3.
  const Case cases[] = {
      {{"a", "ab"}, "abc", {{0, 2, 1}}},
      {{"aa"}, "aaaa", {{0, 2, 0}, {2, 4, 0}}},
      {{"x", "x"}, "xx", {{0, 1, 0}, {1, 2, 0}}},
      {{"he", "hers"}, "hers", {{0, 4, 1}}},
      {{"abcd", "bc"}, "abce", {{1, 3, 1}}},
      {{"abcde", "bc", "cdf"}, "abcdf", {{1, 3, 1}}},
      {{"b", "abcd", "bc"}, "abce", {{1, 3, 2}}},
      {{"ab", "abc"}, "xabcx", {{1, 4, 1}}},
      {{"\xC3\xA9"}, "a\xC3\xA9", {{1, 3, 0}}},
      {{"abc"}, "ab", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(scan(build(c.pats), c.text), c.want) << c.text;
  }
}

TEST(LeftmostLongest, AgreesWithOracleOnRandomSets) {
  std::mt19937 rng(7);
  for (int round = 0; round < 3000; ++round) {
    // Two to four letters make overlaps, shared prefixes and duplicates frequent.
    const int alphabet = 2 + static_cast<int>(rng() % 3);
    auto word = [&](std::size_t max_len) {
      // At least one letter, since build refuses an empty pattern.
      std::string w(1 + rng() % max_len, 'a');
      for (char& ch : w) ch = static_cast<char>('a' + rng() % alphabet);
      return w;
    };
    std::vector<std::string> pats(1 + rng() % 8);
    for (auto& p : pats) p = word(5);
    const std::string text = word(40);
    const auto want = oracle(pats, text);
    const LeftmostLongest dense = build(pats);
    const LeftmostLongest sparse = build(pats, 0);
    // Asserting the representation ensures that the two scans below exercise different code.
    ASSERT_TRUE(dense.uses_dense_table());
    ASSERT_FALSE(sparse.uses_dense_table());
    ASSERT_EQ(scan(dense, text), want) << "round " << round;
    ASSERT_EQ(scan(sparse, text), want) << "round " << round;
    ASSERT_EQ(dense.count(text), want.size());
  }
}

TEST(LeftmostLongest, LargeSetsFallBackToTheSparseTrie) {
  // Enough states and byte classes to pass the dense-table limit.
  std::mt19937 rng(11);
  std::vector<std::string> pats;
  std::size_t bytes = 0;
  while (bytes < platform::kMaxDfaEntries / 200 + 4096) {
    std::string w(3 + rng() % 12, ' ');
    for (char& ch : w) ch = static_cast<char>(1 + rng() % 254);
    bytes += w.size();
    pats.push_back(w);
  }
  const LeftmostLongest big = build(pats);
  EXPECT_FALSE(big.uses_dense_table());
  std::string text;
  for (int i = 0; i < 200; ++i) text += pats[rng() % pats.size()];
  EXPECT_GE(big.count(text), 200u);
}

TEST(LeftmostLongest, DuplicatesAndLookup) {
  const LeftmostLongest m = build({"b", "a", "b", "ab"});
  // Each index maps to the first equal pattern, so the second "b" (2) gives 0, while "ab" keeps 3
  // rather than closing the gap.
  EXPECT_EQ(std::vector<std::uint32_t>(m.duplicate_remap().begin(), m.duplicate_remap().end()),
            (std::vector<std::uint32_t>{0, 1, 0, 3}));
  EXPECT_EQ(m.find_pattern("b"), 0u);
  EXPECT_EQ(m.find_pattern("ab"), 3u);
  EXPECT_EQ(m.find_pattern("a"), 1u);
  EXPECT_EQ(m.find_pattern("abc"), std::nullopt);
  EXPECT_EQ(m.find_pattern(""), std::nullopt);
}

TEST(LeftmostLongest, BuildLimitAndEmptyPatterns) {
  std::vector<std::string_view> pats = {"abcd", "efgh"};
  // The limit is inclusive: the patterns hold 4 + 4 = 8 bytes, so 7 refuses them and 8 accepts
  // them.
  auto refused = LeftmostLongest::build(pats, 7);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(),
            "pattern automaton build limit: the patterns hold 8 bytes, above the 7-byte limit (kMaxPatternBytes); "
            "use fewer or shorter patterns");
  EXPECT_TRUE(LeftmostLongest::build(pats, 8).has_value());
  std::vector<std::string_view> empty = {"a", ""};
  EXPECT_EQ(LeftmostLongest::build(empty).error(), "empty pattern");
  // A set with no patterns is valid and matches nothing, unlike a set containing an empty pattern.
  const auto none = LeftmostLongest::build({});
  ASSERT_TRUE(none.has_value());
  EXPECT_EQ(none->count("anything"), 0u);
}

}  // namespace
