#pragma once
// Words of a 32-bit rank over a 32-bit list position, listed by position:
// stable radix passes over the ranks alone put them in word order, at less
// cost than comparing words once the list is long.
#include <cstdint>
#include <vector>

#include "layout/sorting/radix_pass.h"

namespace pdf_kolim {

inline void radix_sort_rank_words(std::vector<std::uint64_t>& words) {
  std::vector<std::uint64_t> scratch(words.size());
  for (unsigned shift = 32; shift < 64; shift += kRadixBits)
    radix_pass(words, scratch, [shift](std::uint64_t w) { return (w >> shift) & (kRadixBuckets - 1); });
}

}  // namespace pdf_kolim
