#pragma once
// One region of a two-column page between full-width lines, written as its
// left column, its right column, then what lies below the other column.
#include <vector>

#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

// Empties `pending` into `out`. Spans whose centre lies left of `split_x`
// form the left column, the others the right; a left span lower than the
// right column's lowest y minus the median height (at least 1) moves to the
// tail when the right column holds at least 2 spans, and likewise for the
// right column against what is left of the left one. Each group is appended
// in band order (round(y / 3) descending, x ascending, y descending).
void flush_column_region(float split_x, std::vector<TextSpan>& pending, std::vector<TextSpan>& out);

// Stable band order of a span list.
void sort_spans_in_band_order(std::vector<TextSpan>& spans);

}  // namespace pdf_kolim
