#pragma once
// Two-column pages whose gutter is known: left column, then right column,
// between the full-width lines that interrupt the columns.
#include <vector>

#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

// Replaces the list by the same spans in column order. Lines are runs of
// band-ordered spans within 3 of their first span's y; a line with a span
// reaching more than 8 past the gutter on both sides is full-width.
void reorder_spans_by_columns(std::vector<TextSpan>& spans, float split_x);

}  // namespace pdf_kolim
