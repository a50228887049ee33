#pragma once
// The lexer's hot path, inline so that the object parser reads a token
// without a call or a result object per token. The public readers in
// lexer.cpp are thin wrappers over these. Every reader works on a pointer
// range of the caller's input and never reads past `end`.
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

#include "pdf_kolim/lexer.h"

namespace pdf_kolim::lex_inline {

enum : std::uint8_t { kPdfWs = 1, kAsciiWs = 2, kDelim = 4, kWord = 8, kDigit = 16, kStringSpecial = 32, kHash = 64 };

constexpr std::array<std::uint8_t, 256> make_classes() {
  std::array<std::uint8_t, 256> t{};
  for (unsigned char c : {0x00, 0x09, 0x0A, 0x0C, 0x0D, 0x20}) t[c] |= kPdfWs | kDelim;
  for (unsigned char c : {0x09, 0x0A, 0x0C, 0x0D, 0x20}) t[c] |= kAsciiWs;
  for (unsigned char c : {'%', '(', ')', '/', '<', '>', '[', ']', '{', '}'}) t[c] |= kDelim;
  for (int c = 'a'; c <= 'z'; ++c) t[c] |= kWord;
  for (int c = 'A'; c <= 'Z'; ++c) t[c] |= kWord;
  for (int c = '0'; c <= '9'; ++c) t[c] |= kWord | kDigit;
  for (unsigned char c : {'!', '*', '+', '-', '.', '^', '_', '~', '@'}) t[c] |= kWord;
  for (unsigned char c : {'\\', '(', ')'}) t[c] |= kStringSpecial;
  t['#'] |= kHash;
  return t;
}
inline constexpr std::array<std::uint8_t, 256> kClasses = make_classes();

inline bool has(char c, std::uint8_t cls) { return (kClasses[static_cast<unsigned char>(c)] & cls) != 0; }
inline bool is_digit(char c) { return static_cast<unsigned char>(c - '0') < 10; }
inline bool is_ascii_letter(char c) {
  unsigned char l = static_cast<unsigned char>(c) | 0x20;
  return l >= 'a' && l <= 'z';
}

inline std::string_view view(const char* from, const char* to) {
  return std::string_view(from, static_cast<std::size_t>(to - from));
}

// ---------------------------------------------------------------- white space

inline const char* skip_whitespace_and_comments(const char* p, const char* end) {
  for (;;) {
    while (p < end && has(*p, kPdfWs)) ++p;
    if (p < end && *p == '%') {
      ++p;
      while (p < end && *p != '\n' && *p != '\r') ++p;
      continue;
    }
    return p;
  }
}

// ---------------------------------------------------------------- digits
// Eight bytes at a time: the length of the leading digit run and its value
// without a branch per digit.

inline std::uint64_t load8(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
  return w;  // the byte at p is the lowest
}

// Leading ASCII digits among the eight bytes of `w` (0..8).
inline unsigned digit_run8(std::uint64_t w) {
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  const std::uint64_t low = w & ~kHigh;
  const std::uint64_t at_least_0 = low + 0x5050505050505050ULL;  // bit 7 where byte >= '0'
  const std::uint64_t past_9 = low + 0x4646464646464646ULL;      // bit 7 where byte > '9'
  const std::uint64_t non_digit = ((w | ~at_least_0 | past_9) & kHigh);
  return non_digit ? static_cast<unsigned>(std::countr_zero(non_digit)) >> 3 : 8;
}

// The value of the first `n` (1..8) bytes of `w`, all digits.
inline std::uint64_t digits_value8(std::uint64_t w, unsigned n) {
  // Bytes past the run may borrow upward when '0' is subtracted; the shift
  // drops them, and the digits move to the top as leading zeros would.
  w -= 0x3030303030303030ULL;
  w <<= 8 * (8 - n);
  w = (w * 10) + (w >> 8);
  return (((w & 0x000000FF000000FFULL) * 0x000F424000000064ULL) +
          (((w >> 16) & 0x000000FF000000FFULL) * 0x0000271000000001ULL)) >> 32;
}

inline constexpr std::uint64_t kInt64Max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

// Reads a run of digits into `value` (which starts at 0); `overflow` is set
// when the run's value passes the signed 64-bit maximum, and `value` then
// stops growing.
inline const char* scan_digits(const char* p, const char* end, std::uint64_t& value, bool& overflow) {
  if (end - p >= 8) {
    std::uint64_t w = load8(p);
    unsigned n = digit_run8(w);
    if (n == 0) return p;
    value = digits_value8(w, n);
    if (n < 8) return p + n;
    p += 8;
  }
  while (p < end && is_digit(*p)) {
    unsigned d = static_cast<unsigned char>(*p) - '0';
    // Below 10^17 one more digit cannot pass the signed 64-bit maximum.
    if (value < 100'000'000'000'000'000ULL || value <= (kInt64Max - d) / 10)
      value = value * 10 + d;
    else
      overflow = true;
    ++p;
  }
  return p;
}

// ---------------------------------------------------------------- numbers

inline constexpr double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                    1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
inline constexpr std::uint64_t kPow10Int[] = {1ULL,
                                              10ULL,
                                              100ULL,
                                              1'000ULL,
                                              10'000ULL,
                                              100'000ULL,
                                              1'000'000ULL,
                                              10'000'000ULL,
                                              100'000'000ULL,
                                              1'000'000'000ULL,
                                              10'000'000'000ULL,
                                              100'000'000'000ULL,
                                              1'000'000'000'000ULL,
                                              10'000'000'000'000ULL,
                                              100'000'000'000'000ULL,
                                              1'000'000'000'000'000ULL};

// Reals with more than 15 digits: from_chars on the digits, saturating.
double long_real(const char* sign_or_int, const char* int_start, const char* int_end, const char* frac_end,
                 bool negative);

// An optional sign, digits, and an optional "." with digits (no exponent).
// A lone sign is the integer 0 and consumes only the sign. Fails when there
// are no digits or an integer passes the signed 64-bit range. Any length,
// up to the end of input.
bool number_general(const char* p, const char* end, Token& tok, const char*& rest);

// The value of the first `n` (0..7) bytes of `w`, all digits.
[[gnu::always_inline]] inline std::uint64_t short_digits_value(std::uint64_t w, unsigned n) {
  w -= 0x3030303030303030ULL;
  // Two shifts so that n == 0 clears the word without a shift by 64.
  w = (w << (8 * (8 - n) - 1)) << 1;
  w = (w * 10) + (w >> 8);
  return (((w & 0x000000FF000000FFULL) * 0x000F424000000064ULL) +
          (((w >> 16) & 0x000000FF000000FFULL) * 0x0000271000000001ULL)) >> 32;
}

// Bytes the short-number path may look at: a sign, eight bytes of integer
// digits, and the "." with eight bytes of fraction digits after it.
inline constexpr std::ptrdiff_t kShortNumberWindow = 17;

// As number_general. Numbers with up to 7 integer and 7 fraction digits,
// the usual ones, are read from two word loads without a loop; the same
// exact arithmetic gives the same values.
[[gnu::always_inline]] inline bool number(const char* p, const char* end, Token& tok, const char*& rest) {
  if (end - p < kShortNumberWindow) [[unlikely]]
    return number_general(p, end, tok, rest);
  const char* const start = p;
  const bool negative = *p == '-';
  const bool sign = negative || *p == '+';
  p += sign;
  const std::uint64_t w = load8(p);
  const unsigned n = digit_run8(w);
  if (n == 8) [[unlikely]]
    return number_general(start, end, tok, rest);
  const std::uint64_t value = short_digits_value(w, n);
  p += n;
  if (*p == '.') {
    const std::uint64_t f = load8(p + 1);
    const unsigned m = digit_run8(f);
    if (m == 8) [[unlikely]]
      return number_general(start, end, tok, rest);
    // At most 14 digits in all: exact.
    const double result = static_cast<double>(value * kPow10Int[m] + short_digits_value(f, m)) / kPow10[m];
    tok.kind = TokenKind::Real;
    tok.real = negative ? -result : result;
    rest = p + 1 + m;
    return true;
  }
  if (n == 0) {
    if (!sign) return false;
    tok.kind = TokenKind::Integer;
    tok.integer = 0;
    rest = start + 1;
    return true;
  }
  tok.kind = TokenKind::Integer;
  tok.integer = negative ? -static_cast<std::int64_t>(value) : static_cast<std::int64_t>(value);
  rest = p;
  return true;
}

// ---------------------------------------------------------------- names, words

// The end of a name body; `escaped` tells whether it holds a "#".
inline const char* name_end(const char* p, const char* end, bool& escaped) {
  for (;;) {
    while (p < end && !has(*p, kDelim | kHash)) ++p;
    if (p < end && *p == '#') {
      escaped = true;
      ++p;
      continue;
    }
    return p;
  }
}

// `p` points at "/". Never fails.
inline void name(const char* p, const char* end, Token& tok, const char*& rest, bool& escaped) {
  escaped = false;
  const char* e = name_end(p + 1, end, escaped);
  tok.kind = TokenKind::Name;
  tok.bare_word = false;
  tok.raw = view(p + 1, e);
  rest = e;
}

inline bool bare_word(const char* p, const char* end, Token& tok, const char*& rest) {
  const char* e = p;
  while (e < end && has(*e, kWord)) ++e;
  if (e == p) return false;
  tok.kind = TokenKind::Name;
  tok.bare_word = true;
  tok.raw = view(p, e);
  rest = e;
  return true;
}

// ---------------------------------------------------------------- keywords

inline bool starts_with(const char* p, const char* end, std::string_view word) {
  return static_cast<std::size_t>(end - p) >= word.size() && std::memcmp(p, word.data(), word.size()) == 0;
}

// Plain prefix matches in a fixed order ("false", "true", "null", "obj",
// "endobj", "endstream", "stream", "<<", ">>", "[", "]"), then "R" when no
// letter follows; dispatched on the first byte since no two share one
// except the "end" words.
inline bool keyword(const char* p, const char* end, Token& tok, const char*& rest) {
  if (p == end) return false;
  auto hit = [&](TokenKind kind, std::size_t n) {
    tok.kind = kind;
    rest = p + n;
    return true;
  };
  switch (*p) {
    case 'f':
      if (starts_with(p, end, "false")) return hit(TokenKind::False, 5);
      break;
    case 't':
      if (starts_with(p, end, "true")) return hit(TokenKind::True, 4);
      break;
    case 'n':
      if (starts_with(p, end, "null")) return hit(TokenKind::Null, 4);
      break;
    case 'o':
      if (starts_with(p, end, "obj")) return hit(TokenKind::ObjStart, 3);
      break;
    case 'e':
      if (starts_with(p, end, "endobj")) return hit(TokenKind::ObjEnd, 6);
      if (starts_with(p, end, "endstream")) return hit(TokenKind::StreamEnd, 9);
      break;
    case 's':
      if (starts_with(p, end, "stream")) return hit(TokenKind::StreamStart, 6);
      break;
    case '<':
      if (starts_with(p, end, "<<")) return hit(TokenKind::DictStart, 2);
      break;
    case '>':
      if (starts_with(p, end, ">>")) return hit(TokenKind::DictEnd, 2);
      break;
    case '[': return hit(TokenKind::ArrayStart, 1);
    case ']': return hit(TokenKind::ArrayEnd, 1);
    case 'R':
      if (end - p == 1 || !is_ascii_letter(p[1])) return hit(TokenKind::R, 1);
      break;
    default: break;
  }
  return false;
}

// ---------------------------------------------------------------- strings

// `p` points at "(". Fails (no token) when the string is not closed.
[[gnu::always_inline]] inline bool literal_string(const char* p, const char* end, Token& tok, const char*& rest) {
  const char* const open = p;
  ++p;
  std::size_t depth = 1;
  while (p < end) {
    char c = *p;
    if (!has(c, kStringSpecial)) {
      ++p;
      continue;
    }
    if (c == '\\') {
      ++p;
      if (p >= end) break;
      if (is_digit(*p)) {
        ++p;
        for (int k = 0; k < 2 && p < end && is_digit(*p); ++k) ++p;
      } else {
        ++p;
      }
      continue;
    }
    if (c == '(') {
      ++depth;
    } else if (--depth == 0) {
      tok.kind = TokenKind::String;
      tok.raw = view(open + 1, p);
      rest = p + 1;
      return true;
    }
    ++p;
  }
  return false;
}

// `p` points at "<" not followed by "<". Fails when no ">" follows.
inline bool hex_string(const char* p, const char* end, Token& tok, const char*& rest) {
  const void* close = std::memchr(p + 1, '>', static_cast<std::size_t>(end - (p + 1)));
  if (!close) return false;
  const char* c = static_cast<const char*>(close);
  tok.kind = TokenKind::HexString;
  tok.raw = view(p + 1, c);
  rest = c + 1;
  return true;
}

// ---------------------------------------------------------------- tokens

// One token at `p` (white space already skipped): the alternatives in
// their fixed order, trying only those that can match the first byte. On
// failure the failure lies at `p` with kind Char. For a Name token,
// `name_escaped` tells whether its body holds a "#".
[[gnu::always_inline]] inline bool token_after_whitespace(const char* p, const char* end, Token& tok, const char*& rest,
                                                          bool& name_escaped) {
  if (p == end) return false;
  const char c = *p;
  if (is_digit(c) || c == '+' || c == '-' || c == '.') return number(p, end, tok, rest);
  switch (c) {
    case '/': name(p, end, tok, rest, name_escaped); return true;
    case '<':
      if (end - p > 1 && p[1] == '<') {
        tok.kind = TokenKind::DictStart;
        rest = p + 2;
        return true;
      }
      return hex_string(p, end, tok, rest);
    case '(': return literal_string(p, end, tok, rest);
    case 'f': case 't': case 'n': case 'o': case 'e': case 's': case 'R': case '>': case '[': case ']':
      return keyword(p, end, tok, rest);
    default: return false;
  }
}

[[gnu::always_inline]] inline bool token_after_whitespace(const char* p, const char* end, Token& tok,
                                                          const char*& rest) {
  bool name_escaped;
  return token_after_whitespace(p, end, tok, rest, name_escaped);
}

}  // namespace pdf_kolim::lex_inline
