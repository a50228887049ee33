/*
 * Judges from script classes alone whether a word boundary lies between two neighbouring
 * characters. cjk_script_class sorts a character by code range, and cjk_break_class_rule compares
 * the classes on both sides. Undecided leaves the question to the caller.
 */
#include "pdf_kolim/cjk_break.h"

#include <algorithm>
#include <array>

namespace pdf_kolim {
namespace {

// Small kana and the combining sound marks: they attach to what precedes.
constexpr std::array<char32_t, 26> kAttaching = {
    0x3041, 0x3043, 0x3045, 0x3047, 0x3049, 0x3063, 0x3083, 0x3085, 0x3087, 0x308E, 0x3099, 0x309A, 0x30A1,
    0x30A3, 0x30A5, 0x30A7, 0x30A9, 0x30C3, 0x30E3, 0x30E5, 0x30E7, 0x30EE, 0x30F5, 0x30F6, 0xFF9E, 0xFF9F,
};

bool is_han(CjkScriptClass c) {
  return c == CjkScriptClass::HanUnified || c == CjkScriptClass::HanExtensionA || c == CjkScriptClass::HanExtensionB;
}
bool is_japanese_or_han(CjkScriptClass c) {
  return is_han(c) || c == CjkScriptClass::Hiragana || c == CjkScriptClass::Katakana ||
         c == CjkScriptClass::HalfwidthKatakana;
}

}  // namespace

CjkScriptClass cjk_script_class(char32_t c) {
  if (c >= 0x4E00 && c <= 0x9FFF) return CjkScriptClass::HanUnified;
  if (c >= 0x3400 && c <= 0x4DBF) return CjkScriptClass::HanExtensionA;
  if (c >= 0x20000 && c <= 0x2EBEF) return CjkScriptClass::HanExtensionB;
  if (c >= 0x3040 && c <= 0x309F) return CjkScriptClass::Hiragana;
  if (c >= 0x30A0 && c <= 0x30FF) return CjkScriptClass::Katakana;
  if (c >= 0xFF61 && c <= 0xFF9F) return CjkScriptClass::HalfwidthKatakana;
  if (c >= 0xAC00 && c <= 0xD7AF) return CjkScriptClass::Hangul;
  if (c >= 0x3190 && c <= 0x319F) return CjkScriptClass::Kanbun;
  return CjkScriptClass::None;
}

BoundaryDecision cjk_break_class_rule(char32_t next, CjkScriptClass previous, CjkScriptClass next_class) {
  // Comes first because it overrides the class rules: a small kana after a Latin letter would
  // otherwise get a Boundary. The binary search needs kAttaching to stay in ascending order.
  if (std::binary_search(kAttaching.begin(), kAttaching.end(), next)) return BoundaryDecision::NoBoundary;
  if (previous == CjkScriptClass::None)
    return next_class == CjkScriptClass::None ? BoundaryDecision::Undecided : BoundaryDecision::Boundary;
  if (next_class == CjkScriptClass::None) return BoundaryDecision::Boundary;
  if (previous == next_class) return BoundaryDecision::Undecided;
  // Han followed by Hiragana gives NoBoundary, as in a stem with its ending. Two different Han
  // blocks remain Undecided, and so does Hangul next to Han, which falls through to the last line.
  if (is_japanese_or_han(previous) && is_japanese_or_han(next_class))
    return is_han(previous) && is_han(next_class) ? BoundaryDecision::Undecided : BoundaryDecision::NoBoundary;
  return BoundaryDecision::Undecided;
}

}  // namespace pdf_kolim
