#pragma once
// A page's raw spans read together with the origins of its characters, from
// one reading of its content.
#include <cstdint>
#include <optional>
#include <vector>

#include "document/assembly/glyph_positions.h"
#include "pdf_kolim/error.h"
#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

class PdfDocument;

struct RawPageText {
  std::vector<TextSpan> spans;
  // The origins of the page's characters sorted top down, as glyph
  // matching takes them (empty when character mode read nothing or
  // failed); none when they were not read with the spans.
  std::optional<std::vector<GlyphOrigin>> glyph_origins;
};

// The spans extract_raw_spans returns with the default configuration and
// no filtering, and the origins of the characters read_page_chars returns
// for positions only.
PdfResult<RawPageText> read_raw_page_text(PdfDocument& document, std::uint64_t index);

}  // namespace pdf_kolim
