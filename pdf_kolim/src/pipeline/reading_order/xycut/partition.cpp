#include "pipeline/reading_order/xycut/partition.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

#include "layout/line_keys.h"
#include "pipeline/reading_order/xycut/column_cut.h"
#include "pipeline/reading_order/xycut/leaf_order.h"
#include "pipeline/reading_order/xycut/line_map.h"
#include "pipeline/reading_order/xycut/projection.h"
#include "pipeline/reading_order/xycut/prose.h"
#include "pipeline/reading_order/xycut/single_block.h"
#include "platform/saturate.h"

namespace pdf_kolim::xycut {

namespace {

// A profile's cells over the extent from `least` to `greatest`: at most the
// largest profile built, as every part's extent lies inside.
double profile_cells(float least, float greatest) {
  const float extent = greatest - least;
  if (!(extent >= 0.0f) || std::isinf(extent)) return static_cast<double>(limits::MAX_PROJECTION_SIZE);
  return static_cast<double>(std::min<std::uint64_t>(cells_up(extent), limits::MAX_PROJECTION_SIZE));
}

// The bound for n spans from `depth` whose column and band profiles are
// at most `columns` and `bands` cells.
double charge_bound(const XYCutParameters& params, std::size_t n, std::uint32_t depth, double columns, double bands) {
  const std::uint64_t half = std::max<std::uint64_t>(platform::saturating_cast<std::uint64_t>(params.min_gap), 3) / 2;
  const double window = std::min(2.0 * static_cast<double>(half) + 1.0, columns);
  const double regions = 2.0 * static_cast<double>(n) - 1.0;
  const double levels =
      std::min(static_cast<double>(n), depth >= kMaxDepth ? 1.0 : static_cast<double>(kMaxDepth - depth) + 1.0);
  return regions * (columns * (1.0 + window) + 2.0 * bands) + levels * static_cast<double>(n) * (columns + 2.0 * bands);
}

}  // namespace

// The partition's regions number at most 2n - 1 (each cut has two parts), a
// span lies in one per level, and each region builds at most one column
// profile (with its narrow-gutter smoothing) and two band profiles.
double partition_charge_bound(const XYCutParameters& params, const XYCutPage& page,
                              std::span<const std::size_t> region, std::uint32_t depth) {
  const std::size_t n = region.size();
  if (n == 0) return 0;
  float x_least = std::numeric_limits<float>::infinity();
  float y_least = x_least;
  float right_greatest = -x_least;
  float top_greatest = -x_least;
  for (const std::size_t i : region) {
    x_least = least_of(x_least, page.box(i).x);
    y_least = least_of(y_least, page.box(i).y);
    right_greatest = greatest_of(right_greatest, page.right(i));
    top_greatest = greatest_of(top_greatest, page.top(i));
  }
  // A profile is at most as large as the region's, and a range at most
  // as long as its profile.
  return charge_bound(params, n, depth, profile_cells(x_least, right_greatest), profile_cells(y_least, top_greatest));
}

namespace {

// The region is 0, 1, ..., n - 1 for a page of n spans.
bool is_whole_page(const XYCutPage& page, std::span<const std::size_t> region) {
  if (region.size() != page.spans().size()) return false;
  for (std::size_t k = 0; k < region.size(); ++k)
    if (region[k] != k) return false;
  return true;
}

void leaf_order(const XYCutPage& page, std::span<const std::size_t> region, bool whole_page,
                std::vector<std::size_t>& order) {
  // A page read as one block lists every span in page order: the whole-page
  // sort gives the same order without a list of positions to read through.
  if (region.size() > 1 && whole_page) {
    const auto sorted = sort_by_line_keys(page.spans(), page.placements());
    order.assign(sorted.begin(), sorted.end());
    return;
  }
  order.assign(region.begin(), region.end());
  // One span has one order; the line-key sort costs far more than that.
  if (region.size() <= 1) return;
  order = sort_by_line_keys(page.spans(), page.placements(), std::move(order));
}

class Partitioner {
 public:
  // `whole_page`: `root` is known to be every span of the page in page
  // order.
  Partitioner(const XYCutParameters& params, XYCutPage& page, std::span<const std::size_t> root, std::uint32_t depth,
              bool whole_page)
      : params_(params), page_(page), root_(root), root_depth_(depth), whole_page_(whole_page) {}

  // `lines`: the region's line map when its parent had one to filter; the
  // map is built or kept in it, not moved. `inherited_columns`: its column
  // profile ranges when its parent's column cut handed them on.
  // `lacks_room`: the region is known to have no room for columns, as a
  // region it is part of was found to have none (see columns()).
  // `heights`: its vertical extent when its parent's cut took it.
  void run(std::span<const std::size_t> region, std::uint32_t depth, std::optional<LineMap>&& lines = {},
           ColumnRanges* inherited_columns = nullptr, bool lacks_room = false,
           const VerticalExtent* heights = nullptr) {
    const std::size_t n = region.size();
    if (n == 0) return;
    // Once the page's projection budget is spent every region left is a leaf.
    if (page_.spent()) return leaf(region, lines);
    if (n < params_.min_region_spans) {
      // A small region with a column structure keeps the order in which
      // its spans were drawn.
      if (!columns(region, region_extent(page_, region), inherited_columns, lacks_room)) return leaf(region);
      std::vector<std::size_t> drawn(region.begin(), region.end());
      std::stable_sort(drawn.begin(), drawn.end(),
                       [&](std::size_t a, std::size_t b) { return page_.span(a).sequence < page_.span(b).sequence; });
      return emit(drawn);
    }
    if (depth >= kMaxDepth) return leaf(region);

    if (n >= 3) {
      // One line map serves every prose stage and the single-block test.
      if (!lines) {
        // Only the partition's first region builds its map: the others
        // filter it. The page's own keys and extent serve as they stand.
        if (is_root_page(region)) {
          lines.emplace(page_);
        } else {
          lines.emplace(page_, region);
        }
        root_width_ = lines->extent().width;
      }
      if (n >= 8) {
        // Only the two-column stages read the prose test, once their own
        // checks of the region's lines pass.
        ProseTest prose(page_, *lines);
        if (auto split = detect_two_column_prose(params_, page_, region, *lines, prose, heights))
          return recurse(split->parts, depth, lines, lacks_room);
        if (page_.spent()) return leaf(region, lines);
        if (n >= 24) {
          if (auto split = detect_narrow_gutter_prose(page_, region, *lines, prose))
            return recurse(split->parts, depth, lines, lacks_room);
        }
      }
      if (is_single_block(params_, page_, *lines)) return leaf(region, lines);
    }

    // A line map's extent is the region's, worked out once.
    const RegionExtent extent = lines ? lines->extent() : region_extent(page_, region);
    const auto bands = [&] {
      if (heights)
        return xycut_vertical_cut(page_, region, params_.valley_ratio, params_.min_gap, *heights,
                                  lines ? &*lines : nullptr);
      if (lines) return xycut_vertical_cut(page_, region, params_.valley_ratio, params_.min_gap, *lines);
      return xycut_vertical_cut(page_, region, params_.valley_ratio, params_.min_gap,
                                region_vertical_extent(page_, region));
    };
    for (int attempt = 0; attempt < 2; ++attempt) {
      const bool column_cut = (attempt == 0) == params_.columns_first;
      if (auto cut = column_cut ? columns(region, extent, inherited_columns, lacks_room) : bands())
        return recurse(*cut, depth, lines, lacks_room);
      if (page_.spent()) break;
    }
    leaf(region, lines);
  }

  // Every index lands in one block, and every block holds one: both
  // lists are sized once instead of grown block by block.
  void reserve(std::size_t n) {
    blocks_.indices.reserve(n);
    blocks_.ends.reserve(n);
  }
  XYCutBlocks take() { return std::move(blocks_); }

 private:
  // The parts' line maps are filtered from the region's before it is
  // released: the maps alive at once cover disjoint parts of the page. A
  // filtered map reads its lines where they lie in its ancestors' lists,
  // which it keeps alive: the built map's and the lines filters copied on
  // the way, never more copies than the map's own spans.
  void recurse(RegionCut& cut, std::uint32_t depth, std::optional<LineMap>& lines, bool lacks_room) {
    std::optional<LineMap> first;
    std::optional<LineMap> second;
    if (lines) {
      const auto wants_map = [&](std::size_t size) {
        return size >= 3 && size >= params_.min_region_spans && depth + 1 < kMaxDepth;
      };
      const bool maps_first = wants_map(cut.first.size());
      const bool maps_second = wants_map(cut.second.size());
      const auto* const extents = cut.extents ? &*cut.extents : nullptr;
      if (cut.split_x && (maps_first || maps_second)) {
        // A cut at an x tells its parts apart by x: no marks.
        const float split = *cut.split_x;
        if (maps_first && maps_second) {
          auto both = LineMap::filtered_at_x(page_, cut.first, cut.second, *lines, split, extents);
          first.emplace(std::move(both.first));
          second.emplace(std::move(both.second));
        } else if (maps_first) {
          first.emplace(LineMap::filtered_at_x(page_, cut.first, *lines, 1, split, extents ? &extents->first : nullptr));
        } else {
          second.emplace(
              LineMap::filtered_at_x(page_, cut.second, *lines, 2, split, extents ? &extents->second : nullptr));
        }
      } else if (maps_first || maps_second) {
        // The parent's spans are the cut's, each marked here: marks left
        // from earlier cuts lie outside it and are never read.
        if (side_.empty()) {
          side_ = page_.byte_room();
          std::fill(side_.begin(), side_.end(), std::uint8_t{0});
        }
        for (const std::size_t i : cut.first) side_[i] = 1;
        for (const std::size_t i : cut.second) side_[i] = 2;
        if (maps_first && maps_second) {
          auto both = LineMap::filtered_parts(page_, cut.first, cut.second, *lines, side_, extents);
          first.emplace(std::move(both.first));
          second.emplace(std::move(both.second));
        } else if (maps_first) {
          first.emplace(page_, cut.first, *lines, side_, 1, extents ? &extents->first : nullptr);
        } else {
          second.emplace(page_, cut.second, *lines, side_, 2, extents ? &extents->second : nullptr);
        }
      }
      lines.reset();
    }
    const auto* const heights = cut.heights ? &*cut.heights : nullptr;
    run(cut.first, depth + 1, std::move(first), cut.first_columns ? &*cut.first_columns : nullptr, lacks_room,
        heights ? &heights->first : nullptr);
    first.reset();
    run(cut.second, depth + 1, std::move(second), nullptr, lacks_room, heights ? &heights->second : nullptr);
  }
  // The column cut, unless the region has no room for columns and the
  // budget outlasts the partition: then its profile, which could only be
  // paid for, is not built. A region found to have no room sets
  // `lacks_room`; one given it set is known to have none without a look:
  // a part's spans reaching a side's width past its own left edge (no
  // further left than its parent's) reach as far past the parent's, and
  // its right edge is no further right, so a parent with no room (and no
  // infinite edge) has parts with none.
  std::optional<RegionCut> columns(std::span<const std::size_t> region, const RegionExtent& extent,
                                   ColumnRanges* inherited, bool& lacks_room) {
    // The budget first: where it does not hold, no region is looked at.
    if (may_lack_room_for_columns(extent) && budget_holds() &&
        (lacks_room || no_room_for_columns(page_, region, extent))) {
      lacks_room = true;
      return std::nullopt;
    }
    lacks_room = false;
    return xycut_horizontal_cut(params_, page_, region, extent, inherited);
  }
  bool budget_holds() {
    if (!budget_holds_) {
      // A margin for the rounding of the bound's sums.
      const auto fits = [&](double most) {
        return most * (1.0 + 1e-9) + 1.0 <= static_cast<double>(page_.budget_left());
      };
      // The column profiles alone, from the first region's width, tell
      // most large pages without a pass over the spans.
      const bool may_fit = !root_width_ || fits(charge_bound(params_, root_.size(), root_depth_,
                                                             profile_cells(0.0f, *root_width_), 0.0));
      budget_holds_ = !page_.spent() && may_fit;
      // The band profiles from the whole page's heights, which take in the
      // first region's: a bound from them that fits is one for the
      // partition, read off the page's facts in order, without the
      // region's positions. Else each span's extents are bounded.
      if (*budget_holds_ && !(root_width_ && fits(charge_bound(params_, root_.size(), root_depth_,
                                                               profile_cells(0.0f, *root_width_), page_band_cells()))))
        budget_holds_ = fits(partition_charge_bound(params_, page_, root_, root_depth_));
    }
    return *budget_holds_;
  }
  // profile_cells over the heights of every span of the page.
  double page_band_cells() const {
    const VerticalExtent& heights = page_.vertical_extent();
    return profile_cells(heights.y_min, heights.y_max);
  }
  // The first region.
  bool is_root(std::span<const std::size_t> region) const {
    return region.data() == root_.data() && region.size() == root_.size();
  }
  // The first region, given as the page.
  bool is_root_page(std::span<const std::size_t> region) const { return whole_page_ && is_root(region); }
  // The leaves' orders go through the page's room or one list: a list per
  // leaf cost an allocation and a copy more. `lines`: the region's line
  // map, when it has one: most leaves' order is read off its lines as they
  // stand, into the room, which holds as many places as the page has spans.
  void leaf(std::span<const std::size_t> region, const std::optional<LineMap>& lines = {}) {
    if (lines && region.size() <= page_.spans().size()) {
      std::size_t* const order = page_.place_room();
      if (banded_order_from_lines(page_, region, *lines, order)) return emit({order, region.size()});
    }
    // Only the first region can be the whole page; known without reading
    // its positions when the root was given as the page.
    const bool whole = is_root(region) && (whole_page_ || is_whole_page(page_, region));
    leaf_order(page_, region, whole, leaf_order_);
    emit(leaf_order_);
  }
  void emit(std::span<const std::size_t> block) {
    blocks_.indices.insert(blocks_.indices.end(), block.begin(), block.end());
    blocks_.ends.push_back(blocks_.indices.size());
  }

  const XYCutParameters& params_;
  XYCutPage& page_;
  std::span<const std::size_t> root_;
  std::uint32_t root_depth_;
  bool whole_page_;
  // Worked out the first time a profile could be left unbuilt.
  std::optional<bool> budget_holds_;
  // The first region's width, when it built a line map.
  std::optional<float> root_width_;
  XYCutBlocks blocks_;
  // Per span: which part of the last cut that held it it fell in.
  std::span<std::uint8_t> side_;
  std::vector<std::size_t> leaf_order_;
};

XYCutBlocks partition(const XYCutParameters& params, XYCutPage& page, std::span<const std::size_t> region,
                      std::uint32_t depth, bool whole_page) {
  Partitioner partitioner(params, page, region, depth, whole_page);
  partitioner.reserve(region.size());
  partitioner.run(region, depth);
  return partitioner.take();
}

}  // namespace

XYCutBlocks xycut_partition(const XYCutParameters& params, XYCutPage& page, std::span<const std::size_t> region,
                            std::uint32_t depth) {
  return partition(params, page, region, depth, false);
}

XYCutBlocks xycut_partition(const XYCutParameters& params, XYCutPage& page) {
  return partition(params, page, page.places(), 0, true);
}

void xycut_leaf_order(const XYCutPage& page, std::span<const std::size_t> region, std::vector<std::size_t>& order) {
  leaf_order(page, region, is_whole_page(page, region), order);
}

std::vector<std::size_t> xycut_leaf_order(const XYCutPage& page, std::span<const std::size_t> region) {
  std::vector<std::size_t> order;
  xycut_leaf_order(page, region, order);
  return order;
}

}  // namespace pdf_kolim::xycut
