#pragma once
// Positions grouped by a small integer key, for the line maps and band
// checks of the column cuts, and the keys ranked.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "platform/default_init_allocator.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pdf_kolim::xycut {

// A list of positions, written whole and so not cleared first.
using Positions = platform::UnsetVector<std::uint32_t>;

// Whether n keys from `low` to `high` are counted out rather than sorted:
// the count table then costs no more than a sort.
inline bool keys_counted_out(std::uint32_t low, std::uint32_t high, std::size_t n) {
  constexpr std::size_t kCountedValuesPerKey = 4;
  return high - low <= kCountedValuesPerKey * n;
}

// Bit k set for each of the four counts from `counts` on that is not 0.
inline unsigned taken_of_four(const std::uint32_t* counts) {
#if defined(__SSE2__)
  const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(counts));
  return ~static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(four, _mm_setzero_si128())))) & 0xFu;
#else
  unsigned taken = 0;
  for (unsigned k = 0; k < 4; ++k) taken |= static_cast<unsigned>(counts[k] != 0) << k;
  return taken;
#endif
}

// The counting sort of `keys`, all from `low` to `high`: group(key, place)
// for each key taken, in ascending order, with the first place of its
// positions, then place(k, at) for each position k in order, `at` its
// place. Callers write each position where they want it, with no list of
// positions between. Inlined into each caller: called, it reads the
// caller's lists through their captures at every key.
template <typename Group, typename Place>
[[gnu::always_inline]] inline void count_out_by_key(std::span<const std::uint32_t> keys, std::uint32_t low,
                                                    std::uint32_t high, Group group, Place place) {
  // Room for a count of values that is a multiple of four, those past the
  // range never taken; a page's range of baselines on the stack.
  const std::size_t values = (static_cast<std::size_t>(high - low) + 4) & ~std::size_t{3};
  constexpr std::size_t kOnStack = 1024;
  std::uint32_t on_stack[kOnStack];
  std::vector<std::uint32_t> apart;
  if (values > kOnStack) apart.resize(values);
  const std::span<std::uint32_t> next(values > kOnStack ? apart.data() : on_stack, values);
  if (values <= kOnStack) std::memset(on_stack, 0, values * sizeof(std::uint32_t));
  for (const std::uint32_t key : keys) ++next[key - low];
  // A value not taken is never read again, so only the taken ones are
  // given places; most values of a range of baselines are not. Four
  // values are read at a time, and the taken ones of them picked off a
  // mask of four bits: a test of each of the four cost a mispredicted
  // branch a line.
  std::uint32_t first = 0;
  for (std::size_t v = 0; v < next.size(); v += 4) {
    unsigned taken = taken_of_four(next.data() + v);
    for (; taken != 0; taken &= taken - 1) {
      const std::size_t u = v + static_cast<std::size_t>(std::countr_zero(taken));
      const std::uint32_t count = next[u];
      group(static_cast<std::uint32_t>(low + u), first);
      next[u] = first;
      first += count;
    }
  }
  for (std::size_t k = 0; k < keys.size(); ++k) place(k, next[keys[k] - low]++);
}

// Positions 0..n-1 of `keys` by ascending key, equal keys in position
// order: counted out when the keys span few values, as a page's baselines
// and bands do, else packed with their positions and sorted as integers.
Positions positions_by_key(std::span<const std::uint32_t> keys);

// Each key's place among the distinct keys in ascending order, and in
// `distinct` how many there are: read off a table over the keys' values
// when they span few, without putting the positions in order.
std::vector<std::uint32_t> ranks_by_key(std::span<const std::uint32_t> keys, std::uint32_t& distinct);

}  // namespace pdf_kolim::xycut
