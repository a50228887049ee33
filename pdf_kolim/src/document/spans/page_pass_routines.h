#pragma once
// Small routines the page passes share: line statistics over a group of
// spans, the two side predicates of a split point, comma-grouped numbers
// and the placement of a rendered table in plain text. (The width of a
// group, its distinct line tops and the order of a page split into two
// columns are span_set_width, count_distinct_line_tops and
// flush_column_region.)
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

struct ExtractedTable;

// 1 plus the neighbouring pairs of sorted top edges more than 0.6 x h
// apart; 1 for zero or one span. Indices past the list stop the walk.
std::size_t count_distinct_lines(std::span<const TextSpan> spans, std::span<const std::size_t> group, float h);
// (characters per line, 0.0); (0.0, 0.0) for an empty group.
std::pair<float, float> average_chars_per_line(std::span<const TextSpan> spans, std::span<const std::size_t> group,
                                               float h);

// The two sides of a split point t; NaN lies on neither.
inline bool below_threshold(float t, float v) { return v < t; }
inline bool at_or_above_threshold(float t, float v) { return v >= t; }

// "1,234", "12,34,56": at least 3 characters, digits and commas only, a
// comma somewhere but not at either end.
bool is_comma_grouped_number(std::string_view text);

// A blank line, the table's text, and a final line feed.
void append_table_block(std::string& output, const ExtractedTable& table);

}  // namespace pdf_kolim
