#pragma once
// Tables drawn with horizontal rules only: stacks of long rules spanning
// the same extent, the text between two consecutive rules of a stack read
// as an aligned-text table, and stacked tables joined again.
#include <span>
#include <vector>

#include "document/spans/table_helpers.h"
#include "pdf_kolim/table.h"
#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

std::vector<ExtractedTable> detect_rule_separated_tables(std::span<const TextSpan> spans,
                                                         std::span<const Ruling> horizontal,
                                                         const TableDetectionConfig& config);

// Tables (top edge descending) merged into the one above when they share
// column count, left edge and width within `x_tolerance` and lie at most
// `gap_limit` apart without overlapping by half the smaller height.
std::vector<ExtractedTable> merge_stacked_tables(std::vector<ExtractedTable> tables, float x_tolerance,
                                                 float gap_limit);

}  // namespace pdf_kolim
