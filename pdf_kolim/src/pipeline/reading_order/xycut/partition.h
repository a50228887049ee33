#pragma once
// The recursive XY-cut partition: a region of spans is kept as one block
// or cut (columns, bands, prose columns) and the parts partitioned in turn;
// the blocks come back in reading order, each already ordered inside.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "pipeline/reading_order/xycut.h"
#include "pipeline/reading_order/xycut/page.h"

namespace pdf_kolim::xycut {

// Levels of cuts below the top region.
inline constexpr std::uint32_t kMaxDepth = 64;

// Blocks as one flat list of span indices with the end of each block.
struct XYCutBlocks {
  std::vector<std::size_t> indices;
  std::vector<std::size_t> ends;

  std::size_t size() const { return ends.size(); }
  std::span<const std::size_t> block(std::size_t k) const {
    const std::size_t begin = k == 0 ? 0 : ends[k - 1];
    return std::span<const std::size_t>(indices).subspan(begin, ends[k] - begin);
  }
};

// Every index of `region`, distinct indices of the page's spans, exactly
// once; an empty region gives no block.
XYCutBlocks xycut_partition(const XYCutParameters& params, XYCutPage& page, std::span<const std::size_t> region,
                            std::uint32_t depth);
// The same for the whole page, its spans in page order, from depth 0.
XYCutBlocks xycut_partition(const XYCutParameters& params, XYCutPage& page);

// At least the cells all profiles of one partition of `region` from
// `depth` charge the page's budget. A partition whose bound fits in what
// is left of the budget can never spend it, so it neither builds nor
// charges the profiles it has no use for beyond their charge.
double partition_charge_bound(const XYCutParameters& params, const XYCutPage& page,
                              std::span<const std::size_t> region, std::uint32_t depth);

// The order inside a block: line by line, left to right.
std::vector<std::size_t> xycut_leaf_order(const XYCutPage& page, std::span<const std::size_t> region);
// The same written over `order`, whose storage is reused.
void xycut_leaf_order(const XYCutPage& page, std::span<const std::size_t> region, std::vector<std::size_t>& order);

}  // namespace pdf_kolim::xycut
