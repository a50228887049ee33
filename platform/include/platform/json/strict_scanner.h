#pragma once
// The grammar of the strict JSON reader as one scanner over a value
// builder, so a reader building another kind of value (the Python objects
// of the bindings) reads exactly what the tree reader reads: the same
// numbers, the same string decoding, the same failures.
//
// A Builder provides:
//   using Value;  (movable)
//   std::optional<Value> null(), boolean(bool), integer(std::int64_t),
//       floating(double), big_integer(std::string_view digits),
//       string(std::string_view utf8), empty_array(), empty_object();
//   optionally floating(double, const DecimalText&): a finite, non-zero
//       real of the common shapes with its text taken apart;
//   struct Array; Array begin_array(); bool element(Array&, Value&&);
//   std::optional<Value> end_array(Array&);
//   struct Object; Object begin_object();
//   bool key(Object&, std::string_view key, bool transient);  // `transient`: the
//       view dies with the next string read
//   optionally std::size_t known_key(Object&, const char* p, const char* end):
//       after a key's opening quotation mark, the bytes of the key it
//       expects and its closing mark when they stand at `p` (taken as
//       key() takes them), else 0 (the key is then read as usual);
//   bool member(Object&, Value&&);  // the value of the last key
//   std::optional<Value> end_object(Object&);
// A builder answering nothing or false ends the read as a failure. Every
// value made is handed to element() or member(), which take it whatever
// they answer, or is the read's answer: a Value that owns nothing by
// itself (a bare handle) is never dropped on the way.
#include <bit>
#include <cmath>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include <fast_float/fast_float.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/decimal_powers.h"
#include "platform/float_repr.h"
#include "platform/json/number_text.h"
#include "platform/json/strict_reader.h"
#include "platform/json_text.h"
#include "platform/parse_number.h"
#include "platform/utf8.h"

namespace platform::json {
namespace strict_detail {

inline constexpr char32_t kReplacement = 0xFFFD;

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The bytes that start a number: the digits and "-" (one table test,
// where compilers make two branches of the two comparisons).
struct NumberStart {
  bool bytes[256];
};
constexpr NumberStart make_number_start() {
  NumberStart t{};
  for (int c = '0'; c <= '9'; ++c) t.bytes[c] = true;
  t.bytes[static_cast<unsigned char>('-')] = true;
  return t;
}
inline constexpr NumberStart kNumberStart = make_number_start();

inline int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The high bit set in the first byte of `w` that ends a plain run inside a
// string (a quotation mark, a backslash, a byte below U+0020), possibly in
// later ones; zero when there is none.
inline std::uint64_t string_special_mask(std::uint64_t w) { return detail::special_mask(w, /*keep_high=*/true); }

// How many ASCII digits start `w` (its bytes in memory order), 0 to 8.
// A byte above 0xF9 may carry into the next one's test, but only after the
// run of digits has ended.
inline int leading_digit_count(std::uint64_t w) {
  const std::uint64_t x =
      ((w & 0xF0F0F0F0F0F0F0F0ull) | (((w + 0x0606060606060606ull) & 0xF0F0F0F0F0F0F0F0ull) >> 4)) ^
      0x3333333333333333ull;  // zero bytes where digits are
  const std::uint64_t nonzero = (((x & 0x7F7F7F7F7F7F7F7Full) + 0x7F7F7F7F7F7F7F7Full) | x) & 0x8080808080808080ull;
  return std::countr_zero(nonzero) >> 3;  // 64 (no mark) gives 8
}

inline constexpr std::uint64_t kPowersOfTenInt[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

// The value of eight ASCII digits in memory order (the word loaded
// little-endian), by pairwise combination.
inline std::uint32_t eight_digit_value(std::uint64_t w) {
  constexpr std::uint64_t kMask = 0x000000FF000000FFull;
  constexpr std::uint64_t kMul1 = 0x000F424000000064ull;  // 100 + (1000000 << 32)
  constexpr std::uint64_t kMul2 = 0x0000271000000001ull;  // 1 + (10000 << 32)
  w -= 0x3030303030303030ull;
  w = (w * 10) + (w >> 8);
  return static_cast<std::uint32_t>(((w & kMask) * kMul1 + ((w >> 16) & kMask) * kMul2) >> 32);
}

// mantissa * 10^scale as the nearest double, for a mantissa that holds
// every digit of the text (at most 19). False where the conversion needs
// the digits themselves to decide, or the answer is zero or infinite: the
// caller then reads the text.
[[gnu::always_inline]] inline bool correctly_rounded(std::uint64_t mantissa, int scale, double& d) {
  using Format = fast_float::binary_format<double>;
  const fast_float::adjusted_mantissa am = fast_float::compute_float<Format>(scale, mantissa);
  if (am.power2 < 0) return false;
  fast_float::to_float(false, am, d);
  return std::isfinite(d) && d != 0.0;
}

// The value of the first `n` (1 to 8) digits of `w`: they move to the end
// of the word behind zeros.
inline std::uint32_t leading_digits_value(std::uint64_t w, int n) {
  if (n == 8) return eight_digit_value(w);
  const int pad = 8 * (8 - n);
  return eight_digit_value(w << pad | (0x3030303030303030ull >> (64 - pad)));
}

inline bool special_byte(unsigned char c) { return c == '"' || c == '\\' || c < 0x20; }

#if defined(__SSE2__)
// 5^j's inverse modulo 2^64 for j from 0 to 15: an exact multiple of 5^j
// times it is the quotient.
struct FiveInverses {
  std::uint64_t values[16];
};
constexpr FiveInverses make_five_inverses() {
  FiveInverses t{};
  for (int j = 0; j < 16; ++j) t.values[j] = platform::five_inverse(j);
  return t;
}
inline constexpr FiveInverses kFiveInverses = make_five_inverses();

// How many ASCII digits start the 16 bytes at `p` (0 to 16), and the value
// of that run: the bytes after it are zeroed, the sixteen digit places
// combined pairwise in 16-bit lanes (SSE2), and the trailing places
// divided out exactly (the value is then a multiple of their power of ten).
inline int sixteen_leading_digits(const char* p, std::uint64_t& value) {
  const __m128i digits = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), _mm_set1_epi8('0'));
  const __m128i zero = _mm_setzero_si128();
  const __m128i is_digit = _mm_cmpeq_epi8(_mm_subs_epu8(digits, _mm_set1_epi8(9)), zero);
  const auto mask = static_cast<unsigned>(_mm_movemask_epi8(is_digit));
  const int n = __builtin_ctz(~mask);  // bit 16 and up of ~mask are set
  const __m128i kept =
      _mm_and_si128(digits, _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(n)),
                                           _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15)));
  const __m128i tens = _mm_setr_epi16(10, 1, 10, 1, 10, 1, 10, 1);
  const __m128i pairs =
      _mm_packs_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(kept, zero), tens), _mm_madd_epi16(_mm_unpackhi_epi8(kept, zero), tens));
  const __m128i fours = _mm_madd_epi16(pairs, _mm_setr_epi16(100, 1, 100, 1, 100, 1, 100, 1));
  const __m128i eights =
      _mm_madd_epi16(_mm_packs_epi32(fours, fours), _mm_setr_epi16(10000, 1, 10000, 1, 10000, 1, 10000, 1));
  const auto high = static_cast<std::uint32_t>(_mm_cvtsi128_si32(eights));
  const auto low = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(eights, 4)));
  const std::uint64_t padded = high * 100000000ull + low;  // the run times 10^(16 - n)
  const int places = (16 - n) & 15;  // n = 0 leaves zero whatever the divisor
  value = (padded >> places) * kFiveInverses.values[places];
  return n;
}
#endif

}  // namespace strict_detail

// One read over the reader's bytes. Texts reach the builder as views: into
// the input when the string has no escape, else into a scratch buffer
// (valid until the next string is read).
template <class Builder>
class StrictScanner {
 public:
  using Value = typename Builder::Value;

  StrictScanner(StrictJsonReader& r, Builder& builder)
      : state_(r),
        builder_(builder),
        begin_(r.bytes.data()),
        p_(r.bytes.data() + r.position),
        end_(r.bytes.data() + r.bytes.size()) {}

  std::optional<Value> value() {
    auto v = read_value();
    state_.position = static_cast<std::size_t>(p_ - begin_);
    return v;
  }

  // After the opening quotation mark.
  bool string_body(std::string_view& out) {
    const bool ok = read_string(out);
    state_.position = static_cast<std::size_t>(p_ - begin_);
    return ok;
  }

  std::optional<std::uint16_t> hex4() {
    auto h = read_hex4();
    state_.position = static_cast<std::size_t>(p_ - begin_);
    return h;
  }

 private:
  void skip_ws() {
    while (p_ < end_ && static_cast<unsigned char>(*p_) <= ' ' && is_json_whitespace(*p_)) ++p_;
  }

  bool literal(std::string_view word) {
    if (static_cast<std::size_t>(end_ - p_) < word.size() || std::memcmp(p_, word.data(), word.size()) != 0)
      return false;
    p_ += word.size();
    return true;
  }

  std::optional<Value> read_value() {
    if (p_ == end_) return std::nullopt;
    // Numbers of either sign take one path: on mixed signs two targets
    // would mostly mispredict. "-Infinity" is read there too.
    if (strict_detail::kNumberStart.bytes[static_cast<unsigned char>(*p_)]) return read_number();
    switch (*p_) {
      case '"': {
        ++p_;
        std::string_view s;
        if (!read_string(s)) return std::nullopt;
        return builder_.string(s);
      }
      case 't':
        if (literal("true")) return builder_.boolean(true);
        return std::nullopt;
      case 'f':
        if (literal("false")) return builder_.boolean(false);
        return std::nullopt;
      case 'n':
        if (literal("null")) return builder_.null();
        return std::nullopt;
      case 'N':
        state_.odd_numbers = true;
        if (literal("NaN")) return builder_.floating(std::numeric_limits<double>::quiet_NaN());
        return std::nullopt;
      case 'I':
        state_.odd_numbers = true;
        if (literal("Infinity")) return builder_.floating(std::numeric_limits<double>::infinity());
        return std::nullopt;
      case '[':
        return read_array();
      case '{':
        return read_object();
      default:
        if (strict_detail::is_digit(*p_)) return read_number();
        return std::nullopt;
    }
  }

  std::optional<Value> big_integer(std::string_view digits) {
    state_.odd_numbers = true;
    return builder_.big_integer(digits);
  }

  // Reads a run of digits, up to eight at a time; the first digits (while
  // `counted` + read stays within 19) are added to `mantissa`. Returns how
  // many digits were read.
  [[gnu::always_inline]] int read_digits(std::uint64_t& mantissa, int counted) {
    using namespace strict_detail;
    // Locals, kept in registers (the members would be stored at each step).
    const char* p = p_;
    const char* const end = end_;
    std::uint64_t m = mantissa;
    int read = 0;
    while (end - p >= 8) {
      std::uint64_t w;
      std::memcpy(&w, p, 8);
      const int n = leading_digit_count(w);
      if (n == 0) break;
      if (counted + read + n <= 19) {
        m = m * kPowersOfTenInt[n] + leading_digits_value(w, n);
      } else {
        for (int k = 0; k < n && counted + read + k < 19; ++k) m = m * 10 + static_cast<unsigned>(p[k] - '0');
      }
      p += n;
      read += n;
      if (n < 8) {
        p_ = p;
        mantissa = m;
        return read;
      }
    }
    for (; p < end && is_digit(*p); ++p, ++read)
      if (counted + read < 19) m = m * 10 + static_cast<unsigned>(*p - '0');
    p_ = p;
    mantissa = m;
    return read;
  }

  enum class PlainNumber { Integer, Real, Other };

  // The common number shapes in one pass of whole-word steps: at most 16
  // integer digits, at most 19 significant digits in all, an exponent of
  // at most four digits, and a value the exact-product rule or the
  // mantissa conversion settles. Anything else (and a number too near the
  // end for word loads) is Other, with the position untouched, for the
  // general reader, whose answers are the same correctly rounded values.
  [[gnu::always_inline]] PlainNumber read_plain_number(std::int64_t& integer, double& real, DecimalText& text) {
    using namespace strict_detail;
    const char* p = p_;
    const char* const end = end_;
    const bool negative = *p == '-';
    p += negative;
    if (end - p < 8) return PlainNumber::Other;
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    std::uint64_t m;
    int significant;  // digits in `m` from the first non-zero one
    int n = leading_digit_count(w);
    if (n == 0) return PlainNumber::Other;
    {
      // A leading zero is the whole integer part ("0.5"; "01" ends after
      // the zero), chosen by selects: the sign and the leading digit vary
      // from number to number, and branches on them would mostly miss.
      const int zero = (w & 0xFF) == '0';
      n -= (n - 1) & -zero;  // zero ? 1 : n
      m = leading_digits_value(w, n);
      significant = n & (zero - 1);  // zero ? 0 : n
      p += n;
      if (n == 8) {
        if (end - p < 8) return PlainNumber::Other;
        std::memcpy(&w, p, 8);
        n = leading_digit_count(w);
        if (n == 8) return PlainNumber::Other;
        if (n > 0) {
          m = m * kPowersOfTenInt[n] + leading_digits_value(w, n);
          significant += n;
          p += n;
        }
      }
    }
    if (end - p < 2) return PlainNumber::Other;
    int fraction_digits = 0;
    bool is_real = false;
    if (*p == '.') {
      ++p;
      if (m == 0) {
        // Zeros after "0." only move the point: counted a word at a time.
        const char* zeros = p;
        while (end - p >= 8) {
          std::memcpy(&w, p, 8);
          const std::uint64_t others = w ^ 0x3030303030303030ull;
          if (others != 0) {
            p += std::countr_zero(others) >> 3;
            break;
          }
          p += 8;
        }
        while (p < end && *p == '0') ++p;
        fraction_digits = static_cast<int>(p - zeros);
      }
      bool more = true;
#if defined(__SSE2__)
      // Up to sixteen fraction digits in one step, the common case.
      if (end - p >= 16) {
        std::uint64_t run;
        n = sixteen_leading_digits(p, run);
        if (significant + n > 19) return PlainNumber::Other;
        m = m * kPowersOfTen64[n] + run;
        significant += n;
        fraction_digits += n;
        p += n;
        more = n == 16;
      }
#endif
      while (more) {
        if (end - p < 8) return PlainNumber::Other;
        std::memcpy(&w, p, 8);
        n = leading_digit_count(w);
        if (n == 0) break;
        if (significant + n > 19) return PlainNumber::Other;
        m = m * kPowersOfTenInt[n] + leading_digits_value(w, n);
        significant += n;
        fraction_digits += n;
        p += n;
        if (n < 8) break;
      }
      // "1." and "0.000": the general reader decides.
      if (significant == 0 || !is_digit(p[-1])) return PlainNumber::Other;
      is_real = true;
    }
    int exponent = 0;
    text.exponent_written = false;
    if (p < end && (*p | 0x20) == 'e') {
      text.exponent_written = true;
      const char* e = p + 1;
      bool exponent_negative = false;
      if (e < end && (*e == '+' || *e == '-')) exponent_negative = *e++ == '-';
      const char* first = e;
      while (e < end && is_digit(*e) && e - first < 5) exponent = exponent * 10 + (*e++ - '0');
      if (e == first || e - first > 4) return PlainNumber::Other;
      if (exponent_negative) exponent = -exponent;
      p = e;
      is_real = true;
    }
    if (!is_real) {
      if (significant > 18) return PlainNumber::Other;
      const auto v = static_cast<std::int64_t>(m);
      const std::int64_t flip = -static_cast<std::int64_t>(negative);
      integer = (v ^ flip) - flip;
      p_ = p;
      return PlainNumber::Integer;
    }
    const int scale = exponent - fraction_digits;
    double d;
    // Zero ("0e5") goes to the general reader: the text builders are
    // promised finite, non-zero values.
    if (m == 0) return PlainNumber::Other;
    if (m <= (std::uint64_t{1} << 53) && scale >= -22 && scale <= 22) {
      // Both factors exact: one correctly rounded operation.
      d = static_cast<double>(m);
      d = scale < 0 ? d / kExactPowersOfTen[-scale] : d * kExactPowersOfTen[scale];
    } else if (!correctly_rounded(m, scale, d)) {
      return PlainNumber::Other;
    }
    real = std::bit_cast<double>(std::bit_cast<std::uint64_t>(d) ^ static_cast<std::uint64_t>(negative) << 63);
    text.text = std::string_view(p_, static_cast<std::size_t>(p - p_));
    text.digits = m;
    text.fraction_digits = fraction_digits;
    text.exponent = exponent;
    p_ = p;
    return PlainNumber::Real;
  }

  std::optional<Value> read_number() {
    using namespace strict_detail;
    {
      std::int64_t i;
      double d;
      DecimalText text;
      switch (read_plain_number(i, d, text)) {
        case PlainNumber::Integer: return builder_.integer(i);
        case PlainNumber::Real:
          if constexpr (requires { builder_.floating(d, text); }) return builder_.floating(d, text);
          else return builder_.floating(d);
        case PlainNumber::Other: break;
      }
    }
    return read_other_number();
  }

  // The shapes the common path leaves, apart: kept out of the common
  // path's frame, which then saves fewer registers.
  [[gnu::noinline]] std::optional<Value> read_other_number() {
    using namespace strict_detail;
    const char* start = p_;
    if (*p_ == '-') ++p_;
    if (p_ == end_ || !is_digit(*p_)) {
      p_ = start;
      if (literal("-Infinity")) {
        state_.odd_numbers = true;
        return builder_.floating(-std::numeric_limits<double>::infinity());
      }
      return std::nullopt;
    }
    // The significant digits gather in `mantissa` while they fit for sure.
    std::uint64_t mantissa = 0;
    int digit_count = 0;
    const char* digits = p_;
    if (*p_ == '0') {
      ++p_;
      digit_count = 1;
    } else {
      digit_count = read_digits(mantissa, 0);
    }
    const char* int_end = p_;
    bool real = false;
    int fraction_digits = 0;
    // Digits from the first non-zero one: all of them are in `mantissa`
    // while there are at most 19.
    int significant = mantissa == 0 ? 0 : digit_count;
    if (p_ + 1 < end_ && *p_ == '.' && is_digit(p_[1])) {
      real = true;
      ++p_;
      if (mantissa == 0) {
        // Zeros after "0." only move the point.
        const char* zeros = p_;
        while (p_ < end_ && *p_ == '0') ++p_;
        fraction_digits = static_cast<int>(p_ - zeros);
      }
      const int read = read_digits(mantissa, significant);
      fraction_digits += read;
      significant += read;
    }
    int exponent = 0;
    bool exponent_small = true;
    if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
      const char* e = p_ + 1;
      bool negative = false;
      if (e < end_ && (*e == '+' || *e == '-')) negative = *e++ == '-';
      if (e < end_ && is_digit(*e)) {
        real = true;
        for (p_ = e; p_ < end_ && is_digit(*p_); ++p_) {
          if (exponent < 10000) exponent = exponent * 10 + (*p_ - '0');
          else exponent_small = false;
        }
        if (negative) exponent = -exponent;
      }
    }
    if (real) {
      // Exact when the digits and the power of ten are both exact doubles:
      // one correctly rounded operation.
      const int scale = exponent - fraction_digits;
      double d;
      if (digit_count + fraction_digits <= 15 && exponent_small && scale >= -22 && scale <= 22) {
        d = static_cast<double>(mantissa);
        d = scale < 0 ? d / kExactPowersOfTen[-scale] : d * kExactPowersOfTen[scale];
        if (*start == '-') d = -d;
      } else if (significant <= 19 && exponent_small && mantissa != 0 && correctly_rounded(mantissa, scale, d)) {
        // All digits sit in `mantissa`: no second scan of the text.
        if (*start == '-') d = -d;
        return builder_.floating(d);
      } else {
        // The grammar is checked: straight to the correctly rounded reading,
        // whose finite non-zero answers need no second look.
        const char* from = *start == '-' ? start + 1 : start;
        const auto fast = fast_float::from_chars(from, p_, d, fast_float::chars_format::general);
        if (exponent_small && fast.ec == std::errc() && fast.ptr == p_ && std::isfinite(d) && d != 0.0) {
          if (*start == '-') d = -d;
          return builder_.floating(d);
        }
        const auto r = platform::from_chars_double(from, p_, d);
        if (r.ec == std::errc::result_out_of_range || !exponent_small) {
          auto parsed = number_text_to_double(std::string_view(start, static_cast<std::size_t>(p_ - start)));
          if (!parsed) return std::nullopt;
          d = *parsed;
        } else {
          if (r.ec != std::errc() || r.ptr != p_) return std::nullopt;
          if (*start == '-') d = -d;
        }
      }
      if (!std::isfinite(d)) state_.odd_numbers = true;
      return builder_.floating(d);
    }
    if (digit_count <= 18) {
      const auto v = static_cast<std::int64_t>(mantissa);
      return builder_.integer(*start == '-' ? -v : v);
    }
    std::int64_t v = 0;
    const auto r = std::from_chars(start, int_end, v);
    if (r.ec == std::errc() && r.ptr == int_end) return builder_.integer(v);
    // Beyond 64 bits: the sign (only when negative) and the digits without
    // leading zeros.
    std::string_view d(digits, static_cast<std::size_t>(digit_count));
    while (d.size() > 1 && d.front() == '0') d.remove_prefix(1);
    if (d == "0") return big_integer("0");
    if (*start != '-') return big_integer(d);
    std::string big;
    big.reserve(d.size() + 1);
    big.push_back('-');
    big.append(d);
    return big_integer(big);
  }

  std::optional<std::uint16_t> read_hex4() {
    if (end_ - p_ < 4) return std::nullopt;
    unsigned v = 0;
    for (int i = 0; i < 4; ++i) {
      const int h = strict_detail::hex_value(p_[i]);
      if (h < 0) return std::nullopt;
      v = v << 4 | static_cast<unsigned>(h);
    }
    p_ += 4;
    return static_cast<std::uint16_t>(v);
  }

  // Skips a run of bytes that need no attention, a word at a time.
  void skip_plain() {
    while (end_ - p_ >= 8) {
      std::uint64_t w;
      std::memcpy(&w, p_, 8);
      const std::uint64_t mask = strict_detail::string_special_mask(w);
      if (mask != 0) {
        p_ += std::countr_zero(mask) >> 3;
        return;
      }
      p_ += 8;
    }
    while (p_ < end_ && !strict_detail::special_byte(static_cast<unsigned char>(*p_))) ++p_;
  }

  bool read_string(std::string_view& out) {
    const char* start = p_;
    skip_plain();
    if (p_ == end_) return false;
    if (*p_ == '"') {
      out = std::string_view(start, static_cast<std::size_t>(p_ - start));
      ++p_;
      return true;
    }
    if (*p_ != '\\') return false;  // a control byte
    scratch_.assign(start, p_);
    while (true) {
      // *p_ is a backslash here.
      ++p_;
      if (p_ == end_) return false;
      const char e = *p_++;
      switch (e) {
        case '"': scratch_.push_back('"'); break;
        case '\\': scratch_.push_back('\\'); break;
        case '/': scratch_.push_back('/'); break;
        case 'b': scratch_.push_back('\b'); break;
        case 'f': scratch_.push_back('\f'); break;
        case 'n': scratch_.push_back('\n'); break;
        case 'r': scratch_.push_back('\r'); break;
        case 't': scratch_.push_back('\t'); break;
        case 'u':
          if (!read_unicode_escape()) return false;
          break;
        default:
          return false;
      }
      const char* run = p_;
      skip_plain();
      scratch_.append(run, p_);
      if (p_ == end_) return false;
      if (*p_ == '"') {
        ++p_;
        out = scratch_;
        return true;
      }
      if (*p_ != '\\') return false;
    }
  }

  // After "\u": the code unit, paired with a following low surrogate
  // escape when it is a high surrogate; an unpaired surrogate gives U+FFFD.
  bool read_unicode_escape() {
    using strict_detail::kReplacement;
    auto unit = read_hex4();
    if (!unit) return false;
    char32_t u = *unit;
    while (true) {
      if (u >= 0xD800 && u <= 0xDBFF) {
        if (end_ - p_ >= 2 && p_[0] == '\\' && p_[1] == 'u') {
          p_ += 2;
          auto next = read_hex4();
          if (!next) return false;
          if (*next >= 0xDC00 && *next <= 0xDFFF) {
            utf8::append_code_point(scratch_, 0x10000 + ((u - 0xD800) << 10) + (*next - 0xDC00));
            return true;
          }
          // The high surrogate stands alone; the second unit is read on its own.
          utf8::append_code_point(scratch_, kReplacement);
          u = *next;
          continue;
        }
        utf8::append_code_point(scratch_, kReplacement);
        return true;
      }
      utf8::append_code_point(scratch_, (u >= 0xDC00 && u <= 0xDFFF) ? kReplacement : u);
      return true;
    }
  }

  bool enter() { return ++state_.depth <= kStrictMaxDepth; }

  std::optional<Value> read_array() {
    if (!enter()) return std::nullopt;
    ++p_;
    skip_ws();
    if (p_ < end_ && *p_ == ']') {
      ++p_;
      --state_.depth;
      return builder_.empty_array();
    }
    typename Builder::Array array = builder_.begin_array();
    while (true) {
      skip_ws();
      auto v = read_value();
      if (!v || !builder_.element(array, std::move(*v))) return std::nullopt;
      skip_ws();
      if (p_ == end_) return std::nullopt;
      if (*p_ == ',') {
        ++p_;
        continue;
      }
      if (*p_ != ']') return std::nullopt;
      ++p_;
      break;
    }
    --state_.depth;
    return builder_.end_array(array);
  }

  std::size_t known_key(typename Builder::Object& object) {
    if constexpr (requires { builder_.known_key(object, p_, end_); }) return builder_.known_key(object, p_, end_);
    else return 0;
  }

  std::optional<Value> read_object() {
    if (!enter()) return std::nullopt;
    ++p_;
    skip_ws();
    if (p_ < end_ && *p_ == '}') {
      ++p_;
      --state_.depth;
      return builder_.empty_object();
    }
    typename Builder::Object object = builder_.begin_object();
    while (true) {
      skip_ws();
      if (p_ == end_ || *p_ != '"') return std::nullopt;
      ++p_;
      if (const std::size_t known = known_key(object)) {
        p_ += known;
      } else {
        std::string_view key;
        if (!read_string(key)) return std::nullopt;
        if (!builder_.key(object, key, key.data() == scratch_.data())) return std::nullopt;
      }
      skip_ws();
      if (p_ == end_ || *p_ != ':') return std::nullopt;
      ++p_;
      skip_ws();
      auto v = read_value();
      if (!v || !builder_.member(object, std::move(*v))) return std::nullopt;
      skip_ws();
      if (p_ == end_) return std::nullopt;
      if (*p_ == ',') {
        ++p_;
        continue;
      }
      if (*p_ != '}') return std::nullopt;
      ++p_;
      break;
    }
    --state_.depth;
    return builder_.end_object(object);
  }

  StrictJsonReader& state_;
  Builder& builder_;
  const char* begin_;
  const char* p_;
  const char* end_;
  std::string scratch_;
};

}  // namespace platform::json
