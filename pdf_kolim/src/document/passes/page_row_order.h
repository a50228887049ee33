#pragma once
// The plain reading order of a page's spans: by the line key of the
// rotation-aware line grouping in bands of 3 units, then left to right.
#include <vector>

#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

// Reorders the list in place (stable): higher band of the line key first (a
// non-finite key compares by itself, NaN first), then x ascending (NaN
// last), then higher y first (NaN first).
void order_page_spans_by_rows(std::vector<TextSpan>& spans);

}  // namespace pdf_kolim
