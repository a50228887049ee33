#pragma once
// The reading order of a page during span assembly: vertical writing by
// columns, the journal sidebar reordering, XY cuts on multi-column pages,
// and rows with side-column anchoring on all others.
#include <cstdint>
#include <vector>

#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

void order_page_spans(std::vector<TextSpan>& spans, std::uint32_t page_index);

}  // namespace pdf_kolim
