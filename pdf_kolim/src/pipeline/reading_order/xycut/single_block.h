#pragma once
// Whether a region is one block of text that must not be cut: narrow, a
// short ragged passage, or mostly dense lines across the region.
#include <cstddef>
#include <span>
#include <vector>

#include "pipeline/reading_order/xycut.h"
#include "pipeline/reading_order/xycut/line_map.h"
#include "pipeline/reading_order/xycut/page.h"

namespace pdf_kolim::xycut {

// True: keep the region whole; false: offer it to the projection cuts.
// Regions of at least 3 spans.
bool is_single_block(const XYCutParameters& params, const XYCutPage& page, std::span<const std::size_t> region);
bool is_single_block(const XYCutParameters& params, const XYCutPage& page, const LineMap& lines);

// The least x of each line (NaN ignored), in key order.
std::vector<float> line_start_xs(const XYCutPage& page, const LineMap& lines);

}  // namespace pdf_kolim::xycut
