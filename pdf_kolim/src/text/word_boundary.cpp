/*
 * Finds where words begin in a run of positioned glyphs. Each neighbouring pair is judged in order
 * by link membership, an explicit space, the rules of the chosen script class, the offset after
 * the first glyph, ligatures and last the gap between the two. The script rules answer boundary,
 * no boundary or undecided, and only an undecided pair goes on to the geometric tests. Adding a
 * rule early in that order therefore overrides the later ones.
 */
#include "pdf_kolim/text/word_boundary.h"

#include <algorithm>
#include <cmath>

#include "pdf_kolim/converters/shared_checks.h"
#include "pdf_kolim/fonts/script_rules.h"

namespace pdf_kolim {
namespace {

constexpr bool in(char32_t c, char32_t lo, char32_t hi) { return c >= lo && c <= hi; }

enum class Script { None, Devanagari, Bengali, Gurmukhi, Gujarati, Oriya, Tamil, Telugu, Kannada, Malayalam,
                    Sinhala, Thai, Lao, Khmer, Myanmar, Mongolian };

// The ranges do not overlap, so their order does not matter. A character outside them, a Latin
// letter or an ASCII digit for instance, is None.
Script script_of(char32_t c) {
  if (in(c, 0x0900, 0x097F)) return Script::Devanagari;
  if (in(c, 0x0980, 0x09FF)) return Script::Bengali;
  if (in(c, 0x0A00, 0x0A7F)) return Script::Gurmukhi;
  if (in(c, 0x0A80, 0x0AFF)) return Script::Gujarati;
  if (in(c, 0x0B00, 0x0B7F)) return Script::Oriya;
  if (in(c, 0x0B80, 0x0BFF)) return Script::Tamil;
  if (in(c, 0x0C00, 0x0C7F)) return Script::Telugu;
  if (in(c, 0x0C80, 0x0CFF)) return Script::Kannada;
  if (in(c, 0x0D00, 0x0D7F)) return Script::Malayalam;
  if (in(c, 0x0D80, 0x0DFF)) return Script::Sinhala;
  if (in(c, 0x0E00, 0x0E7F)) return Script::Thai;
  if (in(c, 0x0E80, 0x0EFF)) return Script::Lao;
  if (in(c, 0x1780, 0x17FF)) return Script::Khmer;
  if (in(c, 0x1000, 0x109F)) return Script::Myanmar;
  if (in(c, 0x1800, 0x18AF)) return Script::Mongolian;
  return Script::None;
}

bool is_devanagari_mark(char32_t c) {
  return in(c, 0x0901, 0x0903) || in(c, 0x093A, 0x093C) || in(c, 0x093E, 0x0957) || c == 0x0962 || c == 0x0963;
}

bool is_combining_mark(char32_t c) {
  return is_devanagari_mark(c) || is_indic_combining_mark(c) || c == 0x0E31 || in(c, 0x0E34, 0x0E37) ||
         in(c, 0x0E39, 0x0E3A) || in(c, 0x0E48, 0x0E4B) || in(c, 0x17B4, 0x17B5) || in(c, 0x17B7, 0x17C6) ||
         in(c, 0x17C9, 0x17CC) || c == 0x17D2;
}

bool in_complex_block(char32_t c) {
  return in(c, 0x0900, 0x0EFF) || in(c, 0x1780, 0x17FF) || in(c, 0x1000, 0x109F) || in(c, 0x1800, 0x18AF);
}

// A mark joins whatever stands before it. After a mark, the next character joins only if it lies
// in one of the complex script blocks; a Latin letter there is left to the spacing.
BoundaryDecision mark_rule(char32_t p, char32_t q) {
  if (is_indic_combining_mark(q)) return BoundaryDecision::NoBoundary;
  if (!is_combining_mark(p)) return BoundaryDecision::Undecided;
  return in_complex_block(q) ? BoundaryDecision::NoBoundary : BoundaryDecision::Undecided;
}

BoundaryDecision devanagari_rule(char32_t p, char32_t q) {
  // 0x094D is the virama, which binds the consonant after it into a cluster, so nothing may be
  // split off behind it. The other codes are vowel signs and marks that belong to the character
  // before them.
  if (p == 0x094D || in(q, 0x093E, 0x094C) || q == 0x0902 || q == 0x0903 || q == 0x093C) {
    return BoundaryDecision::NoBoundary;
  }
  if (is_devanagari_mark(p) && (is_devanagari_mark(q) || in(q, 0x0900, 0x097F))) return BoundaryDecision::NoBoundary;
  return BoundaryDecision::Undecided;
}

BoundaryDecision thai_rule(char32_t p, char32_t q) {
  if (in(q, 0x0E34, 0x0E37) || in(q, 0x0E48, 0x0E4B) || q == 0x0E31 || q == 0x0E39 || q == 0x0E3A) {
    return BoundaryDecision::NoBoundary;
  }
  auto digit = [](char32_t c) { return in(c, '0', '9') || in(c, 0x0E50, 0x0E59); };
  // ASCII and Thai digits may mix within one number. Two ASCII digits do not reach this test,
  // since complex_rule returns undecided when neither side has a listed script.
  if (digit(p) && digit(q)) return BoundaryDecision::NoBoundary;
  // These three signs start a new word even when no gap precedes them.
  if (q == 0x0E2F || q == 0x0E46 || q == 0x0E4F) return BoundaryDecision::Boundary;
  return BoundaryDecision::Undecided;
}

BoundaryDecision khmer_rule(char32_t p, char32_t q) {
  // 0x17D2 is the coeng sign, which makes the next consonant a subscript of the cluster.
  if (p == 0x17D2) return BoundaryDecision::NoBoundary;
  if (q == 0x17B4 || q == 0x17B5 || in(q, 0x17B7, 0x17BD) || in(q, 0x17BE, 0x17C6) || in(q, 0x17C9, 0x17CC)) {
    return BoundaryDecision::NoBoundary;
  }
  return BoundaryDecision::Undecided;
}

// Where the two sides differ in script, the first matching test decides: Devanagari beside Thai
// follows the Devanagari rule, whichever comes first.
BoundaryDecision complex_rule(char32_t p, char32_t q) {
  const Script a = script_of(p), b = script_of(q);
  auto either = [&](Script s) { return a == s || b == s; };
  auto one_of = [](Script s, std::initializer_list<Script> set) { return std::ranges::find(set, s) != set.end(); };
  if (a == Script::None && b == Script::None) return BoundaryDecision::Undecided;
  if (either(Script::Devanagari)) return devanagari_rule(p, q);
  if (either(Script::Thai)) return thai_rule(p, q);
  if (either(Script::Khmer)) return khmer_rule(p, q);
  if (either(Script::Tamil) || either(Script::Telugu)) return mark_rule(p, q);
  // From here on the branches amount to one rule: mark_rule applies if either side is Bengali,
  // Kannada or Malayalam. Pairs such as Lao with Lao or Gujarati with a Latin letter stay
  // undecided.
  if (a == Script::None) {
    return one_of(b, {Script::Bengali, Script::Kannada, Script::Malayalam}) ? mark_rule(p, q)
                                                                            : BoundaryDecision::Undecided;
  }
  if (a == Script::Kannada) return mark_rule(p, q);
  if (b == Script::None) {
    return one_of(a, {Script::Bengali, Script::Malayalam}) ? mark_rule(p, q) : BoundaryDecision::Undecided;
  }
  if (one_of(b, {Script::Bengali, Script::Kannada, Script::Malayalam}) ||
      one_of(a, {Script::Bengali, Script::Malayalam})) {
    return mark_rule(p, q);
  }
  return BoundaryDecision::Undecided;
}

bool is_cjk_char(char32_t c) {
  return in(c, 0x4E00, 0x9FFF) || in(c, 0x3400, 0x4DBF) || in(c, 0x20000, 0x2EBEF) || in(c, 0x3040, 0x309F) ||
         in(c, 0x30A0, 0x30FF) || in(c, 0xFF61, 0xFF9F) || in(c, 0xAC00, 0xD7AF) || in(c, 0x3190, 0x319F);
}

// Heavy punctuation closes a word, and so does a change between CJK and other characters. Two CJK
// characters in a row stay undecided, so their spacing settles it.
BoundaryDecision cjk_rule(char32_t p, char32_t q) {
  if (cjk_punctuation_weight(p) >= 0.9f) return BoundaryDecision::Boundary;
  if (is_cjk_char(p) != is_cjk_char(q)) return BoundaryDecision::Boundary;
  return BoundaryDecision::Undecided;
}

// The class selects which rules run. Class 4 asks all three in turn and keeps the first definite
// answer, so the right-to-left rule outranks the other two; an unlisted class leaves every pair to
// the geometry.
BoundaryDecision script_rules(std::uint8_t script_class, const TjGlyph& p, const TjGlyph& q) {
  switch (script_class) {
    case 1: return cjk_rule(p.code, q.code);
    case 2: return rtl_boundary(p.code, p.tj_offset_after, q.code);
    case 3: return complex_rule(p.code, q.code);
    case 4: {
      BoundaryDecision d = rtl_boundary(p.code, p.tj_offset_after, q.code);
      if (d == BoundaryDecision::Undecided) d = cjk_rule(p.code, q.code);
      if (d == BoundaryDecision::Undecided) d = complex_rule(p.code, q.code);
      return d;
    }
    default: return BoundaryDecision::Undecided;
  }
}

bool is_ligature_char(char32_t c) { return in(c, 0xFB00, 0xFB06); }

bool takes_half_threshold(char32_t c) {
  return c == '!' || c == '"' || c == '\'' || c == ',' || c == '.' || c == ':' || c == ';' || c == '?' ||
         in(c, 0x2010, 0x2015) || in(c, 0x2018, 0x201F);
}

}  // namespace

// Returns ascending indices of the glyphs that start a new word. Index 0 is never listed, and
// fewer than two glyphs give an empty result.
std::vector<std::size_t> WordBoundaryDetector::detect_boundaries(std::span<const TjGlyph> glyphs,
                                                                 const WordBoundarySettings& settings,
                                                                 const WordBoundaryTextState& state) {
  std::vector<std::size_t> out;
  if (glyphs.size() < 2) return out;
  const float th = state.horizontal_scaling / 100.0f;
  // The floors on scaling and font size keep this threshold below zero, so a zero or positive
  // offset never splits. At size 12, full scaling and no spacing it is -0.3; a character spacing
  // of 1 lowers it to -0.8.
  const float t_off = std::max(th, 0.01f) * std::max(state.font_size, 1.0f) * -0.025f -
                      0.5f * (std::fabs(state.word_spacing) + std::fabs(state.char_spacing));
  // The gap that counts as a space: size 12 at full scaling with a ratio of 0.25 gives 3.
  const float s = state.font_size * th * settings.space_ratio;
  for (std::size_t i = 1; i < glyphs.size(); ++i) {
    const TjGlyph& p = glyphs[i - 1];
    const TjGlyph& q = glyphs[i];
    // Tested before the space check, so a pair touching a link gets no boundary even after a
    // space.
    if (p.in_link || q.in_link) continue;
    if (p.code == U' ' || p.code == 0x200B) {
      out.push_back(i);
      continue;
    }
    BoundaryDecision d = script_rules(settings.script_class, p, q);
    if (d == BoundaryDecision::Undecided) {
      // Comes before the ligature test, so a strongly negative offset splits even next to a
      // ligature.
      if (p.tj_offset_after && static_cast<float>(*p.tj_offset_after) < t_off) {
        d = BoundaryDecision::Boundary;
      } else if (is_ligature_char(p.code) || is_ligature_char(q.code) || p.is_ligature || q.is_ligature) {
        d = BoundaryDecision::NoBoundary;
      } else {
        // Character spacing is part of the normal advance and is taken out of the gap. A glyph at
        // 10 with width 5, the next at 19 and a spacing of 1 leave 3. Against a limit of 3 that is
        // no boundary, as the comparison is strict; before a comma the limit is 1.5 and it is one.
        const float g = q.x - (p.x + p.width) - state.char_spacing;
        const float limit = takes_half_threshold(q.code) ? 0.5f * s : s;
        d = g > limit ? BoundaryDecision::Boundary : BoundaryDecision::NoBoundary;
      }
    }
    if (d == BoundaryDecision::Boundary) out.push_back(i);
  }
  return out;
}

}  // namespace pdf_kolim
