#pragma once
// A leaf's line order read off its line map: most leaves are upright rows
// whose row bands stand apart, whose order the map's lines by x already
// hold band by band, so the line-key sort's words and their sort are not
// needed.
#include <cstddef>
#include <span>

#include "pipeline/reading_order/xycut/line_map.h"
#include "pipeline/reading_order/xycut/page.h"

namespace pdf_kolim::xycut {

// sort_by_line_keys(page.spans(), page.placements(), region) written to
// the region's size of places from `out`, read off `lines`, the line map
// of exactly `region` (its lines by x listing equal x in region order).
// True when the line-key sort would take its banded walk (line_keys.h:
// every span upright with a finite top, bands apart by bottom and by top,
// at most kBandedWalkMost spans, bands within reach of the first listed
// span's) and every line of the map lies in one row band. Else false, with
// the places undecided: the caller sorts.
bool banded_order_from_lines(const XYCutPage& page, std::span<const std::size_t> region, const LineMap& lines,
                             std::size_t* out);
// The same read off the lines as they stand, true only where their keys,
// heights, angles and x ranks settle the order at once: what
// banded_order_from_lines tries first.
bool banded_order_plain(const XYCutPage& page, std::span<const std::size_t> region, const LineMap& lines,
                        std::size_t* out);
// The same walked line by line, span by span: what banded_order_from_lines
// falls back on where banded_order_plain declines.
bool banded_order_walked(const XYCutPage& page, std::span<const std::size_t> region, const LineMap& lines,
                         std::size_t* out);

}  // namespace pdf_kolim::xycut
