#pragma once
// Runs of consecutive spans on one line put into left-to-right order, or
// line by line when the run holds closely stacked interleaved lines.
#include <vector>

#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

// Reorders runs of the list in place; boxes and texts are not changed.
void order_spans_within_lines(std::vector<TextSpan>& spans);

}  // namespace pdf_kolim
