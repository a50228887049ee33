// Spaces that text extraction put inside Arabic words (glyph runs drawn
// apart), removed again.
#include <algorithm>
#include <vector>

#include "pdf_kolim/text_helpers.h"
#include "platform/utf8.h"

namespace pdf_kolim {
namespace {

bool is_arabic_letter(char32_t c) {
  return (c >= 0x0621 && c <= 0x063A) || (c >= 0x0641 && c <= 0x064A) || (c >= 0x0750 && c <= 0x076D) ||
         (c >= 0x08A0 && c <= 0x08B4) || (c >= 0x08B6 && c <= 0x08BD);
}

// Marks skipped when looking for the letter next to a space.
bool is_combining_mark(char32_t c) {
  return (c >= 0x05B0 && c <= 0x05BD) || c == 0x05BF || c == 0x05C1 || c == 0x05C2 || c == 0x05C4 || c == 0x05C5 ||
         c == 0x05C7 || (c >= 0x064B && c <= 0x0658) || (c >= 0x06D6 && c <= 0x06DC) ||
         (c >= 0x06DF && c <= 0x06E4) || c == 0x06E7 || c == 0x06E8 || (c >= 0x06EA && c <= 0x06ED);
}

// Letters that never join to the letter after them.
bool is_non_joining(char32_t c) {
  return (c >= 0x0622 && c <= 0x0625) || c == 0x0627 || c == 0x0629 || (c >= 0x062F && c <= 0x0632) || c == 0x0648;
}

struct Char {
  char32_t cp;
  std::size_t start;  // byte offset
};

}  // namespace

std::string join_split_arabic_words(std::string_view text) {
  if (text.find(' ') == std::string_view::npos) return std::string(text);
  std::vector<Char> chars;
  chars.reserve(text.size());
  std::size_t letters = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    const char32_t c = platform::utf8::next_code_point(text, pos);
    chars.push_back({c, start});
    if (is_arabic_letter(c)) ++letters;
  }

  // The letter before each candidate space, by the space's index.
  std::vector<std::pair<std::size_t, char32_t>> candidates;
  for (std::size_t i = 1; i < chars.size(); ++i) {
    if (chars[i].cp != U' ') continue;
    std::size_t before = i;
    while (before > 0 && is_combining_mark(chars[before - 1].cp)) --before;
    if (before == 0 || !is_arabic_letter(chars[before - 1].cp)) continue;
    std::size_t after = i + 1;
    while (after < chars.size() && is_combining_mark(chars[after].cp)) ++after;
    if (after == chars.size() || !is_arabic_letter(chars[after].cp)) continue;
    candidates.emplace_back(i, chars[before - 1].cp);
  }

  const std::size_t n = candidates.size();
  if (n == 0) return std::string(text);
  if (n == 1 && is_non_joining(candidates[0].second)) return std::string(text);
  if (n >= 2 && 2 * n < std::max<std::size_t>(letters > 0 ? letters - 1 : 0, 1)) return std::string(text);

  std::string out;
  out.reserve(text.size());
  std::size_t copied = 0;
  for (const auto& [index, letter] : candidates) {
    const std::size_t at = chars[index].start;
    out.append(text.substr(copied, at - copied));
    copied = at + 1;
  }
  out.append(text.substr(copied));
  return out;
}

}  // namespace pdf_kolim
