/*
 * Orders positions by key and turns keys into dense ranks, through a table over the key values
 * when their spread is small for their number, else through a sort.
 */
#include "pipeline/reading_order/xycut/key_order.h"

#include <algorithm>

namespace pdf_kolim::xycut {

Positions positions_by_key(std::span<const std::uint32_t> keys) {
  const std::size_t n = keys.size();
  Positions out(n);
  if (n == 0) return out;
  const auto [low, high] = std::minmax_element(keys.begin(), keys.end());
  if (keys_counted_out(*low, *high, n)) {
    count_out_by_key(
        keys, *low, *high, [](std::uint32_t, std::uint32_t) {},
        [&](std::size_t k, std::uint32_t at) { out[at] = static_cast<std::uint32_t>(k); });
    return out;
  }
  std::vector<std::uint64_t> keyed;
  keyed.reserve(n);
  // The position in the low half makes every word distinct, so an unstable sort still leaves equal
  // keys in position order.
  for (std::size_t k = 0; k < n; ++k) keyed.push_back(static_cast<std::uint64_t>(keys[k]) << 32 | k);
  std::sort(keyed.begin(), keyed.end());
  for (std::size_t k = 0; k < n; ++k) out[k] = static_cast<std::uint32_t>(keyed[k] & 0xFFFF'FFFFu);
  return out;
}

std::vector<std::uint32_t> ranks_by_key(std::span<const std::uint32_t> keys, std::uint32_t& distinct) {
  const std::size_t n = keys.size();
  std::vector<std::uint32_t> out(n);
  distinct = 0;
  if (n == 0) return out;
  const auto [low, high] = std::minmax_element(keys.begin(), keys.end());
  if (keys_counted_out(*low, *high, n)) {
    // Each value's rank is the count of present values below it.
    std::vector<std::uint32_t> rank(static_cast<std::size_t>(*high - *low) + 1, 0);
    for (const std::uint32_t key : keys) rank[key - *low] = 1;
    // Keys 7, 4, 7 mark the table 1, 0, 0, 1, which becomes 0, 1, 1, 1: the ranks are 1, 0, 1 and
    // `distinct` ends at 2.
    for (std::uint32_t& r : rank) {
      const std::uint32_t present = r;
      r = distinct;
      distinct += present;
    }
    for (std::size_t k = 0; k < n; ++k) out[k] = rank[keys[k] - *low];
    return out;
  }
  const Positions by_key = positions_by_key(keys);
  for (std::size_t k = 0; k < n; ++k) {
    if (k > 0 && keys[by_key[k]] != keys[by_key[k - 1]]) ++distinct;
    out[by_key[k]] = distinct;
  }
  // Until here `distinct` held the last rank, one less than the count.
  ++distinct;
  return out;
}

}  // namespace pdf_kolim::xycut
