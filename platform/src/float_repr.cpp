#include "platform/float_repr.h"

#include <fmt/format.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace platform {
namespace {

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

constexpr std::uint64_t kPowersOfTen[20] = {1ull,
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

// The decimal digits of `v` (at most 17 here: a double's significand);
// returns how many. The count comes from the bit length (log10(2) ~
// 1233 / 4096), mended by one comparison with a power of ten; the digits
// are then written from the end, two at a time.
int write_decimal(std::uint64_t v, char* out) {
  const int bits = 64 - std::countl_zero(v | 1);
  const int guess = (bits * 1233) >> 12;
  const int len = v == 0 ? 1 : guess + 1 - (v < kPowersOfTen[guess] ? 1 : 0);
  char* o = out + len;
  while (v >= 100) {
    o -= 2;
    std::memcpy(o, kDigitPairs + 2 * (v % 100), 2);
    v /= 100;
  }
  if (v >= 10) {
    std::memcpy(o - 2, kDigitPairs + 2 * v, 2);
  } else {
    o[-1] = static_cast<char>('0' + v);
  }
  return len;
}

// The shortest decimal digits that read back to |value| (finite, non-zero),
// nearest to it, ties to the even digit: Dragonbox, as fmt ships it.
// `digits` receives d1..dn (no trailing zeros); returns n, and `exp10` is E
// in d1.d2...dn x 10^E.
int shortest_digits(double value, char (&digits)[20], int& exp10) {
  const auto dec = fmt::detail::dragonbox::to_decimal(std::fabs(value));
  const int n = write_decimal(dec.significand, digits);
  exp10 = dec.exponent + n - 1;
  return n;
}

}  // namespace

std::size_t format_float_repr(double value, char* out) {
  if (std::isnan(value)) {
    std::memcpy(out, "nan", 3);
    return 3;
  }
  if (std::isinf(value)) {
    if (value < 0) {
      std::memcpy(out, "-inf", 4);
      return 4;
    }
    std::memcpy(out, "inf", 3);
    return 3;
  }
  char* o = out;
  if (std::signbit(value)) *o++ = '-';
  if (value == 0.0) {
    std::memcpy(o, "0.0", 3);
    return static_cast<std::size_t>(o + 3 - out);
  }
  char digits[20];
  int exp = 0;
  const int n = shortest_digits(value, digits, exp);
  const int point = exp + 1;  // digits before the decimal point

  if (point > -4 && point <= 16) {
    if (point <= 0) {
      *o++ = '0';
      *o++ = '.';
      for (int i = 0; i < -point; ++i) *o++ = '0';
      std::memcpy(o, digits, n);
      o += n;
    } else if (point < n) {
      std::memcpy(o, digits, point);
      o += point;
      *o++ = '.';
      std::memcpy(o, digits + point, n - point);
      o += n - point;
    } else {
      std::memcpy(o, digits, n);
      o += n;
      for (int i = n; i < point; ++i) *o++ = '0';
      *o++ = '.';
      *o++ = '0';
    }
    return static_cast<std::size_t>(o - out);
  }
  *o++ = digits[0];
  if (n > 1) {
    *o++ = '.';
    std::memcpy(o, digits + 1, n - 1);
    o += n - 1;
  }
  *o++ = 'e';
  *o++ = exp < 0 ? '-' : '+';
  const int mag = exp < 0 ? -exp : exp;
  if (mag < 10) *o++ = '0';
  o = std::to_chars(o, out + kFloatReprCapacity, mag).ptr;
  return static_cast<std::size_t>(o - out);
}

std::optional<std::string> format_integral_float(double value) {
  if (!std::isfinite(value) || value != std::trunc(value)) return std::nullopt;
  if (value == 0.0) return std::string("0");
  char digits[20];
  int exp = 0;
  const int n = shortest_digits(value, digits, exp);
  // An integral value has no more significant digits than integer places.
  std::string out;
  if (value < 0) out.push_back('-');
  const int places = exp + 1;
  out.append(digits, static_cast<std::size_t>(n < places ? n : places));
  if (places > n) out.append(static_cast<std::size_t>(places - n), '0');
  return out;
}

std::string float_repr(double value) {
  char buf[kFloatReprCapacity];
  return std::string(buf, format_float_repr(value, buf));
}

}  // namespace platform
