#pragma once
// The last phase of ruled-table detection: tables that continue each other
// directly above or below merge, then tables split again at full-width
// rules that no column rule crosses.
#include <span>
#include <vector>

#include "pdf_kolim/extractors/path_extractor.h"
#include "pdf_kolim/table.h"

namespace pdf_kolim {

// Lowest table first; a table merges into the one just below it when their
// column counts differ by at most 2, their boxes overlap horizontally and
// lie at most 20 pt apart.
std::vector<ExtractedTable> merge_ruled_tables(std::vector<ExtractedTable> tables);

// Each table of two rows or more cut at interior rules covering 80 % of
// its width that at most one of its column rules crosses.
std::vector<ExtractedTable> split_ruled_tables(std::vector<ExtractedTable> tables, std::span<const ExtractedPath> paths,
                                               const TableDetectionConfig& config);

}  // namespace pdf_kolim
