#pragma once
// The plain decimal operands of paths ("-12.5", "300", ".25") read as
// exact floats, for the number readers that take them one piece at a time.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pdf_kolim/content/parser.h"

namespace pdf_kolim::content_detail {

inline constexpr float kExactTens[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};

// The sign and digits of a decimal from `p`, gathered up to the first
// byte that is not one of them (at `end`).
struct DecimalDigits {
  std::size_t end = 0;
  std::uint32_t m = 0;
  std::size_t digits = 0, decimals = 0;
  bool negative = false;
};

inline DecimalDigits read_decimal_digits(std::string_view text, std::size_t p) {
  const std::size_t n = text.size();
  const char* const s = text.data();
  DecimalDigits d;
  std::size_t q = p;
  d.negative = s[q] == '-';
  if (d.negative) ++q;
  const auto digit = [s](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(s[i])) - '0'; };
  // The integer's digits, then a point and the fraction's, each in a loop
  // of its own that only gathers them: digits past the eighth make no plain
  // decimal, so the value's wrapping past them is never read.
  std::uint32_t m = 0;
  const std::size_t whole_start = q;
  for (std::uint32_t v; q < n && (v = digit(q)) < 10; ++q) m = m * 10 + v;
  d.digits = q - whole_start;
  if (q < n && s[q] == '.') {
    const std::size_t fraction_start = ++q;
    for (std::uint32_t v; q < n && (v = digit(q)) < 10; ++q) m = m * 10 + v;
    d.decimals = q - fraction_start;
    d.digits += d.decimals;
  }
  d.m = m;
  d.end = q;
  return d;
}

// Digits that make an integer of at most 2^24 over at most ten decimals are
// exact floats, so one division rounds as the full conversion does.
inline bool exact_decimal(const DecimalDigits& d, float& value) {
  // At most eight digits: the decimals are fewer than ten.
  if (d.digits > 8 || d.digits == 0 || d.m > (1u << 24)) return false;
  const float r = static_cast<float>(d.m) / kExactTens[d.decimals];
  value = d.negative ? -r : r;
  return true;
}

// The piece from `p` read to its end (the next W byte) in one pass; anything
// but a plain decimal is left to the full conversion.
struct OperandPiece {
  std::size_t end = 0;
  bool exact = false;
  float value = 0;
};

inline OperandPiece read_operand_piece(std::string_view text, std::size_t p) {
  const DecimalDigits d = read_decimal_digits(text, p);
  std::size_t q = d.end;
  bool plain = true;
  // Any other byte before the next W byte makes it no plain decimal.
  for (; q < text.size() && !is_w(static_cast<unsigned char>(text[q])); ++q) plain = false;
  OperandPiece piece;
  piece.end = q;
  piece.exact = plain && exact_decimal(d, piece.value);
  return piece;
}

// Where a piece at `p` starts: a sign "+" goes when more of the piece
// follows within the text.
inline std::size_t operand_piece_start(std::string_view text, std::size_t p) {
  return text[p] == '+' && p + 1 < text.size() && !is_w(static_cast<unsigned char>(text[p + 1])) ? p + 1 : p;
}

}  // namespace pdf_kolim::content_detail
