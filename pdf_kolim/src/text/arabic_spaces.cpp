// Spaces that text extraction put inside Arabic words (glyph runs drawn
// apart), found and removed again.
#include <algorithm>
#include <unordered_set>
#include <vector>

#include "pdf_kolim/text_helpers.h"
#include "platform/utf8.h"

namespace pdf_kolim {

// U+0640, the tatweel, falls between the first two ranges and so does not count as a letter.
bool is_arabic_letter(char32_t c) {
  return (c >= 0x0621 && c <= 0x063A) || (c >= 0x0641 && c <= 0x064A) || (c >= 0x0750 && c <= 0x076D) ||
         (c >= 0x08A0 && c <= 0x08B4) || (c >= 0x08B6 && c <= 0x08BD);
}

namespace {

// Marks skipped when looking for the letter next to a space.
bool is_combining_mark(char32_t c) {
  return (c >= 0x05B0 && c <= 0x05BD) || c == 0x05BF || c == 0x05C1 || c == 0x05C2 || c == 0x05C4 || c == 0x05C5 ||
         c == 0x05C7 || (c >= 0x064B && c <= 0x0658) || (c >= 0x06D6 && c <= 0x06DC) ||
         (c >= 0x06DF && c <= 0x06E4) || c == 0x06E7 || c == 0x06E8 || (c >= 0x06EA && c <= 0x06ED);
}

// The nearest character before `p` that is not a mark; npos when none.
std::size_t letter_before(std::span<const char32_t> chars, std::size_t p) {
  while (p > 0 && is_combining_mark(chars[p - 1])) --p;
  // The loop leaves p just past the nearest non-mark, so that character sits at p - 1; p reaching
  // 0 means that only marks, or nothing, came before.
  return p == 0 ? std::string_view::npos : p - 1;
}

void append_kept(std::string& out, char32_t c) { platform::utf8::append_code_point(out, c); }

}  // namespace

bool is_arabic_non_joining_letter(char32_t c) {
  return (c >= 0x0622 && c <= 0x0625) || c == 0x0627 || c == 0x0629 || (c >= 0x062F && c <= 0x0632) ||
         c == 0x0648 || (c >= 0x0671 && c <= 0x0673) || c == 0x0675 || (c >= 0x0688 && c <= 0x0699) ||
         c == 0x06C0 || (c >= 0x06C3 && c <= 0x06CB) || c == 0x06CD || c == 0x06CF || c == 0x06D2 || c == 0x06D3 ||
         c == 0x06EE || c == 0x06EF;
}

// Only a single space qualifies. With two in a row, the neighbour of either one is a space, not a
// letter, so both stay.
bool is_arabic_space_between_letters(std::span<const char32_t> chars, std::size_t p) {
  if (p == 0 || p >= chars.size() || chars[p] != U' ') return false;
  const std::size_t before = letter_before(chars, p);
  if (before == std::string_view::npos || !is_arabic_letter(chars[before])) return false;
  std::size_t after = p + 1;
  while (after < chars.size() && is_combining_mark(chars[after])) ++after;
  return after < chars.size() && is_arabic_letter(chars[after]);
}

// `start` only limits which spaces are tested. The letter before a space may still lie ahead of
// `start`, and the positions returned count from the beginning of `chars`.
std::vector<std::size_t> arabic_inter_letter_spaces(std::span<const char32_t> chars, std::size_t start) {
  std::vector<std::size_t> out;
  for (std::size_t p = start; p < chars.size(); ++p)
    if (is_arabic_space_between_letters(chars, p)) out.push_back(p);
  return out;
}

// Positions refer to a longer sequence in which `chars` begins at `offset`: with offset 10,
// position 12 removes chars[2].
std::string chars_without_positions(std::span<const char32_t> chars, std::size_t offset,
                                    const std::unordered_set<std::size_t>& positions) {
  std::string out;
  out.reserve(chars.size());
  for (std::size_t i = 0; i < chars.size(); ++i)
    if (!positions.contains(offset + i)) append_kept(out, chars[i]);
  return out;
}

std::string chars_without_position(std::span<const char32_t> chars, std::size_t offset, std::size_t position) {
  std::string out;
  out.reserve(chars.size());
  for (std::size_t i = 0; i < chars.size(); ++i)
    if (offset + i != position) append_kept(out, chars[i]);
  return out;
}

std::string join_split_arabic_words(std::string_view text) {
  if (text.find(' ') == std::string_view::npos) return std::string(text);
  std::vector<char32_t> chars;
  chars.reserve(text.size());
  std::size_t letters = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t c = platform::utf8::next_code_point(text, pos);
    chars.push_back(c);
    if (is_arabic_letter(c)) ++letters;
  }
  const std::vector<std::size_t> spaces = arabic_inter_letter_spaces(chars, 0);
  const std::size_t n = spaces.size();
  // Several spaces are removed only when they fill at least half the gaps between letters. Five
  // letters have four gaps, so two spaces are enough (4 >= 4); seven letters have six, and two
  // spaces stay (4 < 6). The test for zero letters keeps the unsigned subtraction from wrapping.
  if (n >= 2 && 2 * n >= std::max<std::size_t>(letters > 0 ? letters - 1 : 0, 1))
    return chars_without_positions(chars, 0, std::unordered_set<std::size_t>(spaces.begin(), spaces.end()));
  if (n == 1) {
    // A lone space after a letter that does not connect to its successor may be a real word break
    // and is kept; after a joining letter it is removed. letter_before cannot return npos here,
    // because the space was accepted with a letter before it.
    if (is_arabic_non_joining_letter(chars[letter_before(chars, spaces[0])])) return std::string(text);
    return chars_without_position(chars, 0, spaces[0]);
  }
  return std::string(text);
}

}  // namespace pdf_kolim
