// The diff engine against an LCS oracle and the opcode invariants.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "rank/diff.h"

namespace krel {
namespace {

std::uint64_t lcs_oracle(const std::u32string& a, const std::u32string& b) {
  std::vector<std::uint64_t> prev(b.size() + 1, 0), cur(b.size() + 1, 0);
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j)
      cur[j] = a[i - 1] == b[j - 1] ? prev[j - 1] + 1 : std::max(prev[j], cur[j - 1]);
    std::swap(prev, cur);
  }
  return prev[b.size()];
}

std::string utf8(const std::u32string& s) {
  std::string out;
  for (char32_t c : s) {
    if (c < 0x80) out.push_back(static_cast<char>(c));
    else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// Opcodes are contiguous, never empty or adjacent-equal, equal ranges hold
// equal units, and replaying them gives b.
void check_opcodes(const std::u32string& a, const std::u32string& b, const std::vector<DiffOpcode>& ops) {
  std::uint64_t i = 0, j = 0;
  std::u32string replay;
  for (std::size_t k = 0; k < ops.size(); ++k) {
    const DiffOpcode& op = ops[k];
    ASSERT_EQ(op.i1, i);
    ASSERT_EQ(op.j1, j);
    ASSERT_FALSE(op.i1 == op.i2 && op.j1 == op.j2);
    if (k) {
      ASSERT_FALSE(op.tag == OpcodeTag::Equal && ops[k - 1].tag == OpcodeTag::Equal);
    }
    switch (op.tag) {
      case OpcodeTag::Equal:
        ASSERT_EQ(a.substr(op.i1, op.i2 - op.i1), b.substr(op.j1, op.j2 - op.j1));
        break;
      case OpcodeTag::Delete: ASSERT_EQ(op.j1, op.j2); break;
      case OpcodeTag::Insert: ASSERT_EQ(op.i1, op.i2); break;
      case OpcodeTag::Replace: ASSERT_TRUE(op.i1 < op.i2 && op.j1 < op.j2); break;
    }
    replay += b.substr(op.j1, op.j2 - op.j1);
    i = op.i2;
    j = op.j2;
  }
  ASSERT_EQ(i, a.size());
  ASSERT_EQ(j, b.size());
  ASSERT_EQ(replay, b);
}

TEST(Diff, RandomPairsKeepInvariantsAndMatchTheLcs) {
  std::mt19937 rng(14);
  const char32_t alphabet[] = {U'a', U'b', U'c', U'\u00e9', U'\u4e2d'};
  for (int round = 0; round < 20000; ++round) {
    std::u32string a, b;
    const int na = rng() % 24, nb = rng() % 24, k = 1 + rng() % 5;
    for (int i = 0; i < na; ++i) a.push_back(alphabet[rng() % k]);
    for (int i = 0; i < nb; ++i) b.push_back(alphabet[rng() % k]);
    const std::string ua = utf8(a), ub = utf8(b);
    auto ops = diff_chars_with_deadline(ua, ub, std::nullopt);
    ASSERT_TRUE(ops.has_value());
    check_opcodes(a, b, *ops);
    const MatchCount mc = diff_match_count(ua, ub, std::nullopt);
    ASSERT_EQ(mc.matched, lcs_oracle(a, b)) << ua << " / " << ub;
    ASSERT_EQ(mc.total, a.size() + b.size());
  }
}

// Long operands whose alphabets only partly overlap go through the set-aside
// of unmatchable units: still valid scripts with the LCS's matched count.
TEST(Diff, LongOperandsWithUnmatchableUnits) {
  std::mt19937 rng(512);
  for (int round = 0; round < 40; ++round) {
    std::u32string a, b;
    const int na = 64 + rng() % 1100, nb = 64 + rng() % 1100;
    for (int i = 0; i < na; ++i) a.push_back(0x4E00 + rng() % (round % 2 ? 40 : 3000));
    for (int i = 0; i < nb; ++i) b.push_back(0x4E00 + 500 + rng() % (round % 2 ? 40 : 3000));
    if (round % 3 == 0) b = a.substr(0, a.size() / 2) + b + a.substr(a.size() / 2);
    const std::string ua = utf8(a), ub = utf8(b);
    auto ops = diff_chars_with_deadline(ua, ub, std::nullopt);
    ASSERT_TRUE(ops.has_value());
    check_opcodes(a, b, *ops);
    std::uint64_t equal = 0;
    for (const DiffOpcode& op : *ops)
      if (op.tag == OpcodeTag::Equal) equal += op.i2 - op.i1;
    const std::uint64_t lcs = lcs_oracle(a, b);
    ASSERT_EQ(equal, lcs);
    ASSERT_EQ(diff_match_count(ua, ub, std::nullopt).matched, lcs);
  }
}

TEST(Diff, Examples) {
  using T = OpcodeTag;
  struct Case {
    const char* a;
    const char* b;
    std::vector<DiffOpcode> want;
  };
  const Case cases[] = {
      {"", "", {}},
      {"abc", "abc", {{T::Equal, 0, 3, 0, 3}}},
      {"", "x", {{T::Insert, 0, 0, 0, 1}}},
      {"x", "", {{T::Delete, 0, 1, 0, 0}}},
      {"abc", "abd", {{T::Equal, 0, 2, 0, 2}, {T::Replace, 2, 3, 2, 3}}},
      {"a\xF0\x9F\x98\x80" "b", "ab", {{T::Equal, 0, 1, 0, 1}, {T::Delete, 1, 2, 1, 1}, {T::Equal, 2, 3, 1, 2}}},
  };
  for (const Case& c : cases) {
    auto ops = diff_chars_with_deadline(c.a, c.b, std::nullopt);
    ASSERT_TRUE(ops.has_value());
    EXPECT_EQ(*ops, c.want) << c.a << " / " << c.b;
  }
  auto lines = diff_lines_with_deadline("a\nb\n", "a\nc\n", std::nullopt);
  ASSERT_TRUE(lines.has_value());
  EXPECT_EQ(*lines, (std::vector<DiffOpcode>{{T::Equal, 0, 1, 0, 1}, {T::Replace, 1, 2, 1, 2}}));
  EXPECT_EQ(split_keepend_lines("a\rb").size(), 1u);
  EXPECT_EQ(split_keepend_lines("a\nb").size(), 2u);
}

TEST(Diff, TinyDeadlineExpiresEvenOnEqualInput) {
  const std::string a(3000, 'a');
  EXPECT_FALSE(diff_chars_with_deadline(a, a, 5e-324).has_value());
  EXPECT_FALSE(similarity_ratio_core(a, a + "b", 5e-324).has_value());
}

}  // namespace
}  // namespace krel
