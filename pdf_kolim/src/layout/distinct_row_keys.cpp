/*
 * Gathers a row band per valid index, then sorts and dedupes them in one vector.
 */
#include "layout/distinct_row_keys.h"

#include <algorithm>

#include "layout/span_compare.h"

namespace pdf_kolim {

std::vector<std::int32_t> distinct_row_keys(std::span<const TextSpan> spans, std::span<const std::size_t> indices) {
  std::vector<std::int32_t> keys;
  keys.reserve(indices.size());
  for (const std::size_t i : indices)
    if (i < spans.size()) keys.push_back(row_band(spans[i].bbox.y));
  std::sort(keys.begin(), keys.end());
  // Unique drops only neighbouring repeats, so the sort must come first: 7, 3, 7 sorts to 3, 7, 7
  // and leaves 3, 7.
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  return keys;
}

}  // namespace pdf_kolim
