/*
 * Sorts the centre heights once, with their span indices, so that a band query is a binary search
 * and a walk over the hits, which are then sorted back into page order.
 */
#include "structure/span_centre_index.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pdf_kolim {

SpanCentreIndex::SpanCentreIndex(std::span<const TextSpan> spans) {
  by_y_.reserve(spans.size());
  for (std::uint64_t i = 0; i < spans.size(); ++i) {
    const float cy = centre_y_of(spans[i]);
    // NaN has no place in the strict order that std::sort and std::lower_bound rely on.
    if (!std::isnan(cy)) by_y_.emplace_back(cy, i);
  }
  std::sort(by_y_.begin(), by_y_.end());
}

std::vector<std::uint64_t> SpanCentreIndex::in_band(float low, float high) const {
  if (std::isnan(low)) low = -std::numeric_limits<float>::infinity();
  if (std::isnan(high)) high = std::numeric_limits<float>::infinity();
  std::vector<std::uint64_t> out;
  if (low > high) return out;
  auto first = std::lower_bound(by_y_.begin(), by_y_.end(), low,
                                [](const std::pair<float, std::uint64_t>& e, float v) { return e.first < v; });
  for (auto it = first; it != by_y_.end() && it->first <= high; ++it) out.push_back(it->second);
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace pdf_kolim
