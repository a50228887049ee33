#include "pipeline/reading_order/xycut/line_map.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "platform/float_order.h"
#include "platform/saturate.h"

namespace pdf_kolim::xycut {

std::int32_t line_key(float y) { return platform::saturating_cast<std::int32_t>(std::round(y)); }

RegionExtent region_extent(const XYCutPage& page, std::span<const std::size_t> region) {
  float least = std::numeric_limits<float>::infinity();
  float greatest = -std::numeric_limits<float>::infinity();
  for (const std::size_t i : region) {
    const Rect& b = page.span(i).bbox;
    least = min_of(least, b.x);
    greatest = max_of(greatest, b.x + b.width);
  }
  return {least, greatest - least};
}

LineMap::LineMap(const XYCutPage& page, std::span<const std::size_t> region) {
  std::vector<std::pair<std::int32_t, std::size_t>> keyed;
  keyed.reserve(region.size());
  for (const std::size_t i : region) keyed.emplace_back(line_key(page.span(i).bbox.y), i);
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  members_.reserve(keyed.size());
  for (std::size_t k = 0; k < keyed.size(); ++k) {
    if (k == 0 || keyed[k].first != keyed[k - 1].first) {
      keys_.push_back(keyed[k].first);
      starts_.push_back(k);
    }
    members_.push_back(keyed[k].second);
  }
  starts_.push_back(members_.size());
}

std::vector<std::size_t> sorted_by_x(const XYCutPage& page, std::span<const std::size_t> line) {
  std::vector<std::size_t> sorted(line.begin(), line.end());
  std::stable_sort(sorted.begin(), sorted.end(), [&](std::size_t a, std::size_t b) {
    return platform::compare_f32_nan_greatest(page.span(a).bbox.x, page.span(b).bbox.x) < 0;
  });
  return sorted;
}

InLineGap largest_in_line_gap(const XYCutPage& page, std::span<const std::size_t> sorted_line) {
  InLineGap best;
  for (std::size_t k = 1; k < sorted_line.size(); ++k) {
    const Rect& current = page.span(sorted_line[k - 1]).bbox;
    const Rect& next = page.span(sorted_line[k]).bbox;
    const float end = current.x + current.width;
    const float gap = next.x - end;
    if (gap > best.width) best = {gap, (end + next.x) * 0.5f, k};
  }
  return best;
}

}  // namespace pdf_kolim::xycut
