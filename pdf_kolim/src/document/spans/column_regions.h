#pragma once
// Orders and measures of a set of spans that the column passes share: the
// position and row orders, a region's width and its count of line tops,
// and the writing out of a two-column region held back until a line that
// crosses the gutter.
#include <cstddef>
#include <span>
#include <vector>

#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

// Stable: top edge (y + height) descending, NaN first; then x ascending,
// NaN last. An index past the end of `spans` is an internal fault.
void sort_span_indices_by_position(std::vector<std::size_t>& indices, std::span<const TextSpan> spans);

// Stable: row band round(y / 3) higher first (NaN y in band 0), then x
// ascending (NaN last).
void sort_spans_by_rows(std::vector<TextSpan>& spans);

// Largest right edge minus smallest x over the indexed spans, at least 0
// (an empty list or a NaN extent gives 0).
float span_set_width(std::span<const TextSpan> spans, std::span<const std::size_t> indices);

// The top edges of the indexed spans ascending, a top within 2 of the last
// counted one not counting again.
std::size_t count_distinct_line_tops(std::span<const TextSpan> spans, std::span<const std::size_t> indices);

// Appends the pending spans to `out` as the left column (centre left of
// `split_x`), the right column, then the spans of either column that reach
// more than a median height below the other column; each part in band
// order (row band descending, x ascending, y descending). Empties
// `pending`.
void flush_column_region(float split_x, std::vector<TextSpan>& pending, std::vector<TextSpan>& out);

}  // namespace pdf_kolim
