#pragma once
// Tables inside one path region: its thin strokes give the lattice, the
// page's spans fall into its cells by their centres, missing strokes make
// spanning cells and full-width strokes under the first rows mark headers.
#include <span>
#include <vector>

#include "pdf_kolim/extractors/path_extractor.h"
#include "pdf_kolim/table.h"
#include "pdf_kolim/text_span.h"
#include "structure/path_regions.h"
#include "structure/span_centre_index.h"

namespace pdf_kolim {

// One-dimensional clustering: a value joins the first cluster whose centre
// lies strictly closer than `tolerance` (running mean); centres in order
// of creation.
std::vector<float> cluster_positions(std::span<const float> values, float tolerance);

// Tables of the region, one per block of consecutive filled lattice rows,
// top to bottom. `index` is the page's span index.
std::vector<ExtractedTable> build_region_table(std::span<const TextSpan> spans, std::span<const ExtractedPath> paths,
                                               const PathRegion& region, const TableDetectionConfig& config,
                                               const SpanCentreIndex& index);

}  // namespace pdf_kolim
