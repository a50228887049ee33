/*
 * Checks that content-defined chunking covers its input without gaps, keeps to the size limits and
 * finds the same cuts again after a small edit. Random input comes from fixed seeds, so each run
 * sees the same bytes. The tests pass their chunk lists through one shared partition check where
 * the exact cuts are not known beforehand.
 */
#include "platform/fastcdc.h"

#include <gtest/gtest.h>

#include <bit>
#include <random>
#include <string>

namespace platform::fastcdc {
namespace {

std::string random_bytes(std::size_t n, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(rng() & 0xFF);
  return s;
}

// Chunks must be non-empty and join end to end up to n. Only the last may be min_size or shorter,
// since it takes what is left.
void expect_partition(const std::vector<Chunk>& cs, std::size_t n, const Sizes& z) {
  std::size_t at = 0;
  for (std::size_t i = 0; i < cs.size(); ++i) {
    ASSERT_EQ(cs[i].offset, at);
    ASSERT_GT(cs[i].length, 0u);
    ASSERT_LE(cs[i].length, z.max_size);
    if (i + 1 < cs.size()) {
      ASSERT_GT(cs[i].length, z.min_size);
    }
    at += cs[i].length;
  }
  EXPECT_EQ(at, n);
}

TEST(FastCdc, TablesAreFixed) {
  EXPECT_EQ(kGearShifted[7], kGear[7] << 1);
  for (unsigned b = 0; b < 32; ++b) {
    EXPECT_EQ(std::popcount(mask(b)), static_cast<int>(b));
    // The set bits all lie in positions 16 to 47.
    EXPECT_EQ(mask(b) & 0xFFFF00000000FFFFULL, 0u);
  }
}

TEST(FastCdc, SmallAndEmptyInputs) {
  const Sizes z{4096, 16384, 65534};
  EXPECT_TRUE(chunks("", z).empty());
  EXPECT_EQ(chunks(std::string(100, 'x'), z), (std::vector<Chunk>{{0, 100}}));
  EXPECT_EQ(chunks(std::string(4096, 'x'), z), (std::vector<Chunk>{{0, 4096}}));
  // Constant data never matches a mask: every chunk is max_size long.
  auto cs = chunks(std::string(200'000, 'x'), z);
  // Cuts at max_size give three chunks of 65,534 bytes and a last one of 3,398.
  expect_partition(cs, 200'000, z);
  EXPECT_EQ(cs[0].length, 65534u);
}

TEST(FastCdc, RandomDataPartitionsNearTheAverage) {
  const std::string data = random_bytes(8 << 20, 1);
  for (const Sizes z : {Sizes{4096, 16384, 65534}, Sizes{64, 256, 1024}, Sizes{65536, 1 << 20, 4 << 20}}) {
    auto cs = chunks(data, z);
    expect_partition(cs, data.size(), z);
    const double mean = static_cast<double>(data.size()) / static_cast<double>(cs.size());
    EXPECT_GT(mean, z.avg_size * 0.5);
    EXPECT_LT(mean, z.avg_size * 2.0);
    EXPECT_EQ(chunks(data, z), cs);  // deterministic
  }
}

TEST(FastCdc, EditMovesOnlyNearbyCuts) {
  const Sizes z{4096, 16384, 65534};
  std::string a = random_bytes(4 << 20, 2);
  std::string b = a;
  b.insert(b.begin() + 1000, 'Q');
  auto ca = chunks(a, z), cb = chunks(b, z);
  // Also keeps ca.size() - 2 below from wrapping around.
  ASSERT_GT(ca.size(), 10u);
  // Past the first one or two chunks, every cut is shifted by exactly one.
  std::size_t same = 0;
  for (std::size_t i = 2; i < ca.size(); ++i)
    for (std::size_t j = 0; j < cb.size(); ++j)
      if (cb[j].offset == ca[i].offset + 1 && cb[j].length == ca[i].length) ++same;
  EXPECT_EQ(same, ca.size() - 2);
}

}  // namespace
}  // namespace platform::fastcdc
