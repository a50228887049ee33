#include "pipeline/reading_order/xycut/line_map.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "pipeline/reading_order/xycut/key_order.h"
#include "platform/float_order.h"
#include "platform/saturate.h"

namespace pdf_kolim::xycut {

RegionExtent region_extent(const XYCutPage& page, std::span<const std::size_t> region) {
  float least = std::numeric_limits<float>::infinity();
  float greatest = -std::numeric_limits<float>::infinity();
  for (const std::size_t i : region) {
    const Rect& b = page.box(i);
    least = least_of(least, b.x);
    greatest = greatest_of(greatest, page.right(i));
  }
  return {least, greatest - least};
}

LineMap::LineMap(const XYCutPage& page, std::span<const std::size_t> region) : extent_(region_extent(page, region)) {
  const std::size_t n = region.size();
  // Region positions by key, region order within a line.
  std::vector<std::uint32_t> keys;
  keys.reserve(n);
  for (const std::size_t i : region) keys.push_back(page.line_key_bits(i));
  const std::vector<std::uint32_t> by_key = positions_by_key(keys);
  store_ = std::make_unique_for_overwrite<std::size_t[]>(4 * n + 1);
  by_x_at_ = n;
  starts_at_ = 2 * n;
  keys_at_ = 3 * n + 1;
  std::size_t* const members = store_.get();
  std::size_t* const starts = members + starts_at_;
  std::size_t* const line_keys = members + keys_at_;
  std::size_t lines = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t i = region[by_key[k]];
    const std::size_t key = stored_key(static_cast<std::int32_t>(keys[by_key[k]] ^ 0x8000'0000u));
    if (k == 0 || key != line_keys[lines - 1]) {
      line_keys[lines] = key;
      starts[lines++] = k;
    }
    members[k] = i;
  }
  starts[lines] = n;
  members_ = n;
  lines_ = lines;

  std::size_t* const by_x = members + by_x_at_;
  std::copy(members, members + n, by_x);
  const auto x_less = [&](std::size_t a, std::size_t b) { return page.x_rank(a) < page.x_rank(b); };
  for (std::size_t line = 0; line < lines; ++line) {
    std::size_t* const first = by_x + starts[line];
    std::size_t* const last = by_x + starts[line + 1];
    if (last - first <= 16) {
      // Lines are short: insertion sort, stable and without a buffer.
      for (auto it = first + 1; it < last; ++it)
        for (auto j = it; j > first && x_less(*j, *(j - 1)); --j) std::iter_swap(j, j - 1);
    } else {
      std::stable_sort(first, last, x_less);
    }
  }
}

LineMap::LineMap(const XYCutPage& page, std::span<const std::size_t> part, const LineMap& parent,
                 std::span<const std::uint8_t> side, std::uint8_t which)
    : extent_(region_extent(page, part)) {
  // Each entry is written at the next place and the place moves on when
  // the span is the part's: which parent spans are is data, and a branch
  // on it is mispredicted about once a span. One place past the last is
  // written and dropped, as is a line with no span of the part.
  // No more lines than the parent's, nor than the part's spans.
  const std::size_t most_lines = std::min(parent.size(), part.size());
  by_x_at_ = part.size() + 1;
  starts_at_ = 2 * by_x_at_;
  keys_at_ = starts_at_ + most_lines + 2;
  store_ = std::make_unique_for_overwrite<std::size_t[]>(keys_at_ + most_lines + 1);
  std::size_t* const members_of = store_.get();
  std::size_t* const by_x = members_of + by_x_at_;
  std::size_t* const starts = members_of + starts_at_;
  std::size_t* const line_keys = members_of + keys_at_;
  std::size_t members = 0;
  std::size_t sorted = 0;
  std::size_t lines = 0;
  for (std::size_t line = 0; line < parent.size(); ++line) {
    const std::size_t before = members;
    for (const std::size_t i : parent.line(line)) {
      members_of[members] = i;
      members += side[i] == which;
    }
    for (const std::size_t i : parent.line_by_x(line)) {
      by_x[sorted] = i;
      sorted += side[i] == which;
    }
    line_keys[lines] = stored_key(parent.key(line));
    starts[lines] = before;
    lines += members != before;
  }
  members_ = members;
  lines_ = lines;
  starts[lines] = members;
}

void LineMap::fill_gaps(const XYCutPage& page) const {
  gaps_ = std::make_unique_for_overwrite<InLineGap[]>(lines_);
  for (std::size_t k = 0; k < lines_; ++k) gaps_[k] = largest_in_line_gap(page, line_by_x(k));
}

InLineGap largest_in_line_gap(const XYCutPage& page, std::span<const std::size_t> sorted_line) {
  InLineGap best;
  for (std::size_t k = 1; k < sorted_line.size(); ++k) {
    const float end = page.right(sorted_line[k - 1]);
    const float next_x = page.box(sorted_line[k]).x;
    const float gap = next_x - end;
    if (gap > best.width) best = {gap, (end + next_x) * 0.5f, k};
  }
  return best;
}

}  // namespace pdf_kolim::xycut
