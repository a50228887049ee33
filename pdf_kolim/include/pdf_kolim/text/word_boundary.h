#pragma once
// Where words begin inside a run of positioned glyphs: script rules first
// (CJK, right-to-left, Indic and Southeast Asian), then TJ numbers, then
// the geometric gap against a threshold from the font size.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "pdf_kolim/extractors/tj_glyph.h"

namespace pdf_kolim {

struct WordBoundarySettings {
  std::int32_t tj_threshold = -100;  // consulted only with the adaptive threshold off
  float space_ratio = 0.8f;          // factor of the gap threshold
  std::uint8_t script_class = 0;     // classify_script_mix
  std::uint8_t language = 0xFF;
  // Every caller switches all three on; other values act as if they were.
  bool cjk_fallback = true;
  bool cjk_rule = true;
  bool adaptive_threshold = true;
};

struct WordBoundaryTextState {
  float font_size = 0;
  float horizontal_scaling = 100;  // percent
  float word_spacing = 0;
  float char_spacing = 0;
};

class WordBoundaryDetector {
 public:
  // Indices i (1 <= i < glyphs.size()), increasing: a word starts at glyph i.
  static std::vector<std::size_t> detect_boundaries(std::span<const TjGlyph> glyphs,
                                                    const WordBoundarySettings& settings,
                                                    const WordBoundaryTextState& state);
};

}  // namespace pdf_kolim
