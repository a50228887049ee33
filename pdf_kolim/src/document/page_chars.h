#pragma once
// A page's characters read straight from its content (no cache), sorted top
// to bottom and left to right.
#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "document/assembly/glyph_positions.h"
#include "pdf_kolim/error.h"
#include "pdf_kolim/extractors/page_text.h"
#include "pdf_kolim/extractors/text_extractor.h"
#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

class PdfDocument;

PdfResult<std::vector<TextChar>> read_page_chars(PdfDocument& document, std::uint64_t index,
                                                 std::set<std::string> hidden_layers,
                                                 std::set<std::string> colorants);
// The origins of the same characters in that order, for glyph matching.
PdfResult<std::vector<GlyphOrigin>> read_page_char_origins(PdfDocument& document, std::uint64_t index);

// Character-mode output in that order: box bottom descending (NaN first),
// then box left ascending (NaN last), stable.
std::vector<TextChar> sort_chars_top_down(std::vector<TextChar> chars);
// glyph_origins of the characters in that order.
std::vector<GlyphOrigin> glyph_origins_top_down(const std::vector<PlacedChar>& chars);
// The same of the characters of `stretches` of the list, taken in their
// order; `read_in_order` when they are known to stand in that order
// already (finish_char_run_in_stretches tells), so none is compared.
std::vector<GlyphOrigin> glyph_origins_top_down(const std::vector<PlacedChar>& chars,
                                                std::span<const CharStretch> stretches, bool read_in_order = false);

}  // namespace pdf_kolim
