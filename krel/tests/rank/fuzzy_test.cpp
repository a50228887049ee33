// Edit distance against the classic table across the one-word / block
// boundary, and the Jaro family on known values.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "rank/fuzzy.h"

namespace krel {
namespace {

std::uint64_t dp_oracle(const std::string& a, const std::string& b) {
  std::vector<std::uint64_t> prev(b.size() + 1), cur(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) prev[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    cur[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j)
      cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
    std::swap(prev, cur);
  }
  return prev[b.size()];
}

TEST(Levenshtein, AgreesWithTheTableAcrossWordBoundaries) {
  std::mt19937 rng(7);
  for (int round = 0; round < 3000; ++round) {
    const std::size_t lengths[] = {1, 5, 63, 64, 65, 127, 128, 129, 200};
    const std::size_t na = lengths[rng() % 9] + rng() % 3, nb = lengths[rng() % 9];
    const int k = 2 + rng() % 4;
    std::string a, b;
    for (std::size_t i = 0; i < na; ++i) a.push_back(static_cast<char>('a' + rng() % k));
    for (std::size_t i = 0; i < nb; ++i) b.push_back(static_cast<char>('a' + rng() % k));
    auto d = levenshtein_with_deadline(a, b, std::nullopt);
    ASSERT_TRUE(d.has_value());
    ASSERT_EQ(*d, dp_oracle(a, b)) << a << " / " << b;
  }
  EXPECT_EQ(*levenshtein_with_deadline("kitten", "sitting", std::nullopt), 3u);
  EXPECT_EQ(*levenshtein_with_deadline("", "abc", std::nullopt), 3u);
  // Non-ASCII operands go through code points: one unit each.
  EXPECT_EQ(*levenshtein_with_deadline("caf\xC3\xA9", "cafe", std::nullopt), 1u);
}

TEST(Jaro, KnownValues) {
  auto j = [](const char* a, const char* b) { return *jaro_with_deadline(a, b, Deadline()); };
  auto jw = [](const char* a, const char* b) { return *jaro_winkler_with_deadline(a, b, Deadline()); };
  EXPECT_EQ(j("", ""), 1.0);
  EXPECT_EQ(j("", "a"), 0.0);
  EXPECT_EQ(j("ab", "ba"), 0.0);
  EXPECT_EQ(j("MARTHA", "MARHTA"), 0.9444444444444445);
  EXPECT_EQ(jw("MARTHA", "MARHTA"), 0.9611111111111111);
  EXPECT_EQ(j("DIXON", "DICKSONX"), 0.7666666666666666);
  EXPECT_EQ(jw("DIXON", "DICKSONX"), 0.8133333333333332);
}

TEST(Fuzzy, TinyDeadlinesExpire) {
  const std::string a(3000, 'a'), b(3000, 'b');
  EXPECT_FALSE(levenshtein_with_deadline(a, b, 5e-324).has_value());
  EXPECT_FALSE(jaro_winkler_with_deadline(a, b, 5e-324).has_value());
}

}  // namespace
}  // namespace krel
