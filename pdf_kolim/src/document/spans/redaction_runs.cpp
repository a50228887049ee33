#include "document/spans/redaction_runs.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace pdf_kolim {

namespace {

// A region grown and normalised once per call; `everything` when a corner
// is not finite.
struct GrownRegion {
  float min_x, max_x, min_y, max_y;
  bool everything;
};

GrownRegion grow_region(const RedactionRegion& region, float tolerance) {
  if (!std::isfinite(region.x0) || !std::isfinite(region.y0) || !std::isfinite(region.x1) ||
      !std::isfinite(region.y1))
    return {0, 0, 0, 0, true};
  const float product = 0.02f * std::fabs(region.y1 - region.y0);
  const float grow = std::isnan(product) ? tolerance : std::max(tolerance, product);
  return {std::min(region.x0, region.x1) - grow, std::max(region.x0, region.x1) + grow,
          std::min(region.y0, region.y1) - grow, std::max(region.y0, region.y1) + grow, false};
}

// A NaN makes every strict test false: the glyph would stay under the
// painted box while the redaction reports success. Such a glyph touches
// every region instead.
bool touches(const Rect& glyph, std::span<const GrownRegion> regions) {
  if (regions.empty()) return false;
  if (!std::isfinite(glyph.x) || !std::isfinite(glyph.y) || !std::isfinite(glyph.width) ||
      !std::isfinite(glyph.height))
    return true;
  // Mirrored text has a negative width: test the glyph's real extent.
  const float gx0 = std::min(glyph.x, glyph.x + glyph.width);
  const float gx1 = std::max(glyph.x, glyph.x + glyph.width);
  const float gy0 = std::min(glyph.y, glyph.y + glyph.height);
  const float gy1 = std::max(glyph.y, glyph.y + glyph.height);
  for (const GrownRegion& r : regions)
    if (r.everything || (gx1 > r.min_x && gx0 < r.max_x && gy1 > r.min_y && gy0 < r.max_y)) return true;
  return false;
}

float usable_tolerance(float tolerance) { return std::isfinite(tolerance) && tolerance >= 0 ? tolerance : 0.5f; }

}  // namespace

bool glyph_touches_region(const Rect& glyph, const RedactionRegion& region, float tolerance) {
  const GrownRegion grown = grow_region(region, usable_tolerance(tolerance));
  return touches(glyph, std::span<const GrownRegion>(&grown, 1));
}

RunSplit split_text_runs_around_regions(std::span<const LaidOutGlyph> glyphs,
                                        std::span<const RedactionRegion> regions, float tolerance) {
  tolerance = usable_tolerance(tolerance);
  std::vector<GrownRegion> grown;
  grown.reserve(regions.size());
  for (const RedactionRegion& region : regions) grown.push_back(grow_region(region, tolerance));
  RunSplit out;
  std::unordered_set<std::uint64_t> seen;
  bool open = false;
  TextRun run;
  // A run opens with room for some of the text still to come (bounded, so
  // that many short runs do not each hold the rest of the text).
  std::size_t remaining = 0;
  for (const LaidOutGlyph& glyph : glyphs) remaining += glyph.text.size();
  for (const LaidOutGlyph& glyph : glyphs) {
    remaining -= glyph.text.size();
    if (touches(glyph.bbox, grown)) {
      if (open) out.runs.push_back(std::move(run));
      open = false;
      ++out.removed_count;
      if (seen.insert((static_cast<std::uint64_t>(glyph.font_hash) << 32) | glyph.code).second)
        out.removed_codes.emplace_back(glyph.font_hash, glyph.code);
      continue;
    }
    if (!open) {
      run.text.clear();
      run.text.reserve(glyph.text.size() + std::min<std::size_t>(remaining, 256));
      run.text += glyph.text;
      run.matrix_abcd = glyph.matrix_abcd;
      run.matrix_ef = glyph.matrix_ef;
      open = true;
    } else {
      run.text += glyph.text;
    }
  }
  if (open) out.runs.push_back(std::move(run));
  return out;
}

}  // namespace pdf_kolim
