#pragma once
// The embedded fonts of a whole document for the Office export, each with
// its Unicode-to-glyph and glyph-to-width maps.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "pdf_kolim/error.h"

namespace pdf_kolim {

class PdfDocument;

struct DocumentFont {
  std::string name;  // base name without the subset tag
  std::string font_data;
  std::map<std::uint32_t, std::uint16_t> char_to_glyph;
  std::map<std::uint16_t, std::uint16_t> glyph_widths;
};

// One record per distinct name, sorted by name; fails only when the page
// count cannot be read.
PdfResult<std::vector<DocumentFont>> collect_document_fonts(PdfDocument& doc);

}  // namespace pdf_kolim
