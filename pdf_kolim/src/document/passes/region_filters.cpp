/*
 * Two std::erase_if passes, exclusions first, so a span that matches both an excluded rectangle
 * and the include region is dropped.
 */
#include "document/passes/region_filters.h"

#include <algorithm>

#include "document/spans/region_match.h"

namespace pdf_kolim {

std::vector<TextSpan> apply_region_filters(std::vector<TextSpan> spans, const ConversionOptions& options) {
  if (!options.exclude_regions.empty()) {
    std::erase_if(spans, [&](const TextSpan& s) {
      return std::any_of(options.exclude_regions.begin(), options.exclude_regions.end(), [&](const Rect& r) {
        return bbox_matches_region(s, r, options.exclude_match, options.exclude_tolerance);
      });
    });
  }
  // This pass uses the include region's own match mode and tolerance, not the exclude ones.
  if (const auto& keep = options.include_region) {
    std::erase_if(spans,
                  [&](const TextSpan& s) { return !bbox_matches_region(s, keep->rect, keep->match, keep->tolerance); });
  }
  return spans;
}

}  // namespace pdf_kolim
