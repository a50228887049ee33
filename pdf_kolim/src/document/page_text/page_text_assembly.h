#pragma once
// Ordered spans and the page's tables written as one plain text: line
// breaks from baseline distances, spaces from gaps and fonts, words split
// by a soft hyphen at a line end joined again, fake-bold double prints
// written once, tables placed where their top edge falls.
#include <span>
#include <string>

#include "pdf_kolim/table.h"
#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

std::string assemble_page_text(std::span<const TextSpan> spans, std::span<const ExtractedTable> tables);

// `next` continues `prev`'s word although it starts up to one font size
// left of `prev`'s right edge: same font, weight and slant, and a letter or
// digit on both sides of the join.
bool is_kerned_continuation(const TextSpan& prev, const TextSpan& next, float gap);

}  // namespace pdf_kolim
