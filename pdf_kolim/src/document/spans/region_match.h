#pragma once
// The one test of a span against a region rectangle, shared by the region
// options of the conversions and the word filter of the extraction entries.
#include <algorithm>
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
// The test on a bare box. Inline: the copying selections ask it of every
// span, and as a call it cost as much as the test.
[[gnu::always_inline]] inline bool box_matches_region(const Rect& b, const Rect& region, RegionMatch mode, float threshold) {
  const auto intersects = [&] {
    return b.x < region.x + region.width && region.x < b.x + b.width && b.y < region.y + region.height &&
           region.y < b.y + b.height;
  };
  switch (mode) {
    case RegionMatch::Intersects:
      return intersects();
    case RegionMatch::Contained:
      return b.x >= region.x && region.x + region.width >= b.x + b.width && b.y >= region.y &&
             region.y + region.height >= b.y + b.height;
    default:
      break;
  }
  if (!intersects()) return threshold <= 0.0f;
  const float area = b.width * b.height;
  if (!(area > 0.0f)) return threshold <= 1.0f;
  const float overlap_w = std::min(b.x + b.width, region.x + region.width) - std::max(b.x, region.x);
  const float overlap_h = std::min(b.y + b.height, region.y + region.height) - std::max(b.y, region.y);
  return overlap_w * overlap_h / area >= threshold;
}

}  // namespace pdf_kolim
