#pragma once
// Positions grouped by a small integer key, for the line maps and band
// checks of the column cuts, and the keys ranked.
#include <cstdint>
#include <span>
#include <vector>

#include "platform/default_init_allocator.h"

namespace pdf_kolim::xycut {

// A list of positions, written whole and so not cleared first.
using Positions = platform::UnsetVector<std::uint32_t>;

// Positions 0..n-1 of `keys` by ascending key, equal keys in position
// order: counted out when the keys span few values, as a page's baselines
// and bands do, else packed with their positions and sorted as integers.
Positions positions_by_key(std::span<const std::uint32_t> keys);

// Each key's place among the distinct keys in ascending order, and in
// `distinct` how many there are: read off a table over the keys' values
// when they span few, without putting the positions in order.
std::vector<std::uint32_t> ranks_by_key(std::span<const std::uint32_t> keys, std::uint32_t& distinct);

}  // namespace pdf_kolim::xycut
