/*
 * Maps digits and a few signs to their Unicode subscript and superscript forms, giving nothing for
 * any other character.
 */
#include "pdf_kolim/script_digits.h"

namespace pdf_kolim {

std::optional<char32_t> to_subscript_char(char32_t c) {
  if (c >= '0' && c <= '9') return char32_t(0x2080 + (c - '0'));
  switch (c) {
    case '(': return 0x208D;
    case ')': return 0x208E;
    case '+': return 0x208A;
    case '-': return 0x208B;
    case '=': return 0x208C;
    default: return std::nullopt;
  }
}

// Superscript 1, 2 and 3 sit in Latin-1, outside the 0x2070 block, so only 4 to 9 can be computed:
// '7' gives 0x2077.
std::optional<char32_t> to_superscript_char(char32_t c) {
  switch (c) {
    case '0': return 0x2070;
    case '1': return 0x00B9;
    case '2': return 0x00B2;
    case '3': return 0x00B3;
    case '(': return 0x207D;
    case ')': return 0x207E;
    case '+': return 0x207A;
    case '-': return 0x207B;
    case '=': return 0x207C;
    default: break;
  }
  if (c >= '4' && c <= '9') return char32_t(0x2074 + (c - '4'));
  return std::nullopt;
}

}  // namespace pdf_kolim
