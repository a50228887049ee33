#pragma once
// Layout tests that choose how a page's text is assembled: whether its rows
// share one left edge, whether its segment starts form two alignment
// columns, and whether the widest gaps of its rows line up like the gutter
// between two columns of prose.
#include <span>

#include "pdf_kolim/table.h"
#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

// Rows (round(y / 2)) of the spans outside the tables: at least 70 % of
// their left edges in one cluster (steps of at most 12). True for pages too
// small to judge (fewer than 8 spans or 6 rows).
bool rows_share_left_edge(std::span<const TextSpan> spans, std::span<const ExtractedTable> tables);

// Starts of the text segments of each row (a gap above 10 starts one):
// exactly two clusters holding at least a sixth of the starts each.
bool has_two_column_starts(std::span<const TextSpan> spans, std::span<const ExtractedTable> tables);

// At least 12 rows of spans within 5000 of `reference_x`, at least 200
// wide, whose widest gaps crowd (within 10) into one stretch in the middle
// 30-70 % of the text, with enough text on either side of it.
bool looks_like_two_column_prose(std::span<const TextSpan> spans, float reference_x);

}  // namespace pdf_kolim
