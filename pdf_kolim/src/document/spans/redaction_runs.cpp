#include "document/spans/redaction_runs.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace pdf_kolim {

bool glyph_touches_region(const Rect& glyph, const RedactionRegion& region, float tolerance) {
  // A NaN makes every strict test false: the glyph would stay under the
  // painted box while the redaction reports success. Remove it instead.
  if (!std::isfinite(glyph.x) || !std::isfinite(glyph.y) || !std::isfinite(glyph.width) ||
      !std::isfinite(glyph.height))
    return true;
  if (!std::isfinite(region.x0) || !std::isfinite(region.y0) || !std::isfinite(region.x1) ||
      !std::isfinite(region.y1))
    return true;
  const float product = 0.02f * std::fabs(region.y1 - region.y0);
  const float grow = std::isnan(product) ? tolerance : std::max(tolerance, product);
  const float min_x = std::min(region.x0, region.x1) - grow;
  const float max_x = std::max(region.x0, region.x1) + grow;
  const float min_y = std::min(region.y0, region.y1) - grow;
  const float max_y = std::max(region.y0, region.y1) + grow;
  // Mirrored text has a negative width: test the glyph's real extent.
  const float gx0 = std::min(glyph.x, glyph.x + glyph.width);
  const float gx1 = std::max(glyph.x, glyph.x + glyph.width);
  const float gy0 = std::min(glyph.y, glyph.y + glyph.height);
  const float gy1 = std::max(glyph.y, glyph.y + glyph.height);
  return gx1 > min_x && gx0 < max_x && gy1 > min_y && gy0 < max_y;
}

RunSplit split_text_runs_around_regions(std::span<const LaidOutGlyph> glyphs,
                                        std::span<const RedactionRegion> regions, float tolerance) {
  if (!std::isfinite(tolerance) || tolerance < 0) tolerance = 0.5f;
  RunSplit out;
  std::unordered_set<std::uint64_t> seen;
  bool open = false;
  TextRun run;
  for (const LaidOutGlyph& glyph : glyphs) {
    const bool touched = std::any_of(regions.begin(), regions.end(), [&](const RedactionRegion& region) {
      return glyph_touches_region(glyph.bbox, region, tolerance);
    });
    if (touched) {
      if (open) out.runs.push_back(std::move(run));
      open = false;
      ++out.removed_count;
      if (seen.insert((static_cast<std::uint64_t>(glyph.font_hash) << 32) | glyph.code).second)
        out.removed_codes.emplace_back(glyph.font_hash, glyph.code);
      continue;
    }
    if (!open) {
      run = TextRun{glyph.text, glyph.matrix_abcd, glyph.matrix_ef};
      open = true;
    } else {
      run.text += glyph.text;
    }
  }
  if (open) out.runs.push_back(std::move(run));
  return out;
}

}  // namespace pdf_kolim
