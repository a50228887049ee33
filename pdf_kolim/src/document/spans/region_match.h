#pragma once
// The one test of a span against a region rectangle, shared by the region
// options of the conversions and the word filter of the extraction entries.
#include <cstdint>

#include "pdf_kolim/region_match.h"
#include "pdf_kolim/text_span.h"
#include "pdf_kolim/words.h"

namespace pdf_kolim {

// A NaN coordinate never intersects and is never contained. Under
// MinOverlap a span that does not intersect has share 0 and one whose
// area is not positive (NaN included) share 1.
bool bbox_matches_region(const TextSpan& span, const Rect& region, RegionMatch mode, float threshold);
// The same test for a word's box.
bool word_in_region(const Word& word, const Rect& region, RegionMatch mode, float threshold);
// The test on a bare box.
bool box_matches_region(const Rect& box, const Rect& region, RegionMatch mode, float threshold);

}  // namespace pdf_kolim
