// MinHash, SimHash, LSH, rank fusion and grounding cores.
#include <gtest/gtest.h>

#include <cmath>

#include "rank/grounding.h"
#include "rank/lsh.h"
#include "rank/minhash.h"
#include "rank/near_dup.h"
#include "rank/rank_fusion.h"

namespace krel {
namespace {

TEST(MinHash, KnownSignatureAndSentinels) {
  EXPECT_EQ(compute_minhash_signature("a b c", 4, 3, 0),
            (std::vector<std::uint64_t>{43647595592731782ULL, 1378247723376592620ULL, 325267468229863960ULL,
                                        2278130424658196215ULL}));
  EXPECT_EQ(compute_minhash_signature("a b", 3, 3, 9), std::vector<std::uint64_t>(3, ~std::uint64_t{0}));
  EXPECT_EQ(compute_minhash_signature("A  b c", 8, 3, 5), compute_minhash_signature("a b\tc", 8, 3, 5));
}

TEST(SimHash, OneTokenIsItsFnvHash) {
  EXPECT_EQ(simhash64_core("a"), 12638187200555641996ULL);
  EXPECT_EQ(simhash64_core("b a"), simhash64_core("a  b"));
  EXPECT_EQ(simhash64_core(" \t"), 0u);
}

TEST(Lsh, PairsAndCap) {
  std::vector<std::vector<std::uint64_t>> sigs = {{1, 2, 3, 4}, {1, 2, 9, 9}, {5, 5, 3, 4}, {7, 7, 7, 7}};
  auto r = lsh_band_candidates(sigs, 2, 2);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(*r, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{0, 1}, {0, 2}}));
  // 5,794 equal signatures make 16,782,321 pairs: past the cap before any is built.
  std::vector<std::vector<std::uint64_t>> same(5794, std::vector<std::uint64_t>{1, 1});
  EXPECT_FALSE(lsh_band_candidates(same, 1, 2).has_value());
  std::vector<std::vector<std::uint64_t>> under(5793, std::vector<std::uint64_t>{1, 1});
  EXPECT_TRUE(lsh_band_candidates(under, 1, 2).has_value());
}

TEST(RankFusion, NdcgAndTies) {
  const double g[] = {0.0, 1.0};
  EXPECT_DOUBLE_EQ(ndcg_from_gains(g, {1.0}, 2), 1.0 / std::log2(3.0));
  const double big[] = {1e308, 1e308, 1e308};
  EXPECT_EQ(ndcg_from_gains(big, {1e308, 1e308, 1e308}, 3), 1.0);
  std::vector<std::vector<std::uint32_t>> lists = {{0, 1}, {1, 0}};
  auto fused = reciprocal_rank_fuse(lists, 60, 2, std::nullopt);
  ASSERT_EQ(fused.size(), 2u);
  EXPECT_EQ(fused[0].first, 0u);
  EXPECT_EQ(fused[0].second, fused[1].second);
}

TEST(Grounding, TokensKeepExactOffsets) {
  const std::string text = "Caf\xC3\xA9 \xE4\xB8\xAD\xED\x95\x9C" "ab, x!";
  const auto t = tokenize_for_grounding(text);
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t[0].text, "caf\xC3\xA9");
  EXPECT_EQ(t[1].text, "\xE4\xB8\xAD");
  // A Hangul syllable and the letters after it are one word segment.
  EXPECT_EQ(t[2].text, "\xED\x95\x9C" "ab");
  EXPECT_EQ(t[2].cp_start, 6u);
  EXPECT_EQ(t[2].cp_end, 9u);
  EXPECT_EQ(t[3].text, "x");
}

}  // namespace
}  // namespace krel
