#pragma once
// The shortest decimal that reads back to a double: the fewest significant
// digits whose value rounds (to nearest, ties to even) to the double, and
// among several such the one nearest to the double's exact value, ties to
// the even last digit. The digits Python's repr() prints.
//
// The double is c * 2^q. Its rounding interval, in quarter units of 2^q,
// runs from 4c - 2 (4c - 1 just above a power of two, where the gap below
// is half the gap above) to 4c + 2, ends included when c is even. Scaled
// by 10^-k, where 10^k is the largest power of ten not above the
// interval's width, the interval is at least one and less than ten units
// wide: it holds at most one multiple of ten, which (trailing zeros
// dropped) is then the answer; otherwise the answer is the integer next to
// the scaled value on the nearer side within the interval.
//
// The scaled bounds are products with 10^-k to 128 bits, rounded up; each
// product keeps its integer part and, in its lowest bit, whether any
// fraction was left ("round to odd"), so comparing it with an even integer
// gives the exact comparison. The rounded-up factor can only turn an exact
// integer into one with a fraction, and only where 10^-k is not a short
// binary fraction (k from 1 to 23, exactly when 5^k divides the bound):
// that case is tested and mended.
#include <bit>
#include <cstdint>
#include <cstring>

#include "platform/decimal_powers.h"

namespace platform::shortest_detail {

struct Pow10Significand {
  std::uint64_t high, low;
};

inline constexpr int kPow10MinExponent = -292;
inline constexpr Pow10Significand kPow10[] = {
#include "pow10_128.inc"
};

// 5^k's inverse modulo 2^64 and (2^64 - 1) / 5^k, for k from 1 to 23: x is
// a multiple of 5^k exactly when x * inverse (mod 2^64) <= that quotient.
// Entry 0 holds no non-zero x.
struct FiveDivisor {
  std::uint64_t inverse, limit;
};

constexpr FiveDivisor five_divisor(int k) { return {five_inverse(k), ~std::uint64_t{0} / power_of_five(k)}; }

constexpr auto make_five_divisors() {
  struct Table {
    FiveDivisor entries[24];
  } table{};
  table.entries[0] = {1, 0};
  for (int k = 1; k < 24; ++k) table.entries[k] = five_divisor(k);
  return table;
}

inline constexpr auto kFiveDivisors = make_five_divisors();

// floor(x * g / 2^128) with its lowest bit set when the product had a
// fraction (bits below 2^128): "round to odd".
inline std::uint64_t round_to_odd(const Pow10Significand& g, std::uint64_t x) {
  using U128 = unsigned __int128;
  const U128 high = static_cast<U128>(x) * g.high;
  const U128 low = static_cast<U128>(x) * g.low;
  std::uint64_t middle;
  const bool carry = __builtin_add_overflow(static_cast<std::uint64_t>(high), static_cast<std::uint64_t>(low >> 64), &middle);
  const std::uint64_t top = static_cast<std::uint64_t>(high >> 64) + carry;
  return top | static_cast<std::uint64_t>((middle | static_cast<std::uint64_t>(low)) != 0);
}

}  // namespace platform::shortest_detail

namespace platform {

// significand * 10^exponent, the significand without trailing zeros.
struct ShortestDecimal {
  std::uint64_t significand;
  int exponent;
};

// For a finite, non-zero double (its sign is ignored).
[[gnu::always_inline]] inline ShortestDecimal shortest_decimal(double value) {
  using namespace shortest_detail;
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  std::uint64_t c;
  int q;
  if (biased == 0) {
    c = fraction;
    q = -1074;
  } else {
    c = fraction | (std::uint64_t{1} << 52);
    q = biased - 1075;
  }
  const bool uneven = fraction == 0 && biased > 1;  // the gap below is half the gap above
  const std::uint64_t cb = c << 2;
  const std::uint64_t cbl = cb - (uneven ? 1 : 2);
  const std::uint64_t cbr = cb + 2;
  const int k = uneven ? (q * 315653 - 131237) >> 20 : (q * 315653) >> 20;  // checked by the table script
  const Pow10Significand& g = kPow10[-k - kPow10MinExponent];
  const int h = q + ((-k * 1741647) >> 19) + 1;  // 0 to 4: the products' integer parts are quarter units
  const std::uint64_t vb = round_to_odd(g, cb << h);
  std::uint64_t vbl = round_to_odd(g, cbl << h);
  std::uint64_t vbr = round_to_odd(g, cbr << h);
  // Without branches from here: on varied data they would mostly go
  // either way. Entry 0 matches no bound.
  const FiveDivisor& five = kFiveDivisors.entries[static_cast<unsigned>(k - 1) < 23 ? k : 0];
  vbl &= ~static_cast<std::uint64_t>(cbl * five.inverse <= five.limit);
  vbr &= ~static_cast<std::uint64_t>(cbr * five.inverse <= five.limit);
  // A bound excluded (c odd) moves in by one quarter unit.
  const std::uint64_t out = c & 1;
  const std::uint64_t lower = vbl + out, upper = vbr - out;
  const std::uint64_t s = vb >> 2;
  const std::uint64_t s10 = s / 10 * 10;
  // Flags as integers, combined by bitwise operations and selected by
  // masks: the compiler would otherwise branch on them.
  const std::uint64_t s10_in = lower <= s10 << 2, t10_in = (s10 + 10) << 2 <= upper;
  // Otherwise s or s + 1, whichever is within; with both, the nearer,
  // ties to the even one.
  const std::uint64_t s_in = lower <= s << 2, t_in = (s + 1) << 2 <= upper;
  const std::uint64_t middle = (s << 2) + 2;
  const std::uint64_t take_t =
      (s_in ^ 1) | (t_in & ((vb > middle) | ((vb == middle) & s)));
  const std::uint64_t shorter = s10_in | t10_in;
  const std::uint64_t longer_digits = s + take_t, shorter_digits = s10 / 10 + t10_in;
  std::uint64_t digits = longer_digits ^ ((longer_digits ^ shorter_digits) & (0 - shorter));
  int exponent = k + static_cast<int>(shorter);
  // Only the multiple of ten can end in zeros, up to fifteen more after
  // the first: taken off in steps of 8, 4, 2 and 1 by selects, where a
  // loop would end at a different count for each value. Each step tests
  // and divides at once: x is a multiple of 10^k exactly when x times the
  // inverse of 5^k, rotated right by k, is at most (2^64 - 1) / 10^k, and
  // that is then the quotient.
  if (digits % 10 == 0) {
    digits /= 10;
    ++exponent;
    const auto strip = [&](int k, std::uint64_t limit) {
      const std::uint64_t q = std::rotr(digits * kFiveDivisors.entries[k].inverse, k);
      const bool zeros = q <= limit;
      digits = zeros ? q : digits;
      exponent += zeros ? k : 0;
    };
    strip(8, ~std::uint64_t{0} / 100000000);
    strip(4, ~std::uint64_t{0} / 10000);
    strip(2, ~std::uint64_t{0} / 100);
    strip(1, ~std::uint64_t{0} / 10);
  }
  return {digits, exponent};
}

}  // namespace platform
