#pragma once
// Exact decimal scalings shared by the number reader and writer: the powers
// of ten a 64-bit word holds, and inverses of powers of five modulo 2^64.
#include <cstdint>

namespace platform {

// 10^n for n from 0 to 19.
inline constexpr std::uint64_t kPowersOfTen64[20] = {1ull,
                                                     10ull,
                                                     100ull,
                                                     1000ull,
                                                     10000ull,
                                                     100000ull,
                                                     1000000ull,
                                                     10000000ull,
                                                     100000000ull,
                                                     1000000000ull,
                                                     10000000000ull,
                                                     100000000000ull,
                                                     1000000000000ull,
                                                     10000000000000ull,
                                                     100000000000000ull,
                                                     1000000000000000ull,
                                                     10000000000000000ull,
                                                     100000000000000000ull,
                                                     1000000000000000000ull,
                                                     10000000000000000000ull};

// 10^n for n from 0 to 22, every power of ten a double holds exactly.
inline constexpr double kExactPowersOfTen[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                 1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// 5^k modulo 2^64.
constexpr std::uint64_t power_of_five(int k) {
  std::uint64_t power = 1;
  for (int i = 0; i < k; ++i) power *= 5;
  return power;
}

// The inverse of 5^k modulo 2^64: an exact multiple of 5^k times it is the
// quotient.
constexpr std::uint64_t five_inverse(int k) {
  const std::uint64_t power = power_of_five(k);
  std::uint64_t inverse = power;  // Newton steps, each doubling the correct low bits
  for (int i = 0; i < 6; ++i) inverse *= 2 - power * inverse;
  return inverse;
}

}  // namespace platform

static_assert(platform::five_inverse(27) * platform::power_of_five(27) == 1);
static_assert(platform::kPowersOfTen64[19] / platform::kPowersOfTen64[18] == 10);
