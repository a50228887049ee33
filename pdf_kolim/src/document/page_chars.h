#pragma once
// A page's characters read straight from its content (no cache), sorted top
// to bottom and left to right; with `positions_only` each character carries
// its code point, box, origin, size and glyph width only.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "pdf_kolim/error.h"
#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

class PdfDocument;

PdfResult<std::vector<TextChar>> read_page_chars(PdfDocument& document, std::uint64_t index,
                                                 std::set<std::string> hidden_layers,
                                                 std::set<std::string> colorants, bool positions_only);

// Character-mode output in that order: box bottom descending (NaN first),
// then box left ascending (NaN last), stable.
std::vector<TextChar> sort_chars_top_down(std::vector<TextChar> chars);

}  // namespace pdf_kolim
