#pragma once
// Small routines the page passes share: line and column statistics over a
// group of spans, the order of a page split into two columns, the two side
// predicates of a split point, comma-grouped numbers and the placement of
// a rendered table in plain text.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

struct ExtractedTable;

// 1 plus the neighbouring pairs of sorted top edges more than 0.6 x h
// apart; 1 for zero or one span. Indices past the list stop the walk.
std::size_t count_distinct_lines(std::span<const TextSpan> spans, std::span<const std::size_t> group, float h);
// (characters per line, 0.0); (0.0, 0.0) for an empty group.
std::pair<float, float> average_chars_per_line(std::span<const TextSpan> spans, std::span<const std::size_t> group,
                                               float h);
// Sorted top edges, each kept only when more than 2.0 above the last one
// kept; zero or one span gives the span count.
std::size_t count_distinct_tops(std::span<const TextSpan> spans, std::span<const std::size_t> group);
// max(x + width) - min(x), never below 0; 0 for an empty group.
float horizontal_extent(std::span<const TextSpan> spans, std::span<const std::size_t> group);

// Left column (centre below `split_x`), right column, then the spans of
// either column lying more than one line height below the other's floor;
// each part in row order.
std::vector<TextSpan> order_two_column_spans(std::vector<TextSpan> spans, float split_x);

inline bool below_threshold(float t, float v) { return v < t; }
inline bool at_or_above_threshold(float t, float v) { return v >= t; }

// "1,234", "12,34,56": at least 3 characters, digits and commas only, a
// comma somewhere but not at either end.
bool is_comma_grouped_number(std::string_view text);

// A blank line, the table's text, and a final line feed.
void append_table_block(std::string& output, const ExtractedTable& table);

}  // namespace pdf_kolim
