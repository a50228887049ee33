#include "pipeline/reading_order/xycut/partition.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "layout/line_keys.h"
#include "pipeline/reading_order/xycut/column_cut.h"
#include "pipeline/reading_order/xycut/line_map.h"
#include "pipeline/reading_order/xycut/projection.h"
#include "pipeline/reading_order/xycut/prose.h"
#include "pipeline/reading_order/xycut/single_block.h"

namespace pdf_kolim::xycut {

namespace {

class Partitioner {
 public:
  Partitioner(const XYCutParameters& params, XYCutPage& page) : params_(params), page_(page) {}

  // `inherited`: the region's line map when its parent had one to filter.
  void run(std::span<const std::size_t> region, std::uint32_t depth, std::optional<LineMap> inherited = {}) {
    const std::size_t n = region.size();
    if (n == 0) return;
    // Once the page's projection budget is spent every region left is a leaf.
    if (page_.spent()) return leaf(region);
    if (n < params_.min_region_spans) {
      // A small region with a column structure keeps the order in which
      // its spans were drawn.
      if (!xycut_horizontal_cut(params_, page_, region)) return leaf(region);
      std::vector<std::size_t> drawn(region.begin(), region.end());
      std::stable_sort(drawn.begin(), drawn.end(),
                       [&](std::size_t a, std::size_t b) { return page_.span(a).sequence < page_.span(b).sequence; });
      return emit(drawn);
    }
    if (depth >= kMaxDepth) return leaf(region);

    std::optional<LineMap> lines;
    if (n >= 3) {
      // One line map serves every prose stage and the single-block test.
      if (inherited) {
        lines = std::move(inherited);
      } else {
        lines.emplace(page_, region);
      }
      if (n >= 8) {
        // Only the two-column stages read the prose test, and only for a
        // region wide enough for them.
        const bool prose = wide_enough_for_columns(*lines) && prose_profile(page_, *lines);
        if (auto split = detect_two_column_prose(params_, page_, region, *lines, prose))
          return recurse(split->parts, depth, std::move(lines));
        if (page_.spent()) return leaf(region);
        if (n >= 24) {
          if (auto split = detect_narrow_gutter_prose(page_, region, *lines, prose))
            return recurse(split->parts, depth, std::move(lines));
        }
      }
      if (is_single_block(params_, page_, *lines)) return leaf(region);
    }

    // A line map's extent is the region's, worked out once.
    const auto columns = [&] {
      return lines ? xycut_horizontal_cut(params_, page_, region, lines->extent())
                   : xycut_horizontal_cut(params_, page_, region);
    };
    const auto bands = [&] { return xycut_vertical_cut(page_, region, params_.valley_ratio, params_.min_gap); };
    for (int attempt = 0; attempt < 2; ++attempt) {
      const bool column_cut = (attempt == 0) == params_.columns_first;
      if (auto cut = column_cut ? columns() : bands()) return recurse(*cut, depth, std::move(lines));
      if (page_.spent()) break;
    }
    leaf(region);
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
  // released: the maps alive at once cover disjoint parts of the page.
  void recurse(const RegionCut& cut, std::uint32_t depth, std::optional<LineMap> lines) {
    std::optional<LineMap> first;
    std::optional<LineMap> second;
    if (lines) {
      const auto wants_map = [&](std::size_t size) {
        return size >= 3 && size >= params_.min_region_spans && depth + 1 < kMaxDepth;
      };
      const bool maps_first = wants_map(cut.first.size());
      const bool maps_second = wants_map(cut.second.size());
      if (maps_first || maps_second) {
        // The parent's spans are the cut's, each marked here: marks left
        // from earlier cuts lie outside it and are never read.
        if (side_.empty()) side_.assign(page_.spans().size(), 0);
        for (const std::size_t i : cut.first) side_[i] = 1;
        for (const std::size_t i : cut.second) side_[i] = 2;
        if (maps_first && maps_second) {
          auto both = LineMap::filtered_parts(page_, cut.first, cut.second, *lines, side_);
          first.emplace(std::move(both.first));
          second.emplace(std::move(both.second));
        } else if (maps_first) {
          first.emplace(page_, cut.first, *lines, side_, 1);
        } else {
          second.emplace(page_, cut.second, *lines, side_, 2);
        }
      }
      lines.reset();
    }
    run(cut.first, depth + 1, std::move(first));
    run(cut.second, depth + 1, std::move(second));
  }
  // The leaves' orders go through one list: a list per leaf cost an
  // allocation and a copy more.
  void leaf(std::span<const std::size_t> region) {
    xycut_leaf_order(page_, region, leaf_order_);
    emit(leaf_order_);
  }
  void emit(std::span<const std::size_t> block) {
    blocks_.indices.insert(blocks_.indices.end(), block.begin(), block.end());
    blocks_.ends.push_back(blocks_.indices.size());
  }

  const XYCutParameters& params_;
  XYCutPage& page_;
  XYCutBlocks blocks_;
  // Per span: which part of the last cut that held it it fell in.
  std::vector<std::uint8_t> side_;
  std::vector<std::size_t> leaf_order_;
};

// The region is 0, 1, ..., n - 1 for a page of n spans.
bool is_whole_page(const XYCutPage& page, std::span<const std::size_t> region) {
  if (region.size() != page.spans().size()) return false;
  for (std::size_t k = 0; k < region.size(); ++k)
    if (region[k] != k) return false;
  return true;
}

}  // namespace

XYCutBlocks xycut_partition(const XYCutParameters& params, XYCutPage& page, std::span<const std::size_t> region,
                            std::uint32_t depth) {
  Partitioner partitioner(params, page);
  partitioner.reserve(region.size());
  partitioner.run(region, depth);
  return partitioner.take();
}

void xycut_leaf_order(const XYCutPage& page, std::span<const std::size_t> region, std::vector<std::size_t>& order) {
  // A page read as one block lists every span in page order: the whole-page
  // sort gives the same order without a list of positions to read through.
  if (region.size() > 1 && is_whole_page(page, region)) {
    const auto sorted = sort_by_line_keys(page.spans());
    order.assign(sorted.begin(), sorted.end());
    return;
  }
  order.assign(region.begin(), region.end());
  // One span has one order; the line-key sort costs far more than that.
  if (region.size() <= 1) return;
  order = sort_by_line_keys(page.spans(), std::move(order));
}

std::vector<std::size_t> xycut_leaf_order(const XYCutPage& page, std::span<const std::size_t> region) {
  std::vector<std::size_t> order;
  xycut_leaf_order(page, region, order);
  return order;
}

}  // namespace pdf_kolim::xycut
