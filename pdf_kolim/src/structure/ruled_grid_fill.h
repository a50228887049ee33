#pragma once
// A ruled grid filled with the page's spans: one span list per slot, rows
// from the top split per text line, list markers and placeholder dashes
// cleaned out, and blocks of filled rows turned into tables.
#include <cstdint>
#include <span>
#include <vector>

#include "pdf_kolim/table.h"
#include "pdf_kolim/text_span.h"
#include "structure/rulings.h"
#include "structure/span_centre_index.h"

namespace pdf_kolim {

// Blocks of the grid from the top; `index` is the page's span index.
std::vector<ExtractedTable> fill_ruled_grid(const RuledGrid& grid, std::span<const TextSpan> spans,
                                            const SpanCentreIndex& index, const TableDetectionConfig& config);

// The indices (in order) whose span centre y has `line` as its nearest
// value among `lines` (descending; first wins a tie, in thousandths).
std::vector<std::uint64_t> spans_of_line(std::span<const std::uint64_t> indices, std::span<const TextSpan> spans,
                                         std::span<const float> lines, float line);

// Removes the rows whose only texts are single digits 1 to 9.
void drop_digit_marker_rows(std::vector<TableRow>& rows);
// "1 $20.00" -> "$20.00", "2 2019" -> "2019", "1 Smith-Jones" ->
// "Smith-Jones"; a row where one changed loses its lone digits.
void strip_list_markers(std::vector<TableRow>& rows);
// Cells of only "-" and "_" become empty.
void blank_placeholder_cells(std::vector<TableRow>& rows);

}  // namespace pdf_kolim
