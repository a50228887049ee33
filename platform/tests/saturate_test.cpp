// Rounding and flooring to a saturated 32-bit integer without the library
// call agree with std::round / std::floor followed by the saturating cast.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/saturate.h"

namespace {

std::int32_t reference(float v) { return platform::saturating_cast<std::int32_t>(std::round(v)); }
std::int32_t floor_reference(float v) { return platform::saturating_cast<std::int32_t>(std::floor(v)); }

// Every float below 2^24 in magnitude at a stride, both signs.
template <typename F, typename R>
void expect_agreement_below_2_24(F f, R ref) {
  for (std::uint32_t bits = 0; bits < 0x4B800000u; bits += 997) {
    const float v = std::bit_cast<float>(bits);
    EXPECT_EQ(f(v), ref(v)) << v;
    EXPECT_EQ(f(-v), ref(-v)) << -v;
  }
}

TEST(Saturate, RoundingAgreesWithTheLibrary) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  for (const float v : {0.0f, -0.0f, 0.5f, -0.5f, 0.49999997f, -0.49999997f, 0.49999994f, -0.49999994f, 1.5f, -1.5f,
                        2.5f, -2.5f, 4.4f, 4.6f,
                        8388607.5f, -8388607.5f, 8388608.0f, 16777217.0f, 2147483520.0f, 2147483648.0f, -2147483648.0f,
                        3e9f, -3e9f, 1e38f, kInf, -kInf, std::numeric_limits<float>::quiet_NaN(),
                        std::numeric_limits<float>::denorm_min()})
    EXPECT_EQ(platform::round_saturating_i32(v), reference(v)) << v;
  expect_agreement_below_2_24(platform::round_saturating_i32, reference);
  // The neighbours of each half.
  for (int k = -1000; k <= 1000; ++k) {
    const float half = static_cast<float>(k) + 0.5f;
    for (const float v : {half, std::nextafter(half, -kInf), std::nextafter(half, kInf)})
      EXPECT_EQ(platform::round_saturating_i32(v), reference(v)) << v;
  }
  // Halves and their neighbours at every binade's edge, where a float's
  // spacing reaches a half, a quarter, ...: an added near-half rounds there.
  for (int e = -2; e <= 23; ++e) {
    const float edge = std::ldexp(1.0f, e);
    for (const float base : {edge - 0.5f, edge + 0.5f, edge})
      for (const float v : {base, std::nextafter(base, -kInf), std::nextafter(base, kInf)}) {
        EXPECT_EQ(platform::round_saturating_i32(v), reference(v)) << v;
        EXPECT_EQ(platform::round_saturating_i32(-v), reference(-v)) << -v;
      }
  }
}

TEST(Saturate, FlooringAgreesWithTheLibrary) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  for (const float v : {0.0f, -0.0f, 0.5f, -0.5f, 1.0f, -1.0f, 0.99999994f, -0.99999994f, -1e-30f, 8388607.5f,
                        -8388607.5f, 8388608.0f, -8388609.0f, 2147483520.0f, 2147483648.0f, -2147483648.0f, 3e9f,
                        -3e9f, 1e38f, kInf, -kInf, std::numeric_limits<float>::quiet_NaN(),
                        -std::numeric_limits<float>::denorm_min()})
    EXPECT_EQ(platform::floor_saturating_i32(v), floor_reference(v)) << v;
  expect_agreement_below_2_24(platform::floor_saturating_i32, floor_reference);
  for (int k = -1000; k <= 1000; ++k) {
    const float whole = static_cast<float>(k);
    for (const float v : {whole, std::nextafter(whole, -kInf), std::nextafter(whole, kInf)})
      EXPECT_EQ(platform::floor_saturating_i32(v), floor_reference(v)) << v;
  }
}

}  // namespace
