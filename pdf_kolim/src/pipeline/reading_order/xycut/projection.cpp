#include "pipeline/reading_order/xycut/projection.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/log.h"
#include "platform/saturate.h"

namespace pdf_kolim::xycut {

std::uint64_t cells_up(float value) { return platform::saturating_cast<std::uint64_t>(std::ceil(value)); }

std::optional<std::vector<float>> ProfileBuilder::build(XYCutPage& page) const {
  if (!page.charge(size_ + cells_)) return std::nullopt;
  std::vector<float> profile(size_, 0.0f);
  for (const Range& r : ranges_) {
    float* cell = profile.data();
    for (std::uint64_t k = r.lo; k < r.hi; ++k) cell[k] += r.weight;
  }
  return profile;
}

std::optional<ProjectionGap> find_widest_gap(std::span<const float> profile, float valley_ratio, float min_gap) {
  if (profile.empty()) return std::nullopt;
  float peak = 0;
  for (const float v : profile)
    if (v > peak) peak = v;
  if (peak == 0.0f) return std::nullopt;
  std::size_t first = 0;
  while (!(profile[first] > 0.0f)) ++first;
  std::size_t last = profile.size() - 1;
  while (!(profile[last] > 0.0f)) --last;
  const float threshold = valley_ratio * peak;
  const std::uint64_t merge = cells_up(min_gap * 0.5f);

  std::vector<ProjectionGap> merged;
  const auto keep = [&](std::size_t start, std::size_t end) {
    // Runs touching the outer margins of the text are not gutters.
    if (!(start > first && end <= last + 1)) return;
    // Runs come in order, each starting at or after the previous end.
    if (!merged.empty() && start - merged.back().end <= merge) {
      merged.back().end = std::max<std::uint64_t>(merged.back().end, end);
    } else {
      merged.push_back({start, end, 0});
    }
  };
  std::size_t run = profile.size();  // start of the open run, size when none
  for (std::size_t k = 0; k < profile.size(); ++k) {
    if (profile[k] < threshold) {
      if (run == profile.size()) run = k;
    } else if (run != profile.size()) {
      keep(run, k);
      run = profile.size();
    }
  }
  if (run != profile.size()) keep(run, profile.size());

  std::optional<ProjectionGap> best;
  for (ProjectionGap& gap : merged) {
    gap.width = static_cast<float>(gap.end) - static_cast<float>(gap.start);
    if (!best || gap.width >= best->width) best = gap;
  }
  return best;
}

RegionCut split_by_y(const XYCutPage& page, std::span<const std::size_t> region, float split) {
  RegionCut cut;
  for (const std::size_t i : region) (page.span(i).bbox.y >= split ? cut.first : cut.second).push_back(i);
  return cut;
}

std::optional<RegionCut> xycut_vertical_cut(XYCutPage& page, std::span<const std::size_t> region, float valley_ratio,
                                            float min_gap) {
  const std::size_t n = region.size();
  if (n == 0) return std::nullopt;
  float y_min = std::numeric_limits<float>::infinity();
  float y_max = -std::numeric_limits<float>::infinity();
  for (const std::size_t i : region) {
    const Rect& b = page.span(i).bbox;
    y_min = min_of(y_min, b.y);
    y_max = max_of(y_max, b.y + b.height);
  }
  const std::uint64_t size = cells_up(y_max - y_min);
  if (size > limits::MAX_PROJECTION_SIZE) {
    LOG_WARN(kLogTarget,
             "XY-cut: vertical projection height {} exceeds MAX_PROJECTION_SIZE {}, skipping region (degenerate CTM?)",
             size, limits::MAX_PROJECTION_SIZE);
    return std::nullopt;
  }
  ProfileBuilder builder(size);
  for (const std::size_t i : region) {
    const Rect& b = page.span(i).bbox;
    const std::uint64_t lo = cells_up(max_of(b.y - y_min, 0.0f));
    const std::uint64_t hi = std::min(size, cells_up(b.y + b.height - y_min));
    // A cell holds the total width of text crossing that unit of height.
    builder.add(lo, hi, (b.x + b.width) - b.x);
  }
  const auto profile = builder.build(page);
  if (!profile) return std::nullopt;
  const auto gap = find_widest_gap(*profile, valley_ratio, min_gap);
  if (!gap || min_gap > gap->width) return std::nullopt;
  const float split = (static_cast<float>(gap->start) + static_cast<float>(gap->end)) * 0.5f + y_min;
  RegionCut cut = split_by_y(page, region, split);
  const std::size_t least = n / 10;
  if (cut.first.empty() || cut.second.empty() || cut.first.size() < least || cut.second.size() < least)
    return std::nullopt;
  return cut;
}

}  // namespace pdf_kolim::xycut
