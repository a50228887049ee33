/*
 * Decides whether right-to-left text was drawn in visual or logical order, and turns visual text
 * round into logical order. The order comes from how x positions move between successive letters;
 * apply_bidi_if_needed then uses it, falling back on the advance direction when it is unknown. Two
 * further helpers work on finished text: one finds the paragraph direction, the other wraps runs
 * that go against it in isolate characters. Strings are decoded to code points first, so reversal
 * cannot split a UTF-8 sequence.
 */
#include "pdf_kolim/bidi.h"

#include <unicode/uchar.h>

#include <vector>

#include "platform/unicode_props.h"
#include "platform/utf8.h"

namespace pdf_kolim {
namespace {

bool in(char32_t c, char32_t lo, char32_t hi) { return c >= lo && c <= hi; }

// Narrower than is_rtl_char: marks, digits and punctuation are excluded, so that only letters
// contribute positions to the draw-order test.
bool is_rtl_letter(char32_t c) {
  return in(c, 0x05D0, 0x05EA) || in(c, 0x0621, 0x063A) || in(c, 0x0641, 0x064A) || in(c, 0x0750, 0x076D) ||
         in(c, 0x08A0, 0x08B4) || in(c, 0x08B6, 0x08BD);
}

bool is_presentation_form(char32_t c) { return in(c, 0xFB50, 0xFDFF) || in(c, 0xFE70, 0xFEFF); }

bool is_digit(char32_t c) { return in(c, '0', '9') || in(c, 0x0660, 0x0669) || in(c, 0x06F0, 0x06F9); }

bool is_number_separator(char32_t c) { return c == ',' || c == '.' || c == ':' || c == 0x066B || c == 0x066C; }

std::vector<char32_t> code_points(std::string_view text) {
  std::vector<char32_t> out;
  std::size_t pos = 0;
  while (pos < text.size()) out.push_back(platform::utf8::next_code_point(text, pos));
  return out;
}

}  // namespace

bool is_rtl_char(char32_t c) {
  return in(c, 0x0590, 0x05FF) || in(c, 0x0600, 0x06FF) || in(c, 0x0750, 0x077F) || in(c, 0x08A0, 0x08FF) ||
         is_presentation_form(c);
}

bool contains_rtl_chars(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    // ASCII is never right-to-left: stepped over without decoding.
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    if (is_rtl_char(platform::utf8::next_code_point(text, pos))) return true;
  }
  return false;
}

// Positions growing along the sequence mean the letters were drawn left to right, which is visual
// order for this text; shrinking ones mean logical order. A single presentation form makes the
// answer unknown.
DrawOrder detect_rtl_draw_order(std::span<const std::pair<char32_t, float>> chars) {
  std::vector<float> xs;
  for (const auto& [c, x] : chars) {
    if (is_presentation_form(c)) return DrawOrder::Unknown;
    if (is_rtl_letter(c)) xs.push_back(x);
  }
  if (xs.size() <= 3) return DrawOrder::Unknown;
  long inc = 0, dec = 0;
  for (std::size_t i = 1; i < xs.size(); ++i) {
    const float step = xs[i] - xs[i - 1];
    // Steps of up to half a unit either way count for neither side.
    if (step > 0.5f) ++inc;
    else if (step < -0.5f) ++dec;
  }
  if (inc + dec == 0) return DrawOrder::Unknown;
  // One direction must outnumber the other by more than nine to one: ten steps forward and one
  // back is Visual, nine and one stays Unknown.
  if (inc > 9 * dec) return DrawOrder::Visual;
  if (dec > 9 * inc) return DrawOrder::Logical;
  return DrawOrder::Unknown;
}

std::string reverse_rtl_text(std::string_view text) {
  const auto cps = code_points(text);
  // Split into blocks: number runs stay whole, every other character alone.
  std::vector<std::pair<std::size_t, std::size_t>> blocks;
  std::size_t i = 0;
  // A separator joins a number only when a digit follows it, so "ab 12.5" becomes "12.5 ba", while
  // the comma in "12, a" is a block of its own and moves separately.
  while (i < cps.size()) {
    std::size_t j = i + 1;
    if (is_digit(cps[i])) {
      while (j < cps.size()) {
        if (is_digit(cps[j])) ++j;
        else if (is_number_separator(cps[j]) && j + 1 < cps.size() && is_digit(cps[j + 1])) j += 2;
        else break;
      }
    }
    blocks.emplace_back(i, j);
    i = j;
  }
  std::string out;
  out.reserve(text.size());
  for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
    for (std::size_t k = it->first; k < it->second; ++k) platform::utf8::append_code_point(out, cps[k]);
  }
  return out;
}

// A known order outranks the advance direction, which decides only when the order is Unknown.
// Invisible text is returned as it stands.
std::string apply_bidi_if_needed(std::string_view text, DrawOrder order, bool advance_positive, bool invisible) {
  if (!invisible && (order == DrawOrder::Visual || (order == DrawOrder::Unknown && advance_positive))) {
    return reverse_rtl_text(text);
  }
  return std::string(text);
}

bool is_rtl_paragraph(std::string_view text) {
  if (!contains_rtl_chars(text)) return false;
  int isolate_depth = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t c = platform::utf8::next_code_point(text, pos);
    const auto dir = u_charDirection(static_cast<UChar32>(c));
    // Strong characters inside an isolate do not decide the direction; the first one outside does.
    // A closing character without an opener is ignored, so the depth cannot go negative.
    if (dir == U_LEFT_TO_RIGHT_ISOLATE || dir == U_RIGHT_TO_LEFT_ISOLATE || dir == U_FIRST_STRONG_ISOLATE) {
      ++isolate_depth;
    } else if (dir == U_POP_DIRECTIONAL_ISOLATE) {
      if (isolate_depth > 0) --isolate_depth;
    } else if (c == 0x2029 || dir == U_BLOCK_SEPARATOR) {
      return false;
    } else if (isolate_depth == 0) {
      if (dir == U_LEFT_TO_RIGHT) return false;
      if (dir == U_RIGHT_TO_LEFT || dir == U_RIGHT_TO_LEFT_ARABIC) return true;
    }
  }
  return false;
}

std::string insert_bidi_isolates(std::string_view line, bool rtl) {
  // -1 right-to-left, 1 left-to-right, 0 neutral.
  auto strength = [](char32_t c) -> int {
    if (is_rtl_char(c)) return -1;
    if ((c < 0x80 && ((c | 0x20) >= 'a' && (c | 0x20) <= 'z')) || (c > 0xA9 && platform::unicode::is_alphabetic(c)))
      return 1;
    return 0;
  };
  const std::vector<char32_t> cps = code_points(line);
  bool has_rtl = false, has_ltr = false;
  for (char32_t c : cps) {
    const int s = strength(c);
    has_rtl |= s < 0;
    has_ltr |= s > 0;
  }
  // Nothing needs isolating when the line has no characters running against its base direction.
  if (cps.empty() || (!rtl && !has_rtl) || (rtl && !has_ltr)) return std::string(line);
  const int against = rtl ? 1 : -1;
  std::string out;
  out.reserve(line.size() + 16);
  int run = 0;  // direction of the open run, 0 before the first strong character
  std::string pending;
  auto close = [&] {
    if (run == against) {
      platform::utf8::append_code_point(out, rtl ? 0x2066 : 0x2067);
      out += pending;
      platform::utf8::append_code_point(out, 0x2069);
    } else {
      out += pending;
    }
    pending.clear();
  };
  // Neutral characters stay with the run before them, and leading ones join the first run. In a
  // left-to-right line "abc XYZ def", with XYZ standing for right-to-left letters, the isolate
  // encloses "XYZ " including its space.
  for (char32_t c : cps) {
    const int s = strength(c);
    // The run must be closed before `run` changes and the new character is added, since close()
    // reads the old direction.
    if (s != 0 && run != 0 && s != run) close();
    if (s != 0) run = s;
    platform::utf8::append_code_point(pending, c);
  }
  // The last run has no change of direction after it, so it is written here.
  close();
  return out;
}

}  // namespace pdf_kolim
