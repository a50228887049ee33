/*
 * Decides how neighbouring spans become running text. One routine judges the seam between two
 * spans from their geometry and the two characters that meet there; another writes a single span,
 * reordering right-to-left text first where needed; a third scans a whole group for the property
 * that the writer takes as `rtl_only`, so it has to run before the group is written. Nothing is
 * kept between calls. Every write ends in append_span_text, which may still insert a space inside
 * the span.
 */
#include "document/spans/span_text_joining.h"

#include <cmath>
#include <optional>

#include "document/passes/rtl_clusters.h"
#include "document/spans/script_text.h"
#include "document/spans/span_text_output.h"
#include "pdf_kolim/bidi.h"
#include "platform/unicode_props.h"
#include "platform/utf8.h"

namespace pdf_kolim {
namespace {

bool in(char32_t c, char32_t lo, char32_t hi) { return c >= lo && c <= hi; }

bool is_cjk_like(char32_t c) {
  return in(c, 0x3000, 0x303F) || in(c, 0x3040, 0x30FF) || in(c, 0x3400, 0x4DBF) || in(c, 0x4E00, 0x9FFF) ||
         in(c, 0xAC00, 0xD7AF) || in(c, 0xFF00, 0xFFEF) || in(c, 0x20000, 0x2A6DF);
}

// Narrower than is_cjk_like: CJK punctuation and most fullwidth forms are left out, so an
// ideographic full stop beside a Latin letter is no width change and the gap decides.
bool is_wide(char32_t c) {
  return in(c, 0x3040, 0x30FF) || in(c, 0x3400, 0x4DBF) || in(c, 0x4E00, 0x9FFF) || in(c, 0xAC00, 0xD7AF) ||
         in(c, 0x20000, 0x2A6DF) || in(c, 0xFF66, 0xFF9F);
}

bool is_hangul(char32_t c) { return in(c, 0xAC00, 0xD7AF); }
bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
bool is_ascii_letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Indic, Southeast Asian and Mongolian blocks: these scripts leave no space
// between many words and draw marks as separate glyphs, so two characters
// of one block never take a space between them.
std::optional<std::uint32_t> script_block(char32_t c) {
  // Blocks here are 128 code points long: U+0985 gives 133 / 128 = 1. The highest result is 11, so
  // the fixed numbers below cannot collide.
  if (in(c, 0x0900, 0x0EFF)) return (c - 0x0900) / 128;
  if (in(c, 0x1780, 0x17FF)) return 100;
  if (in(c, 0x1000, 0x109F)) return 101;
  if (in(c, 0x1800, 0x18AF)) return 102;
  return std::nullopt;
}

// U+FE0F counts because an emoji may end in this variation selector, which is then the last
// character seen at the seam.
bool is_emoji_symbol(char32_t c) {
  return in(c, 0x1F000, 0x1F0FF) || in(c, 0x1F300, 0x1FAFF) || in(c, 0x2600, 0x27BF) || c == 0xFE0F;
}

bool is_closing_mark(char32_t c) {
  switch (c) {
    case '!': case ')': case ',': case '.': case ':': case ';': case '?': case ']': case '}':
    case 0x060C: case 0x061B: case 0x061F: case 0x0964: case 0x0965:
      return true;
    default:
      return false;
  }
}

bool is_opening_bracket(char32_t c) { return c == '(' || c == '[' || c == '{'; }
bool is_danda(char32_t c) { return c == 0x0964 || c == 0x0965; }

bool is_bidi_digit(char32_t c) { return is_ascii_digit(c) || in(c, 0x0660, 0x0669) || in(c, 0x06F0, 0x06F9); }

// Only the text is replaced; the copy keeps the widths, box and font size that append_span_text
// reads for its own split tests.
void append_with_text(std::string& out, const TextSpan& span, std::string text) {
  TextSpan copy = span;
  copy.text = std::move(text);
  append_span_text(out, copy);
}

// The text's characters in reverse order.
std::string reversed_chars(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t end = text.size(); end > 0;) {
    const std::size_t start = platform::utf8::previous_boundary(text, end);
    out.append(text.substr(start, end - start));
    end = start;
  }
  return out;
}

std::optional<char32_t> first_char(const std::string& s) {
  if (s.empty()) return std::nullopt;
  std::size_t pos = 0;
  return platform::utf8::next_code_point(s, pos);
}

std::optional<char32_t> last_char(const std::string& s) {
  if (s.empty()) return std::nullopt;
  std::size_t pos = platform::utf8::previous_boundary(s, s.size());
  return platform::utf8::next_code_point(s, pos);
}

}  // namespace

bool needs_space_in_page_text(const TextSpan& prev, const TextSpan& next) {
  const float lo = std::fmax(std::fmin(prev.font_size, next.font_size), 1.0F);
  const float hi = std::fmax(std::fmax(prev.font_size, next.font_size), 1.0F);
  // With sizes 0 and 12, `lo` is clamped to 1 and would make every gap look wide, so the larger
  // size, 12, is the unit.
  const float unit = prev.font_size > 0 && next.font_size > 0 ? lo : hi;
  // Two spans of size 10 share a line up to 12 apart; for sizes 6 and 30 the limit is max(7.2, 9)
  // = 9.
  if (std::fabs(prev.bbox.y - next.bbox.y) > std::fmax(1.2F * lo, 0.3F * hi)) return false;

  const std::optional<char32_t> c = last_char(prev.text);
  const std::optional<char32_t> d = first_char(next.text);
  const float gap = next.bbox.x - (prev.bbox.x + prev.bbox.width);
  if (c && d) {
    if (is_cjk_like(*c) && is_cjk_like(*d)) return false;
    const std::optional<std::uint32_t> block = script_block(*c);
    if (block && block == script_block(*d)) return false;
    if (is_emoji_symbol(*c) && (is_ascii_letter(*d) || (*d >= 0xAA && platform::unicode::is_alphanumeric(*d))))
      return true;
  }
  // Before a closing mark or after an opening bracket a width change does not force a space; the
  // later tests decide.
  const bool joint = (d && is_closing_mark(*d)) || (c && is_opening_bracket(*c));
  const bool same_width = !c || !d || is_wide(*c) == is_wide(*d);
  // At size 10 an ideograph touching a Latin letter gets a space even with gap 0, where the last
  // test would want more than 1.5. Clear overlaps and gaps of 50 or more are left to that test.
  if (c && d && !same_width && !joint && gap > -0.5F && gap < 5.0F * unit) {
    // Korean next to digits is spaced by the gap alone.
    const bool digit_hangul = (is_ascii_digit(*c) && is_hangul(*d)) || (is_hangul(*c) && is_ascii_digit(*d));
    if (!digit_hangul) return true;
  }
  // The dandas lie in the Devanagari block, so after a Bengali letter the same-block test above
  // does not catch them.
  if (d && is_danda(*d)) return false;
  if (c && script_block(*c) && d && is_closing_mark(*d)) return false;
  return gap > 0.15F * unit;
}

void append_span_text_bidi(std::string& out, const TextSpan& span, bool rtl_only) {
  const std::string_view text = span.text;
  // This flag exempts the span from all reordering below, whatever `rtl_only` says.
  if (span.rtl_draw_logical) {
    append_span_text(out, span);
    return;
  }
  std::size_t rtl = 0;
  bool latin = false;
  // Stops at the first Latin letter, so `rtl` may be a partial count; it is used only when none
  // was found.
  for (std::size_t pos = 0; pos < text.size() && !latin;) {
    const char32_t c = platform::utf8::next_code_point(text, pos);
    latin = is_ascii_letter(c);
    if (is_rtl_char(c)) ++rtl;
  }
  if (!latin && rtl >= 2) {
    append_with_text(out, span, replace_word_break_placeholders(reverse_char_clusters(reorder_arabic_words(text))));
    return;
  }
  if (!rtl_only) {
    append_span_text(out, span);
    return;
  }
  // White space, a sentence mark or a hyphen ends a digit run: "12-34" has two runs and is written
  // as stored, while "-12" has one run plus punctuation and is reordered.
  std::size_t chars = 0, digit_runs = 0;
  bool only_marks = true, punctuation = false, in_digits = false, other = false;
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t c = platform::utf8::next_code_point(text, pos);
    ++chars;
    const bool space = platform::unicode::is_white_space(c);
    only_marks = only_marks && (space || is_rtl_sentence_mark(c));
    if (is_bidi_digit(c)) {
      if (!in_digits) ++digit_runs;
      in_digits = true;
    } else if (space) {
      in_digits = false;
    } else if (is_rtl_sentence_mark(c) || c == '-') {
      punctuation = true;
      in_digits = false;
    } else {
      other = true;
    }
  }
  // Empty text also leaves `only_marks` true; the count keeps it, and a lone mark, out of this
  // branch.
  if (only_marks && chars > 1) {
    append_with_text(out, span, reversed_chars(text));
    return;
  }
  if (!other && digit_runs == 1 && punctuation) {
    // Visual to logical order of the number and its marks.
    std::string logical = reverse_rtl_text(text);
    if (logical != text) {
      append_with_text(out, span, std::move(logical));
      return;
    }
  }
  append_span_text(out, span);
}

bool is_rtl_only_text(std::span<const TextSpan> spans) {
  bool rtl = false;
  for (const TextSpan& span : spans) {
    for (const char c : span.text)
      if (is_ascii_letter(static_cast<unsigned char>(c))) return false;
    // The scan goes on after a right-to-left character is found, since a Latin letter in a later
    // span still makes the answer false.
    rtl = rtl || contains_rtl_chars(span.text);
  }
  return rtl;
}

}  // namespace pdf_kolim
