#pragma once
// The column cut: a gutter found in the projection of a region's text onto
// the x axis, checked against prose lines running through it, titles
// straddling it, label columns and sides too narrow to be columns.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "pipeline/reading_order/xycut.h"
#include "pipeline/reading_order/xycut/line_map.h"
#include "pipeline/reading_order/xycut/page.h"
#include "pipeline/reading_order/xycut/projection.h"

namespace pdf_kolim::xycut {

// (left part, right part), or none.
std::optional<RegionCut> xycut_horizontal_cut(const XYCutParameters& params, XYCutPage& page,
                                              std::span<const std::size_t> region);
// The same with region_extent(page, region) given, as a region's line map
// holds it, and, for the first part of a column cut, the profile ranges
// that cut handed it (its first_columns), whose list the cut takes over.
std::optional<RegionCut> xycut_horizontal_cut(const XYCutParameters& params, XYCutPage& page,
                                              std::span<const std::size_t> region, const RegionExtent& extent,
                                              ColumnRanges* inherited = nullptr);

// The column cut's profile of a region, filled as fill_summed() fills a
// builder, on cells from x_min: the estimated text of each span over the
// cells it covers, weighted by its height, leaving out spans of fewer
// than two non-blank characters or wider than `wide`.
bool fill_column_profile(ProfileBuilder& builder, XYCutPage& page, std::span<const std::size_t> region, float x_min,
                         float wide);

// True when the cut can tell from the spans' edges alone that it refuses
// the region: no split leaves both sides a column's width wide. A region as
// wide as several columns is taken to have room (none is looked at), as is
// one with an infinite edge or a profile too wide to build, which the cut
// reports itself.
bool no_room_for_columns(const XYCutPage& page, std::span<const std::size_t> region, const RegionExtent& extent);
// Whether a region of this extent is narrow enough to be looked at.
bool may_lack_room_for_columns(const RegionExtent& extent);

// Each cell the mean of the cells within `half` of it (the window clipped
// at both ends), summed left to right. True when every cell was a whole
// number and the sums exact: then no output cell is NaN.
bool smooth_profile(std::span<const float> profile, std::uint64_t half, std::vector<float>& out);

// The deepest valley of the smoothed profile between the peaks of its two
// halves, when it is at most half the lower peak and min_gap cells from
// both ends: its cell number plus x_min.
std::optional<float> find_narrow_gutter(std::span<const float> profile, std::uint64_t half, float min_gap,
                                        float x_min);

// Left spans that share their row band with a right span, or stand right
// of another left span of their band, and whose text would reach within
// `tolerance` of `right_edge`.
std::size_t count_full_width_rowmates(const XYCutPage& page, std::span<const std::size_t> left,
                                      std::span<const std::size_t> right, float right_edge, float tolerance);

// Row bands with lettered text on both sides of `split`, and how many of
// them carry a word inside the gutter that directly follows another entry.
struct GutterBridges {
  std::size_t two_sided = 0;
  std::size_t bridged = 0;
};
// Straddlers (`straddler[k]` for region position k) are left out.
GutterBridges count_gutter_bridges(const XYCutPage& page, std::span<const std::size_t> region,
                                   std::span<const std::uint8_t> straddler, float split, float gutter_left,
                                   float gutter_right);

// (spans with x < split, the others with NaN), each in region order.
RegionCut split_by_x(const XYCutPage& page, std::span<const std::size_t> region, float split);

}  // namespace pdf_kolim::xycut
