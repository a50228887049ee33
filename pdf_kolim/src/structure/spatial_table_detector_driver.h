#pragma once
// Steps of the detection driver that the tests reach directly.
#include <span>
#include <vector>

#include "pdf_kolim/table.h"

namespace pdf_kolim {

struct AlignedTextShared;

// The text-column stage's test: three rows or more, tabular content, a box
// that neither overlaps nor contains nor lies inside a kept table's box
// (sharing an edge is fine).
bool fits_beside_kept_tables(const ExtractedTable& candidate, std::span<const ExtractedTable> kept);

// SpatialTableDetector::detect with the aligned-text detector's shared
// record, for a caller that runs that detector again over the same spans.
std::vector<ExtractedTable> detect_spatial_tables(std::span<const TextSpan> spans, std::span<const ExtractedPath> paths,
                                                  const TableDetectionConfig& config, AlignedTextShared* shared);

}  // namespace pdf_kolim
