#pragma once
// How a span or word box must meet a region rectangle: shared by the region
// options of the conversions and the word filter of the extraction entries.
#include <cstdint>

namespace pdf_kolim {

// A value other than 0 and 1 (the C interface passes plain integers) acts
// as MinOverlap.
enum class RegionMatch : std::uint8_t {
  Intersects = 0,  // the boxes overlap (strict; a zero-area span inside counts)
  Contained = 1,   // the span lies inside, edges may touch
  MinOverlap = 2,  // the covered share of the span's area is at least the threshold
};

}  // namespace pdf_kolim
