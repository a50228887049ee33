/*
 * Holds character rules for text whose spacing depends on the script: which spaces to drop around
 * CJK text and prime marks, and whether two neighbouring characters of right-to-left text belong
 * to separate words. The two space removers differ only in the predicate they pass to
 * remove_spaces, which decodes the text once and copies the kept characters. The functions keep no
 * state; the boundary decision rests on the order of its tests.
 */
#include "pdf_kolim/fonts/script_rules.h"

#include <vector>

#include "platform/utf8.h"

namespace pdf_kolim {
namespace {

constexpr bool in(char32_t c, char32_t lo, char32_t hi) { return c >= lo && c <= hi; }

bool is_cjk(char32_t c) {
  return in(c, 0x3040, 0x30FF) || in(c, 0x3400, 0x4DBF) || in(c, 0x4E00, 0x9FFF) || in(c, 0x20000, 0x2A6DF) ||
         in(c, 0xFF66, 0xFF9F);
}
// Wider than is_cjk by Hangul syllables and jamo. The space rules use this set next to brackets
// and the narrower one next to digits, so Hangul keeps its space before a number.
bool is_east_asian(char32_t c) {
  return is_cjk(c) || in(c, 0xAC00, 0xD7A3) || in(c, 0x1100, 0x11FF) || in(c, 0x3130, 0x318F);
}
bool is_bracket(char32_t c) { return c == '(' || c == ')' || c == '[' || c == ']' || c == '{' || c == '}'; }
bool is_digit(char32_t c) { return in(c, '0', '9'); }
bool is_prime(char32_t c) { return in(c, 0x2032, 0x2034); }
bool is_rtl_digit(char32_t c) { return is_digit(c) || in(c, 0x06F0, 0x06F9); }

bool is_joining_mark(char32_t c) {
  return c == 0x0640 || in(c, 0x064B, 0x0658) || in(c, 0x06D6, 0x06DC) || in(c, 0x06DF, 0x06E4) ||
         in(c, 0x06E7, 0x06E8) || in(c, 0x06EA, 0x06ED) || in(c, 0x05B0, 0x05BD) || c == 0x05BF || c == 0x05C1 ||
         c == 0x05C2 || c == 0x05C4 || c == 0x05C5 || c == 0x05C7;
}

struct Char {
  char32_t cp;
  std::size_t start, end;  // byte range in the input
};

std::vector<Char> decode(std::string_view text) {
  std::vector<Char> out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    const char32_t cp = platform::utf8::next_code_point(text, pos);
    out.push_back({cp, start, pos});
  }
  return out;
}

// Copies `text` without the interior spaces that `drop(chars, i)` selects;
// decisions look at the input, never at what was already removed.
template <typename Drop>
std::string remove_spaces(std::string_view text, Drop&& drop) {
  if (text.find(' ') == std::string_view::npos) return std::string(text);
  const std::vector<Char> chars = decode(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < chars.size(); ++i) {
    // The predicates read c[i - 1] and c[i + 1] unchecked, so a space at either end of the text
    // must not reach them.
    const bool interior = i > 0 && i + 1 < chars.size();
    if (chars[i].cp == ' ' && interior && drop(chars, i)) continue;
    out.append(text.substr(chars[i].start, chars[i].end - chars[i].start));
  }
  return out;
}

}  // namespace

bool is_rtl_script_char(char32_t c) {
  return in(c, 0x0590, 0x05FF) || in(c, 0x0600, 0x06FF) || in(c, 0x0750, 0x077F) || in(c, 0x08A0, 0x08FF) ||
         in(c, 0xFB50, 0xFDFF) || in(c, 0xFE70, 0xFEFF);
}

// "第 5 章" becomes "第5章", while a space between two ideographs stays. Of two spaces in a row
// neither goes, since each has a space as a neighbour.
std::string remove_cjk_spaces(std::string_view text) {
  return remove_spaces(text, [](const std::vector<Char>& c, std::size_t i) {
    const char32_t p = c[i - 1].cp, n = c[i + 1].cp;
    return (is_cjk(p) && is_digit(n)) || (is_digit(p) && is_cjk(n)) || (is_east_asian(p) && is_bracket(n)) ||
           (is_bracket(p) && is_east_asian(n));
  });
}

// "5′ .2" and "5′. 2" both become "5′.2". In "5′ . 2" only the first space goes, because two
// places before the second one the input has a space, not a prime.
std::string remove_prime_spaces(std::string_view text) {
  return remove_spaces(text, [](const std::vector<Char>& c, std::size_t i) {
    const char32_t p = c[i - 1].cp, n = c[i + 1].cp;
    if (is_prime(p) && n == '.') return true;
    return p == '.' && is_digit(n) && i >= 2 && is_prime(c[i - 2].cp);
  });
}

// The first test that applies wins. Digits come before the script test because U+06F0 to U+06F9
// are also in the RTL ranges: '5' beside U+06F5 would otherwise count as a change of script.
// Tatweel and joining marks come before the offset test, so a wide gap does not part a mark from
// its letter. An offset of -51 is a boundary, -50 is not.
BoundaryDecision rtl_boundary(char32_t a, std::optional<std::int32_t> first_tj, char32_t b) {
  if (a == ' ' || b == ' ') return BoundaryDecision::Boundary;
  if (is_rtl_digit(a) && is_rtl_digit(b)) return BoundaryDecision::NoBoundary;
  const bool rtl_a = is_rtl_script_char(a), rtl_b = is_rtl_script_char(b);
  if (!rtl_a && !rtl_b) return BoundaryDecision::Undecided;
  if (a == 0x0640 || is_joining_mark(b)) return BoundaryDecision::NoBoundary;
  if (first_tj && *first_tj < -50) return BoundaryDecision::Boundary;
  if (rtl_a != rtl_b) return BoundaryDecision::Boundary;
  if (b == 0x05F3 || b == 0x05F4 || b == 0x060C || b == 0x061B || b == 0x061F || in(b, 0x066A, 0x066D)) {
    return BoundaryDecision::Boundary;
  }
  return BoundaryDecision::NoBoundary;
}

// Covers marks of the Bengali, Tamil, Telugu, Kannada and Malayalam blocks, one group of ranges
// after another. Devanagari marks such as U+093E give false.
bool is_indic_combining_mark(char32_t c) {
  return in(c, 0x0981, 0x0983) || c == 0x09BC || in(c, 0x09BE, 0x09CD) || c == 0x09D7 || in(c, 0x09E2, 0x09E3) ||
         in(c, 0x0B82, 0x0B83) || in(c, 0x0BBE, 0x0BCD) || c == 0x0BD7 ||
         in(c, 0x0C01, 0x0C03) || in(c, 0x0C3E, 0x0C4D) || in(c, 0x0C55, 0x0C56) || in(c, 0x0C62, 0x0C63) ||
         in(c, 0x0C81, 0x0C83) || c == 0x0CBC || in(c, 0x0CBE, 0x0CCD) || in(c, 0x0CD5, 0x0CD6) ||
         in(c, 0x0CE2, 0x0CE3) ||
         in(c, 0x0D01, 0x0D03) || in(c, 0x0D3E, 0x0D4D) || c == 0x0D57 || in(c, 0x0D62, 0x0D63);
}

}  // namespace pdf_kolim
