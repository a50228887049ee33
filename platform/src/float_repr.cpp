#include "platform/float_repr.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/decimal_powers.h"
#include "float_repr_of.h"
#include "shortest_decimal.h"

namespace platform {
namespace {

using float_repr_detail::write_exponent;

// The eight decimal digits of `x` (below 10^8, zero-padded) as ASCII in
// memory order: halves, pairs and single digits split in parallel lanes of
// one word.
inline std::uint64_t eight_digits_text(std::uint32_t x) {
  const std::uint64_t halves = (x / 10000) | (static_cast<std::uint64_t>(x % 10000) << 32);
  const std::uint64_t hundreds = ((halves * 10486) >> 20) & 0x0000007F0000007Full;  // lane / 100 below 10^4
  const std::uint64_t pairs = hundreds | ((halves - hundreds * 100) << 16);
  const std::uint64_t tens = ((pairs * 103) >> 10) & 0x000F000F000F000Full;  // lane / 10 below 100
  return (tens | ((pairs - tens * 10) << 8)) + 0x3030303030303030ull;
}

// A buffer for at most 20 digits with 8 bytes of room before them, where
// the first block of eight may start.
struct DigitText {
  char bytes[8 + 24];
  char* digits() { return bytes + 8; }
};

// The decimal digits of `v` (at most 17 here: a double's significand) at
// the start of `out.digits()`; returns how many. The count comes from the
// bit length (log10(2) ~ 1233 / 4096), mended by one comparison with a power
// of ten; the digits are written in blocks of eight that end where the
// number ends (the zero padding of the first block lands before it).
int write_decimal(std::uint64_t v, DigitText& out) {
  const int bits = 64 - std::countl_zero(v | 1);
  const int guess = (bits * 1233) >> 12;
  const int len = v == 0 ? 1 : guess + 1 - (v < kPowersOfTen64[guess] ? 1 : 0);
  char* end = out.digits() + len;
  std::uint64_t block;
  while (true) {
    const std::uint64_t rest = v / 100000000;
    block = eight_digits_text(static_cast<std::uint32_t>(v - rest * 100000000));
    end -= 8;
    std::memcpy(end, &block, 8);
    if (rest == 0) break;
    v = rest;
  }
  return len;
}

// The shortest decimal digits that read back to |value| (finite, non-zero),
// nearest to it, ties to the even digit.
// `text.digits()` receives d1..dn (no trailing zeros); returns n, and
// `exp10` is E in d1.d2...dn x 10^E.
int shortest_digits(double value, DigitText& text, int& exp10) {
  const ShortestDecimal dec = shortest_decimal(value);
  const int n = write_decimal(dec.significand, text);
  exp10 = dec.exponent + n - 1;
  return n;
}

using Digits128 = unsigned __int128;

inline void store16(char* to, Digits128 bytes) {
  const auto low = static_cast<std::uint64_t>(bytes);
  const auto high = static_cast<std::uint64_t>(bytes >> 64);
  std::memcpy(to, &low, 8);
  std::memcpy(to + 8, &high, 8);
}

// The layout of a significand of at most 16 digits, with the digits kept
// in a 128-bit register (byte i the i-th digit) and the point put in by
// shifts: the text is only ever stored, never read back.
std::size_t write_short(const ShortestDecimal& dec, char* o) {
  const std::uint64_t v = dec.significand;
  const int bits = 64 - std::countl_zero(v | 1);
  const int guess = (bits * 1233) >> 12;
  const int n = guess + 1 - (v < kPowersOfTen64[guess] ? 1 : 0);
  const std::uint64_t high = v / 100000000;
  const Digits128 padded = eight_digits_text(static_cast<std::uint32_t>(high)) |
                           static_cast<Digits128>(eight_digits_text(static_cast<std::uint32_t>(v - high * 100000000)))
                               << 64;
  const Digits128 d = padded >> (8 * (16 - n));  // the digits from byte 0, zeros after them
  const int exp = dec.exponent + n - 1;
  const int point = exp + 1;
  if (point > -4 && point <= 16) {
    if (point <= 0) {
      std::memcpy(o, "0.000000", 8);
      store16(o + 2 - point, d);
      return static_cast<std::size_t>(2 - point + n);
    }
    if (point < n) {
      const Digits128 before = (static_cast<Digits128>(1) << (8 * point)) - 1;
      store16(o, (d & before) | static_cast<Digits128>('.') << (8 * point) | (d & ~before) << 8);
      o[16] = static_cast<char>(d >> 120);  // a sixteenth digit, pushed out by the point
      return static_cast<std::size_t>(n + 1);
    }
    store16(o, d);
    std::memcpy(o + n, "0000000000000000", 16);
    std::memcpy(o + point, ".0", 2);
    return static_cast<std::size_t>(point + 2);
  }
  store16(o, (d & 0xFF) | static_cast<Digits128>('.') << 8 | (d >> 8) << 16);
  o[16] = static_cast<char>(d >> 120);
  const std::size_t mantissa = n > 1 ? static_cast<std::size_t>(n + 1) : 1;
  return mantissa + write_exponent(exp, o + mantissa);
}

// The layout of a seventeen-digit significand: its first digit apart,
// the other sixteen in a register as in write_short. Seventeen digits put
// the point at most after the sixteenth, never past the digits.
std::size_t write_seventeen(const ShortestDecimal& dec, char* o) {
  const std::uint64_t v = dec.significand;
  const std::uint64_t top = v / kPowersOfTen64[16];
  const std::uint64_t rest = v - top * kPowersOfTen64[16];
  const std::uint64_t high = rest / 100000000;
  const Digits128 d = eight_digits_text(static_cast<std::uint32_t>(high)) |
                      static_cast<Digits128>(eight_digits_text(static_cast<std::uint32_t>(rest - high * 100000000)))
                          << 64;
  const char first = static_cast<char>('0' + top);
  const int exp = dec.exponent + 16;
  const int point = exp + 1;
  if (point > -4 && point <= 16) {
    if (point <= 0) {
      std::memcpy(o, "0.000000", 8);
      o[2 - point] = first;
      store16(o + 3 - point, d);
      return static_cast<std::size_t>(19 - point);
    }
    // The point after digit `point` of the seventeen: within the sixteen
    // at `at` (0 to 15).
    const int at = point - 1;
    const Digits128 before = (static_cast<Digits128>(1) << (8 * at)) - 1;
    o[0] = first;
    store16(o + 1, (d & before) | static_cast<Digits128>('.') << (8 * at) | (d & ~before) << 8);
    o[17] = static_cast<char>(d >> 120);  // the last digit, pushed out by the point
    return 18;
  }
  o[0] = first;
  o[1] = '.';
  store16(o + 2, d);
  return 18 + write_exponent(exp, o + 18);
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
  if (value == 0.0) {
    out[0] = '-';
    char* o = out + std::signbit(value);
    std::memcpy(o, "0.0", 3);
    return static_cast<std::size_t>(o + 3 - out);
  }
  return lay_out_float_repr(value, shortest_decimal(value), out);
}

std::size_t lay_out_float_repr(double value, const ShortestDecimal& dec, char* out) {
  // The sign by its bit, not a branch: on varied data it would mostly be
  // mispredicted.
  out[0] = '-';
  char* o = out + std::signbit(value);
  if (dec.significand < kPowersOfTen64[16]) return static_cast<std::size_t>(o - out) + write_short(dec, o);
  return static_cast<std::size_t>(o - out) + write_seventeen(dec, o);
}

std::optional<std::string> format_integral_float(double value) {
  if (!std::isfinite(value) || value != std::trunc(value)) return std::nullopt;
  if (value == 0.0) return std::string("0");
  DigitText text;
  const char* digits = text.digits();
  int exp = 0;
  const int n = shortest_digits(value, text, exp);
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
