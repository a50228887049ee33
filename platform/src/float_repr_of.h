#pragma once
// format_float_repr for a value read from a decimal text, inline in the
// JSON writer's number loop: most texts already are the spelling wanted
// and are copied; the others are laid out from their shortest digits.
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/decimal_powers.h"
#include "platform/float_repr.h"
#include "platform/short_copy.h"
#include "shortest_decimal.h"

namespace platform {

// The text of a finite, non-zero `value` from its shortest digits.
std::size_t lay_out_float_repr(double value, const ShortestDecimal& dec, char* out);

namespace float_repr_detail {

// The exponent part, "e+16" or "e-324", at `o`; returns its length.
inline std::size_t write_exponent(int exp, char* o) {
  o[0] = 'e';
  o[1] = exp < 0 ? '-' : '+';
  const unsigned mag = static_cast<unsigned>(exp < 0 ? -exp : exp);  // 5 to 324
  if (mag < 100) {
    o[2] = static_cast<char>('0' + mag / 10);
    o[3] = static_cast<char>('0' + mag % 10);
    return 4;
  }
  o[2] = static_cast<char>('0' + mag / 100);
  o[3] = static_cast<char>('0' + mag / 10 % 10);
  o[4] = static_cast<char>('0' + mag % 10);
  return 5;
}

// Whether `text` spells `dec` (the shortest digits of its finite,
// non-zero value `magnitude`) as the layouts above would: the same digits,
// the point or the exponent where they put it, the exponent written the
// same way.
inline bool spelled_as_repr(const ShortestDecimal& dec, double magnitude, const DecimalText& text) {
  const bool fixed = magnitude >= 1e-4 && magnitude < 1e16;  // repr's fixed notation, by value
  if (fixed != !text.exponent_written) return false;
  if (fixed) {
    // Integral values end in ".0", other values in their last digit.
    if (dec.exponent < 0) return text.digits == dec.significand && text.fraction_digits == -dec.exponent;
    return text.fraction_digits == 1 && text.digits == dec.significand * kPowersOfTen64[dec.exponent + 1];
  }
  const std::uint64_t v = dec.significand;
  const int bits = 64 - std::countl_zero(v | 1);
  const int guess = (bits * 1233) >> 12;
  const int n = guess + 1 - (v < kPowersOfTen64[guess] ? 1 : 0);
  const int exp = dec.exponent + n - 1;
  if (text.digits != v || text.fraction_digits != n - 1 || text.exponent != exp) return false;
  // One digit before the point (or none after it), then the exponent
  // part exactly as write_exponent spells it.
  char tail[8];
  const std::size_t k = write_exponent(exp, tail);
  const std::size_t length = (text.text[0] == '-') + static_cast<std::size_t>(n > 1 ? n + 1 : 1) + k;
  return text.text.size() == length && std::memcmp(text.text.data() + length - k, tail, k) == 0;
}

}  // namespace float_repr_detail

// format_float_repr of the finite, non-zero value read from `text`.
[[gnu::always_inline]] inline std::size_t format_float_repr_of(double value, const DecimalText& text, char* out) {
  using namespace float_repr_detail;
  const double magnitude = std::fabs(value);
  // At most 15 significant digits, the last not zero, within the normal
  // range: any decimal of 15 digits there reads back from its double, so
  // no shorter or other decimal of as many digits reads as this value: the
  // text's digits are the shortest ones.
  const bool own_digits = text.digits < kPowersOfTen64[15] && text.digits % 10 != 0 && magnitude >= 1e-300 &&
                          magnitude <= 1e300;
  const ShortestDecimal dec = own_digits ? ShortestDecimal{text.digits, text.exponent - text.fraction_digits}
                                         : shortest_decimal(value);
  if (spelled_as_repr(dec, magnitude, text)) {
    copy_short_bytes(out, text.text.data(), text.text.size());  // a repr text is at most 24 bytes
    return text.text.size();
  }
  return lay_out_float_repr(value, dec, out);
}

}  // namespace platform
