/*
 * Passes the box of a span or a word to the shared inline rectangle test, so both follow identical
 * overlap rules.
 */
#include "document/spans/region_match.h"

namespace pdf_kolim {

bool bbox_matches_region(const TextSpan& span, const Rect& region, RegionMatch mode, float threshold) {
  return box_matches_region(span.bbox, region, mode, threshold);
}

bool word_in_region(const Word& word, const Rect& region, RegionMatch mode, float threshold) {
  return box_matches_region(word.bbox, region, mode, threshold);
}

}  // namespace pdf_kolim
