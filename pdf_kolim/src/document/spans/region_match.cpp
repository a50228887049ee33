#include "document/spans/region_match.h"

#include <algorithm>

namespace pdf_kolim {

namespace {

bool intersects(const Rect& b, const Rect& r) {
  return b.x < r.x + r.width && r.x < b.x + b.width && b.y < r.y + r.height && r.y < b.y + b.height;
}

}  // namespace

bool bbox_matches_region(const TextSpan& span, const Rect& region, RegionMatch mode, float threshold) {
  return box_matches_region(span.bbox, region, mode, threshold);
}

bool word_in_region(const Word& word, const Rect& region, RegionMatch mode, float threshold) {
  return box_matches_region(word.bbox, region, mode, threshold);
}

bool box_matches_region(const Rect& b, const Rect& region, RegionMatch mode, float threshold) {
  switch (mode) {
    case RegionMatch::Intersects:
      return intersects(b, region);
    case RegionMatch::Contained:
      return b.x >= region.x && region.x + region.width >= b.x + b.width && b.y >= region.y &&
             region.y + region.height >= b.y + b.height;
    default:
      break;
  }
  if (!intersects(b, region)) return threshold <= 0.0f;
  const float area = b.width * b.height;
  if (!(area > 0.0f)) return threshold <= 1.0f;
  const float overlap_w = std::min(b.x + b.width, region.x + region.width) - std::max(b.x, region.x);
  const float overlap_h = std::min(b.y + b.height, region.y + region.height) - std::max(b.y, region.y);
  return overlap_w * overlap_h / area >= threshold;
}

}  // namespace pdf_kolim
