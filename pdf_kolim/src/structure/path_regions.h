#pragma once
// Candidate table regions from a page's painted paths: strokes and boxes
// that touch form one region, cut into stacked regions where its vertical
// rules fall into separate vertical runs.
#include <cstdint>
#include <span>
#include <vector>

#include "pdf_kolim/extractors/path_extractor.h"

namespace pdf_kolim {

struct PathRegion {
  std::vector<std::uint64_t> path_indices;  // in the order grouping added them; never empty
  Rect bbox;                                // union of the members' painted boxes
};

// A thin horizontal or vertical stroke, or a box of 5 to 1000 pt both ways.
bool is_table_primitive(const ExtractedPath& path);

// The box with negative extents turned positive.
Rect normalized_rect(const Rect& r);

std::vector<PathRegion> group_path_regions(std::span<const ExtractedPath> paths, float region_split_gap);

}  // namespace pdf_kolim
