#pragma once
// A span split into its characters with a box each, from the span's own
// glyph positions where it has trustworthy ones.
#include <vector>

#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

// One character per code point of the text (not per word), each with the
// span's y and height. x comes from `char_x_offsets` when there is one
// finite offset per character inside the span (widened by 0.5 each side);
// else the characters are laid side by side by complete `char_widths`;
// else the span's width is shared out evenly. An empty text gives none.
std::vector<TextChar> split_words(const TextSpan& span);

// The same characters as code point, start and advance only, for callers
// that need no full character record.
struct SplitGlyph {
  char32_t ch = 0;
  float x = 0;
  float width = 0;
};
std::vector<SplitGlyph> split_glyphs(const TextSpan& span);
// split_glyphs appended to `out`.
void append_split_glyphs(const TextSpan& span, std::vector<SplitGlyph>& out);
// The character's box as split_words gives it.
Rect split_glyph_box(const TextSpan& span, const SplitGlyph& glyph);
// The character record split_words makes of one glyph.
TextChar split_glyph_char(const TextSpan& span, const SplitGlyph& glyph);

}  // namespace pdf_kolim
