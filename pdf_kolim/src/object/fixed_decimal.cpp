/*
 * Appends a number to a string with exactly six fraction digits. Both overloads split the value
 * into mantissa and binary exponent, compute the value times 10^6 as an exact integer rounded half
 * to even, and print that integer with a point inserted. The float overload manages with 64 bits
 * and passes what does not fit to the double one, which uses 128 bits and leaves only huge values
 * to fmt.
 */
#include "object/fixed_decimal.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>

#include <fmt/format.h>

namespace pdf_kolim {
namespace {

using u128 = unsigned __int128;

// The largest finite float, written as a double; it stands in for infinity.
constexpr double kLargestReadBack = 3.4028234663852886e+38;

void append_u128(std::string& out, u128 v) {
  char buf[40];
  char* p = std::end(buf);
  // Splits off 19 digits at a time from the low end until the rest fits 64 bits. Each group is
  // padded to 19 digits, so 10^19 + 5 keeps its inner zeros: "1", then eighteen zeros and "5".
  while (v >= 10'000'000'000'000'000'000ull) {
    std::uint64_t low = static_cast<std::uint64_t>(v % 10'000'000'000'000'000'000ull);
    v /= 10'000'000'000'000'000'000ull;
    for (int i = 0; i < 19; ++i) {
      *--p = static_cast<char>('0' + low % 10);
      low /= 10;
    }
  }
  char head[20];
  auto r = std::to_chars(head, head + sizeof head, static_cast<std::uint64_t>(v));
  out.append(head, r.ptr);
  out.append(p, std::end(buf));
}

constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

char* put_pair(char* p, std::uint64_t v) {  // v < 100
  p[0] = kPairs[2 * v];
  p[1] = kPairs[2 * v + 1];
  return p + 2;
}

// "-"?, the integer part of scaled / 10^6, ".", six fraction digits.
void append_scaled(std::string& out, bool negative, std::uint64_t scaled) {
  // Large enough: a 64-bit `scaled` leaves at most 14 integer digits, plus sign, point and six
  // fraction digits.
  char buf[32];
  char* p = buf;
  if (negative) *p++ = '-';
  const std::uint64_t whole = scaled / 1'000'000;
  const std::uint64_t frac = scaled - whole * 1'000'000;
  if (whole < 10)
    *p++ = static_cast<char>('0' + whole);
  else if (whole < 100)
    p = put_pair(p, whole);
  else
    p = std::to_chars(p, buf + 24, whole).ptr;
  *p++ = '.';
  // Three pairs keep leading zeros: 4567 is written as 00, 45, 67.
  p = put_pair(p, frac / 10'000);
  p = put_pair(p, frac / 100 % 100);
  p = put_pair(p, frac % 100);
  out.append(buf, p);
}

}  // namespace

void append_fixed6(std::string& out, float value) {
  const auto bits = std::bit_cast<std::uint32_t>(value);
  const int biased = static_cast<int>((bits >> 23) & 0xFF);
  const std::uint64_t fraction = bits & 0x7FFFFF;
  // NaN, infinities and integers of 2^43 and more take the general path.
  if (biased == 0xFF || biased > 127 + 43) {
    append_fixed6(out, static_cast<double>(value));
    return;
  }
  const bool negative = (bits >> 31) != 0;
  // Normal numbers have an implied leading one bit; zero and subnormals (biased 0) do not.
  const std::uint64_t mantissa = biased == 0 ? fraction : fraction | (std::uint64_t{1} << 23);
  const int exponent = biased == 0 ? -149 : biased - 150;  // value = mantissa * 2^exponent
  std::uint64_t scaled;
  if (exponent >= 0) {
    scaled = (mantissa << exponent) * 1'000'000u;  // < 2^24 * 2^20 * 2^20
  } else {
    const int shift = -exponent;
    // Besides giving the right zero, this keeps the shifts below under 64 bits, as `shift` can
    // reach 149.
    if (shift >= 45) {  // mantissa * 10^6 < 2^44 <= half of 2^shift
      scaled = 0;
    } else {
      const std::uint64_t product = mantissa * 1'000'000u;
      scaled = product >> shift;
      const std::uint64_t rest = product & ((std::uint64_t{1} << shift) - 1);
      const std::uint64_t half = std::uint64_t{1} << (shift - 1);
      // Ties go to the even neighbour: 0.0078125 scales to 7812.5 and gives 0.007812, while
      // 0.0234375 scales to 23437.5 and gives 0.023438.
      if (rest > half || (rest == half && (scaled & 1))) ++scaled;
    }
  }
  // The sign is kept even when the digits are all zero, so -0.0 gives "-0.000000".
  append_scaled(out, negative, scaled);
}

void append_fixed6(std::string& out, double value) {
  // NaN is written as 0.000000, and infinities become finite here, so neither reaches the bit
  // arithmetic below.
  if (std::isnan(value)) value = 0.0;
  else if (std::isinf(value)) value = value > 0 ? kLargestReadBack : -kLargestReadBack;

  const auto bits = std::bit_cast<std::uint64_t>(value);
  const bool negative = (bits >> 63) != 0;
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  const std::uint64_t mantissa = biased == 0 ? fraction : fraction | (std::uint64_t{1} << 52);
  const int exponent = biased == 0 ? -1074 : biased - 1075;  // value = mantissa * 2^exponent

  // round(|value| * 10^6), exactly, ties to even.
  u128 scaled;
  if (exponent >= 0) {
    if (exponent > 50) {  // integers past 2^103: rare enough for the general path
      fmt::format_to(std::back_inserter(out), "{:.6f}", value);
      return;
    }
    // At exponent 50 the product stays below 2^53 * 2^50 * 2^20 = 2^123, which fits 128 bits.
    scaled = (u128(mantissa) << exponent) * 1'000'000u;
  } else {
    const int shift = -exponent;
    if (shift >= 74) {  // mantissa * 10^6 < 2^73 <= half of 2^shift
      scaled = 0;
    } else {
      // The product can reach nearly 2^73, too wide for 64 bits.
      const u128 product = u128(mantissa) * 1'000'000u;
      scaled = product >> shift;
      const u128 rest = product & ((u128(1) << shift) - 1);
      const u128 half = u128(1) << (shift - 1);
      if (rest > half || (rest == half && (scaled & 1))) ++scaled;
    }
  }

  // Holds up to about 1.8 * 10^13, so ordinary values take the short path.
  if (scaled <= UINT64_MAX) {
    append_scaled(out, negative, static_cast<std::uint64_t>(scaled));
    return;
  }
  if (negative) out.push_back('-');
  append_u128(out, scaled / 1'000'000);
  std::uint64_t frac = static_cast<std::uint64_t>(scaled % 1'000'000);
  char digits[7];
  digits[0] = '.';
  // Filled from the right so that leading zeros appear: 42 gives ".000042".
  for (int i = 6; i >= 1; --i) {
    digits[i] = static_cast<char>('0' + frac % 10);
    frac /= 10;
  }
  out.append(digits, 7);
}

}  // namespace pdf_kolim
