// The integer rank of a float sorts exactly as the NaN-greatest comparison:
// NaN of any payload last and equal to itself, -0.0 equal to 0.0.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "platform/float_order.h"

namespace {

TEST(FloatOrder, RankAgreesWithTheComparison) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  const std::vector<float> values = {
      std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
      std::bit_cast<float>(0x7F800001u), std::bit_cast<float>(0xFFC00123u), kInf, -kInf, 0.0f, -0.0f,
      std::numeric_limits<float>::denorm_min(), -std::numeric_limits<float>::denorm_min(),
      std::numeric_limits<float>::min(), std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
      1e38f, -1e38f, 1.0f, -1.0f, 699.9f, 700.0f, -4.5f, 4.5f};
  for (const float a : values)
    for (const float b : values) {
      const auto c = platform::compare_f32_nan_greatest(a, b);
      const std::uint32_t ra = platform::f32_nan_greatest_rank(a), rb = platform::f32_nan_greatest_rank(b);
      EXPECT_EQ(c < 0, ra < rb) << a << " " << b;
      EXPECT_EQ(c == 0, ra == rb) << a << " " << b;
    }
}

TEST(FloatOrder, RankAgreesWithTheComparisonAcrossTheBitPatterns) {
  // Every 65,537th bit pattern, both signs, subnormals, infinities and NaN
  // payloads among them, each against the one before and after.
  std::vector<float> values;
  for (std::uint64_t u = 0; u <= 0xFFFFFFFFull; u += 65537) values.push_back(std::bit_cast<float>(std::uint32_t(u)));
  for (std::size_t k = 1; k < values.size(); ++k) {
    const float a = values[k - 1], b = values[k];
    const auto c = platform::compare_f32_nan_greatest(a, b);
    const std::uint32_t ra = platform::f32_nan_greatest_rank(a), rb = platform::f32_nan_greatest_rank(b);
    ASSERT_EQ(c < 0, ra < rb) << a << " " << b;
    ASSERT_EQ(c == 0, ra == rb) << a << " " << b;
    ASSERT_EQ(c > 0, ra > rb) << a << " " << b;
  }
  // The rank of a value known not to be NaN is the same, -0 included.
  values.push_back(-0.0f);
  for (const float v : values)
    if (!std::isnan(v)) ASSERT_EQ(platform::f32_rank_not_nan(v), platform::f32_nan_greatest_rank(v)) << v;
}

// A rank of the bits gives those bits back, every pattern's, so that a
// maximum taken over ranks is the value it ranks.
TEST(FloatOrder, RankOfTheBitsTurnsBackIntoThem) {
  for (std::uint64_t u = 0; u <= 0xFFFFFFFFull; u += 65521) {
    const auto bits = static_cast<std::uint32_t>(u);
    ASSERT_EQ(std::bit_cast<std::uint32_t>(platform::f32_from_rank(platform::f32_bits_rank(bits))), bits) << bits;
  }
  for (const std::uint32_t bits : {0u, 0x80000000u, 0x7F800000u, 0xFF800000u, 0x00000001u, 0x80000001u, 0xFFFFFFFFu})
    EXPECT_EQ(std::bit_cast<std::uint32_t>(platform::f32_from_rank(platform::f32_bits_rank(bits))), bits) << bits;
}

// The four-lane extent against the scalar helpers, bit for bit: NaN of
// other payloads and signs on either side, signed zeros, infinities, ties;
// edges given as such or as a box whose far edges are x + width and
// y + height.
TEST(FloatOrder, BoxExtentTakesEachEdgeAsTheScalarHelpers) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  const std::vector<float> values = {
      std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
      std::bit_cast<float>(0x7FC00123u), std::bit_cast<float>(0xFFC00456u), kInf, -kInf, 0.0f, -0.0f,
      std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
      1.0f, -1.0f, 2.5f, 700.0f};
  std::mt19937 rng(12);
  const auto pick = [&] { return values[rng() % values.size()]; };
  const auto bits = [](float v) { return std::bit_cast<std::uint32_t>(v); };
  for (int round = 0; round < 20000; ++round) {
    float want[4] = {pick(), pick(), pick(), pick()};
    platform::F32BoxExtent extent(want[0], want[1], want[2], want[3]);
    const int adds = static_cast<int>(rng() % 6);
    for (int k = 0; k < adds; ++k) {
      float e[4] = {pick(), pick(), pick(), pick()};
      if (rng() % 2) {
        extent.add_box(e);
        e[2] += e[0], e[3] += e[1];
      } else {
        extent.add(e[0], e[1], e[2], e[3]);
      }
      want[0] = platform::f32_min_ignoring_nan(want[0], e[0]);
      want[1] = platform::f32_min_ignoring_nan(want[1], e[1]);
      want[2] = platform::f32_max_ignoring_nan(want[2], e[2]);
      want[3] = platform::f32_max_ignoring_nan(want[3], e[3]);
    }
    float got[4];
    extent.get(got[0], got[1], got[2], got[3]);
    for (int i = 0; i < 4; ++i) ASSERT_EQ(bits(got[i]), bits(want[i])) << "round " << round << " edge " << i;
  }
}

// The extent taken for boxes without NaN edges: the helpers' edges, bit
// for bit, wherever no edge met (the starting ones, a box's own or its far
// edges as summed) is NaN, and met_nan exactly where one is.
TEST(FloatOrder, BoxExtentWithoutNaNStepsTellsWhereThoseWereNeeded) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  const std::vector<float> values = {std::numeric_limits<float>::quiet_NaN(), kInf, -kInf, 0.0f, -0.0f,
                                     std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::max(),
                                     -std::numeric_limits<float>::max(), 1.0f, -1.0f, 2.5f, 700.0f};
  std::mt19937 rng(31);
  const auto pick = [&] { return values[rng() % values.size()]; };
  const auto bits = [](float v) { return std::bit_cast<std::uint32_t>(v); };
  for (int round = 0; round < 20000; ++round) {
    float want[4] = {pick(), pick(), pick(), pick()};
    bool nan = std::isnan(want[0]) || std::isnan(want[1]) || std::isnan(want[2]) || std::isnan(want[3]);
    platform::F32BoxExtent extent(want[0], want[1], want[2], want[3]);
    const int adds = static_cast<int>(rng() % 6);
    for (int k = 0; k < adds; ++k) {
      const float box[4] = {pick(), pick(), pick(), pick()};
      extent.add_box_unless_nan(box);
      const float e[4] = {box[0], box[1], box[0] + box[2], box[1] + box[3]};
      for (const float v : e) nan |= std::isnan(v);
      want[0] = platform::f32_min_ignoring_nan(want[0], e[0]);
      want[1] = platform::f32_min_ignoring_nan(want[1], e[1]);
      want[2] = platform::f32_max_ignoring_nan(want[2], e[2]);
      want[3] = platform::f32_max_ignoring_nan(want[3], e[3]);
    }
    ASSERT_EQ(extent.met_nan(), nan) << "round " << round;
    if (nan) continue;
    float got[4];
    extent.get(got[0], got[1], got[2], got[3]);
    for (int i = 0; i < 4; ++i) ASSERT_EQ(bits(got[i]), bits(want[i])) << "round " << round << " edge " << i;
  }
}

}  // namespace
