#pragma once
// The assembly of a page's finished spans from its raw spans, with the
// origins of its characters when they were read along with the spans.
#include <cstdint>
#include <vector>

#include "document/assembly/glyph_positions.h"
#include "pdf_kolim/error.h"
#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

class PdfDocument;

// What PdfDocument::compute_page_spans returns; without `glyph_origins` the
// page's characters are read for the glyph positions.
PdfResult<std::vector<TextSpan>> assemble_page_spans(PdfDocument& document, std::uint64_t index,
                                                     std::vector<TextSpan> spans,
                                                     std::vector<GlyphOrigin>* glyph_origins);

}  // namespace pdf_kolim
