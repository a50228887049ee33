#pragma once
// The script rule of the word-boundary detector between two CJK characters.
#include <cstdint>

namespace pdf_kolim {

enum class CjkScriptClass : std::uint8_t {
  None,
  HanUnified,         // U+4E00..U+9FFF
  HanExtensionA,      // U+3400..U+4DBF
  HanExtensionB,      // U+20000..U+2EBEF
  Hiragana,           // U+3040..U+309F
  Katakana,           // U+30A0..U+30FF
  HalfwidthKatakana,  // U+FF61..U+FF9F
  Hangul,             // U+AC00..U+D7AF
  Kanbun,             // U+3190..U+319F
};
CjkScriptClass cjk_script_class(char32_t c);

enum class BoundaryDecision : std::uint8_t {
  NoBoundary,
  Boundary,
  Undecided,  // the detector falls back to its geometric test
};

// Between a character of class `previous` and the character `next` of class
// `next_class`: never before a small kana or sound mark; Japanese scripts
// and Han run together; a change to or from a CJK script is a boundary;
// everything else is left to geometry.
BoundaryDecision cjk_break_class_rule(char32_t next, CjkScriptClass previous, CjkScriptClass next_class);

}  // namespace pdf_kolim
