// The shortest digits against fmt's Dragonbox, kept here as the reference:
// the classes where the search is most delicate, and random bit patterns.
#include "shortest_decimal.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <random>
#include <string>

namespace {

struct Checker {
  long checked = 0;
  long failures = 0;

  void bits(std::uint64_t b) {
    const double d = std::bit_cast<double>(b);
    if (!std::isfinite(d) || d == 0.0) return;
    ++checked;
    const platform::ShortestDecimal ours = platform::shortest_decimal(d);
    const auto reference = fmt::detail::dragonbox::to_decimal(std::fabs(d));
    if (ours.significand == reference.significand && ours.exponent == reference.exponent) return;
    if (++failures <= 10)
      ADD_FAILURE() << fmt::format("{:016x} ({:.17g}): {}e{}, reference {}e{}", b, d, ours.significand, ours.exponent,
                                   reference.significand, reference.exponent);
  }
  void value(double d) { bits(std::bit_cast<std::uint64_t>(d)); }
  void around(double d, int reach) {
    const auto b = std::bit_cast<std::uint64_t>(d);
    for (int i = -reach; i <= reach; ++i) bits(b + static_cast<std::uint64_t>(static_cast<std::int64_t>(i)));
  }
};

TEST(ShortestDecimal, Examples) {
  const struct {
    double value;
    std::uint64_t significand;
    int exponent;
  } cases[] = {
      {1.0, 1, 0},
      {0.1, 1, -1},
      {0.3, 3, -1},
      {0.30000000000000004, 30000000000000004, -17},
      {5e-324, 5, -324},
      {1e-323, 1, -323},
      {2.2250738585072014e-308, 22250738585072014, -324},
      {1.7976931348623157e308, 17976931348623157, 292},
      {9007199254740992.0, 9007199254740992, 0},
      {123456789.0, 123456789, 0},
      {1e23, 1, 23},
      {72057594037931808.0, 720575940379318, 2},  // a bound exactly on a multiple of 10^k
  };
  for (const auto& c : cases) {
    const platform::ShortestDecimal d = platform::shortest_decimal(c.value);
    EXPECT_EQ(d.significand, c.significand) << c.value;
    EXPECT_EQ(d.exponent, c.exponent) << c.value;
  }
}

// Every binary exponent with the smallest and largest fractions (powers of
// two and their neighbours, where the gap below halves); the smallest
// subnormals; integers and the neighbours of 2^53 at every scale; values
// whose rounding bounds are multiples of powers of five; powers of ten and
// their neighbours.
TEST(ShortestDecimal, DelicateClasses) {
  Checker check;
  for (std::uint64_t e = 0; e < 2047; ++e)
    for (std::uint64_t f = 0; f < 64; ++f) {
      check.bits(e << 52 | f);
      check.bits(e << 52 | ((std::uint64_t{1} << 52) - 1 - f));
    }
  for (std::uint64_t f = 1; f < (1u << 16); ++f) check.bits(f);
  for (std::uint64_t i = 1; i < (1u << 16); ++i) check.value(static_cast<double>(i));
  for (int shift = 0; shift < 80; ++shift)
    for (std::uint64_t i = 0; i < 200; ++i)
      check.around(std::ldexp(static_cast<double>((std::uint64_t{1} << 53) - i), shift), 1);
  std::uint64_t power = 1;
  for (int k = 1; k <= 23; ++k) {
    power *= 5;
    for (std::uint64_t m = 1; m < 40 && m * power < (std::uint64_t{1} << 55); ++m) {
      const std::uint64_t x = m * power;
      for (std::uint64_t c : {x, (x + 1) / 2, (x - 1) / 2, x / 4}) {
        if (c == 0) continue;
        while (c >= (std::uint64_t{1} << 53)) c >>= 1;
        for (int e = -1100; e < 1000; e += 3) check.value(std::ldexp(static_cast<double>(c), e));
      }
    }
  }
  for (int e = -323; e <= 308; ++e) check.around(std::strtod(("1e" + std::to_string(e)).c_str(), nullptr), 20);
  EXPECT_EQ(check.failures, 0) << "of " << check.checked;
}

TEST(ShortestDecimal, RandomBitPatterns) {
  Checker check;
  std::mt19937_64 rng(16);
  for (int i = 0; i < 2'000'000; ++i) check.bits(rng());
  EXPECT_EQ(check.failures, 0) << "of " << check.checked;
}

}  // namespace
