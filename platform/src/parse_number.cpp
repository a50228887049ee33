#include "platform/parse_number.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include <fast_float/fast_float.h>
#include <locale.h>
#if defined(__APPLE__)
#include <xlocale.h>
#endif

namespace platform {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool starts_with_ci(const char* p, const char* last, std::string_view word) {
  if (static_cast<std::size_t>(last - p) < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (lower(p[i]) != word[i]) return false;
  return true;
}

// Significant digits kept for the exact conversion. No double, and no
// midpoint between two doubles, needs more than 767 significant decimal
// digits, so the digits past these only matter as "some non-zero digit
// follows", which one extra digit 1 records without changing the rounding.
constexpr std::size_t kKeptDigits = 800;
// Exponents are saturated here while they are read: anything this large
// overflows or underflows whatever the digits are.
constexpr std::int64_t kExponentCap = std::int64_t{1} << 40;

// Per target type: the powers of ten that are exact, the largest exact
// integer, the decimal exponents beyond which every value overflows or
// rounds to zero, and the C library's correctly rounded conversion.
template <typename T>
struct RealTraits;
template <>
struct RealTraits<double> {
  static constexpr std::array<double, 23> kExactPow10 = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                         1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                         1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  static constexpr std::uint64_t kExactInteger = std::uint64_t{1} << 53;
  static constexpr std::int64_t kMaxE10 = 310;   // 0.D x 10^310 is beyond DBL_MAX
  static constexpr std::int64_t kMinE10 = -323;  // below 10^-324, under half the least subnormal
};
template <>
struct RealTraits<float> {
  static constexpr std::array<float, 11> kExactPow10 = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f,
                                                        1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
  static constexpr std::uint64_t kExactInteger = std::uint64_t{1} << 24;
  static constexpr std::int64_t kMaxE10 = 39;   // 0.D x 10^39 is beyond FLT_MAX
  static constexpr std::int64_t kMinE10 = -45;  // below 10^-46, under half the least subnormal
};

#if defined(_WIN32)
using CLocale = _locale_t;
CLocale c_locale() {
  static const CLocale loc = _create_locale(LC_NUMERIC, "C");
  return loc;
}
double c_strtod(const char* text, char** end) { return _strtod_l(text, end, c_locale()); }
float c_strtof(const char* text, char** end) { return _strtof_l(text, end, c_locale()); }
#else
using CLocale = locale_t;
CLocale c_locale() {
  static const CLocale loc = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}
double c_strtod(const char* text, char** end) { return strtod_l(text, end, c_locale()); }
float c_strtof(const char* text, char** end) { return strtof_l(text, end, c_locale()); }
#endif
double c_strto(const char* text, char** end, double) { return c_strtod(text, end); }
float c_strto(const char* text, char** end, float) { return c_strtof(text, end); }

// Appends the decimal digits of `v` (which may be negative).
char* put_int(char* out, std::int64_t v) {
  if (v < 0) {
    *out++ = '-';
    v = -v;
  }
  char tmp[24];
  int n = 0;
  do {
    tmp[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v > 0);
  while (n > 0) *out++ = tmp[--n];
  return out;
}

template <typename T>
std::from_chars_result from_chars_real(const char* first, const char* last, T& value, std::chars_format fmt) {
  using Traits = RealTraits<T>;
  const bool scientific = (fmt & std::chars_format::scientific) == std::chars_format::scientific;
  const bool fixed = (fmt & std::chars_format::fixed) == std::chars_format::fixed;
  const std::from_chars_result invalid{first, std::errc::invalid_argument};
  if (!scientific && !fixed) return invalid;

  const char* p = first;
  bool negative = false;
  if (p < last && *p == '-') {
    negative = true;
    ++p;
  }

  if (starts_with_ci(p, last, "inf")) {
    p += 3;
    if (starts_with_ci(p, last, "inity")) p += 5;
    value = negative ? -std::numeric_limits<T>::infinity() : std::numeric_limits<T>::infinity();
    return {p, std::errc()};
  }
  if (starts_with_ci(p, last, "nan")) {
    p += 3;
    if (p < last && *p == '(') {
      const char* q = p + 1;
      while (q < last && (is_digit(*q) || (lower(*q) >= 'a' && lower(*q) <= 'z') || *q == '_')) ++q;
      if (q < last && *q == ')') p = q + 1;
    }
    value = std::copysign(std::numeric_limits<T>::quiet_NaN(), negative ? T(-1) : T(1));
    return {p, std::errc()};
  }

  const char* int_start = p;
  while (p < last && is_digit(*p)) ++p;
  const char* int_end = p;
  const char* frac_start = p;
  const char* frac_end = p;
  if (p < last && *p == '.') {
    frac_start = p + 1;
    frac_end = frac_start;
    while (frac_end < last && is_digit(*frac_end)) ++frac_end;
    if (int_end == int_start && frac_end == frac_start) return invalid;
    p = frac_end;
  } else if (int_end == int_start) {
    return invalid;
  }

  std::int64_t exponent = 0;
  bool has_exponent = false;
  if (scientific && p < last && (*p == 'e' || *p == 'E')) {
    const char* q = p + 1;
    bool exp_negative = false;
    if (q < last && (*q == '+' || *q == '-')) exp_negative = *q++ == '-';
    if (q < last && is_digit(*q)) {
      has_exponent = true;
      while (q < last && is_digit(*q)) {
        if (exponent < kExponentCap) exponent = exponent * 10 + (*q - '0');
        ++q;
      }
      if (exp_negative) exponent = -exponent;
      p = q;
    }
  }
  if (!fixed && !has_exponent) return invalid;
  const std::from_chars_result done{p, std::errc()};
  const std::from_chars_result out_of_range{p, std::errc::result_out_of_range};

  // The digits as one sequence without leading zeros: value = 0.D x 10^e10.
  auto digit_at = [&](std::size_t i) {
    const std::size_t int_len = static_cast<std::size_t>(int_end - int_start);
    return i < int_len ? int_start[i] : frac_start[i - int_len];
  };
  const std::size_t total = static_cast<std::size_t>(int_end - int_start) + static_cast<std::size_t>(frac_end - frac_start);
  std::size_t lead = 0;
  while (lead < total && digit_at(lead) == '0') ++lead;
  std::size_t end = total;
  while (end > lead && digit_at(end - 1) == '0') --end;
  if (lead == end) {
    value = negative ? T(-0.0) : T(0.0);
    return done;
  }
  const std::size_t count = end - lead;
  const std::int64_t e10 = static_cast<std::int64_t>(std::min<std::size_t>(int_end - int_start, kExponentCap)) -
                           static_cast<std::int64_t>(std::min<std::size_t>(lead, kExponentCap)) + exponent;
  // 0.D x 10^e10 lies in [10^(e10-1), 10^e10).
  if (e10 > Traits::kMaxE10) return out_of_range;
  if (e10 < Traits::kMinE10) return out_of_range;

  // Exact when the digits and the power of ten are exact doubles: one
  // operation rounds correctly.
  if (count <= 19) {
    std::uint64_t m = 0;
    for (std::size_t i = lead; i < end; ++i) m = m * 10 + static_cast<unsigned>(digit_at(i) - '0');
    const std::int64_t k = e10 - static_cast<std::int64_t>(count);
    constexpr auto kPowers = static_cast<std::int64_t>(Traits::kExactPow10.size()) - 1;
    if (m <= Traits::kExactInteger && k >= -kPowers && k <= kPowers) {
      T r = static_cast<T>(m);
      r = k >= 0 ? r * Traits::kExactPow10[static_cast<std::size_t>(k)]
                 : r / Traits::kExactPow10[static_cast<std::size_t>(-k)];
      value = negative ? -r : r;
      return done;
    }
  }

  // Otherwise a correctly rounded conversion: first of the text as given,
  // then of a bounded rewrite of the digits.
  {
    T r = 0;
    const auto fast = fast_float::from_chars(int_start, p, r, fast_float::chars_format::general);
    if (fast.ec == std::errc() && fast.ptr == p && !std::isinf(r) && r != 0.0) {
      value = negative ? -r : r;
      return done;
    }
  }
  // The rewrite goes to the same Eisel-Lemire path with its exact
  // big-number fallback, and to the C library's (C locale) where that
  // declines the text.
  char buffer[kKeptDigits + 48];
  char* out = buffer;
  *out++ = '0';
  *out++ = '.';
  const std::size_t kept = std::min(count, kKeptDigits);
  for (std::size_t i = 0; i < kept; ++i) *out++ = digit_at(lead + i);
  if (count > kept) *out++ = '1';  // trailing zeros were stripped: something non-zero follows
  *out++ = 'e';
  out = put_int(out, e10);
  *out = '\0';
  T r = 0;
  const auto fast = fast_float::from_chars(buffer, out, r, fast_float::chars_format::general);
  if (fast.ec != std::errc() || fast.ptr != out) {
    char* parsed_end = nullptr;
    r = c_strto(buffer, &parsed_end, T{});
  }
  if (std::isinf(r) || r == 0.0) return out_of_range;
  value = negative ? -r : r;
  return done;
}

}  // namespace

std::from_chars_result from_chars_double(const char* first, const char* last, double& value, std::chars_format fmt) {
  return from_chars_real(first, last, value, fmt);
}

std::from_chars_result from_chars_float(const char* first, const char* last, float& value, std::chars_format fmt) {
  return from_chars_real(first, last, value, fmt);
}

}  // namespace platform
