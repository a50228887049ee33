#pragma once
// Span intervals stably sorted by start, NaN last and -0 with 0, as the
// column searches read them: (start rank, position) pairs sorted as
// integers give that order at a fraction of the comparisons' cost.
#include <vector>

#include "document/spans/column_gutter_inputs.h"

namespace pdf_kolim {

void sort_intervals_by_start(std::vector<SpanInterval>& intervals);

}  // namespace pdf_kolim
