#pragma once
// Text tables delimited by horizontal rules inside the detection driver:
// the fallback for pages drawn with horizontal rules only, and the pass
// that extends found tables with text tables continuing them.
#include <span>
#include <vector>

#include "pdf_kolim/extractors/path_extractor.h"
#include "pdf_kolim/table.h"
#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

// No table when a vertical rule crosses two horizontal rulings or a box is
// drawn; tables of three rows or more otherwise.
std::vector<ExtractedTable> horizontal_rule_fallback(std::span<const TextSpan> spans,
                                                     std::span<const ExtractedPath> paths,
                                                     const TableDetectionConfig& config);

// Text tables between horizontal rules that continue a kept table above or
// below it.
std::vector<ExtractedTable> supplement_tables(std::span<const TextSpan> spans, std::span<const ExtractedPath> paths,
                                              const TableDetectionConfig& config,
                                              std::span<const ExtractedTable> kept);

// The upper median of box height / rows; 0 when no table has both.
float median_row_height(std::span<const ExtractedTable> tables);

// Keeps the candidates with a box that overlap no kept table by half their
// height and lie within 24 pt of a kept table they cover for 80 % of its
// width.
void accept_supplement_tables(std::vector<ExtractedTable>& candidates, std::span<const ExtractedTable> kept);

}  // namespace pdf_kolim
