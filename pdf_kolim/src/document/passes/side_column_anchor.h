#pragma once
// Labels, dates and numbers in a narrow side column beside one dominant
// column of left-aligned text: each side line whose baseline misses the
// main column's lines is tied to the main line it sits beside, and the page
// is read row by row, so that every label comes right before its line.
#include <vector>

#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

// Reorders the list in place; boxes and texts are not changed.
void anchor_side_column_spans(std::vector<TextSpan>& spans);

}  // namespace pdf_kolim
