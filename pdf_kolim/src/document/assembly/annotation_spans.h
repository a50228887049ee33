#pragma once
// Free-text and stamp annotations show text that the page content does not
// draw; each becomes one span at the end of the page's list.
#include <cstdint>
#include <vector>

#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

class PdfDocument;

// Appends one span per visible free-text or stamp annotation of the page,
// with `sequence` 2,000,000 + its position in /Annots. Nothing fails: an
// unreadable annotation or page adds nothing.
void append_annotation_spans(PdfDocument& document, std::uint64_t page_index, std::vector<TextSpan>& spans);

// True for a span made by append_annotation_spans rather than by page content.
bool is_annotation_span(const TextSpan& span);

}  // namespace pdf_kolim
