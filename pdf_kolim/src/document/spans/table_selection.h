#pragma once
// Selections of the plain-text assembly of a page with tables: the spans
// that belong to no table, and the tables' top edges.
#include <cstdint>
#include <map>
#include <span>
#include <utility>
#include <vector>

#include "pdf_kolim/table.h"
#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

// Whether the point lies in the table's zone: its box widened by 2 left,
// right and below and by 14 above, bounds inclusive. A table without a box
// has no zone; a NaN point is in none.
bool in_table_zone(const ExtractedTable& table, float cx, float cy);

// Spans with non-blank text and width > 0 whose centre lies in no zone.
std::vector<const TextSpan*> spans_outside_tables(std::span<const TextSpan> spans,
                                                  std::span<const ExtractedTable> tables);
// Measurable spans with a finite y whose centre lies in no zone.
std::vector<const TextSpan*> measurable_spans_outside_tables(std::span<const TextSpan> spans,
                                                             std::span<const ExtractedTable> tables);

// (y + height, table) of each table with a box, in order.
std::vector<std::pair<float, const ExtractedTable*>> table_top_edges(std::span<const ExtractedTable> tables);

// The finite values, in key order.
std::vector<float> finite_map_values(const std::map<std::int32_t, float>& rows);

}  // namespace pdf_kolim
