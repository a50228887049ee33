#include "pipeline/reading_order/xycut/projection.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/log.h"
#include "platform/saturate.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pdf_kolim::xycut {

namespace {

// cell[k] += weight for k in [lo, hi): each cell takes one addition per
// range in range order, four cells at a time or one, the same sums.
void add_to_cells(float* cell, std::uint64_t lo, std::uint64_t hi, float weight) {
  std::uint64_t k = lo;
#if defined(__SSE2__)
  const __m128 w = _mm_set1_ps(weight);
  for (; k + 4 <= hi; k += 4) _mm_storeu_ps(cell + k, _mm_add_ps(_mm_loadu_ps(cell + k), w));
#endif
  for (; k < hi; ++k) cell[k] += weight;
}

// The greatest cell and 0, NaN ignored. Which lane meets a value first
// does not matter: only +0 and -0 tie with different bits, and neither
// replaces the +0 every lane starts from.
float profile_peak(std::span<const float> profile) {
  float peak = 0;
  std::size_t k = 0;
#if defined(__SSE2__)
  __m128 lanes = _mm_setzero_ps();
  // maxps(v, m) is v > m ? v : m, the scalar test below.
  for (; k + 4 <= profile.size(); k += 4) lanes = _mm_max_ps(_mm_loadu_ps(profile.data() + k), lanes);
  alignas(16) float lane[4];
  _mm_store_ps(lane, lanes);
  for (const float v : lane)
    if (v > peak) peak = v;
#endif
  for (; k < profile.size(); ++k)
    if (profile[k] > peak) peak = profile[k];
  return peak;
}

// The first k at or after `from` whose "below threshold" test differs from
// `below`, or the size.
std::size_t next_change(std::span<const float> profile, std::size_t from, float threshold, bool below) {
  std::size_t k = from;
#if defined(__SSE2__)
  const __m128 t = _mm_set1_ps(threshold);
  const int same = below ? 0xF : 0;
  for (; k + 4 <= profile.size(); k += 4)
    if (_mm_movemask_ps(_mm_cmplt_ps(_mm_loadu_ps(profile.data() + k), t)) != same) break;
#endif
  while (k < profile.size() && (profile[k] < threshold) == below) ++k;
  return k;
}

}  // namespace

std::optional<std::vector<float>> ProfileBuilder::build(XYCutPage& page) const {
  if (!page.charge(size_ + cells_)) return std::nullopt;
  std::vector<float> profile(size_, 0.0f);
  for (const Range& r : ranges_) add_to_cells(profile.data(), r.lo, r.hi, r.weight);
  return profile;
}

std::optional<ProjectionGap> find_widest_gap(std::span<const float> profile, float valley_ratio, float min_gap) {
  if (profile.empty()) return std::nullopt;
  const float peak = profile_peak(profile);
  if (peak == 0.0f) return std::nullopt;
  std::size_t first = 0;
  while (!(profile[first] > 0.0f)) ++first;
  std::size_t last = profile.size() - 1;
  while (!(profile[last] > 0.0f)) --last;
  const float threshold = valley_ratio * peak;
  const std::uint64_t merge = cells_up(min_gap * 0.5f);

  // Runs merged with the one before while close to it; each finished one
  // competes for the widest, the later of equal widths winning.
  std::optional<ProjectionGap> best;
  std::optional<ProjectionGap> open;
  const auto finish = [&]() {
    open->width = static_cast<float>(open->end) - static_cast<float>(open->start);
    if (!best || open->width >= best->width) best = open;
  };
  const auto keep = [&](std::size_t start, std::size_t end) {
    // Runs touching the outer margins of the text are not gutters.
    if (!(start > first && end <= last + 1)) return;
    // Runs come in order, each starting at or after the previous end.
    if (open && start - open->end <= merge) {
      open->end = std::max<std::uint64_t>(open->end, end);
    } else {
      if (open) finish();
      open = ProjectionGap{start, end, 0};
    }
  };
  // Runs of cells below the threshold, from one change of the test to the next.
  for (std::size_t k = next_change(profile, 0, threshold, false); k < profile.size();) {
    const std::size_t end = next_change(profile, k, threshold, true);
    keep(k, end);
    if (end == profile.size()) break;
    k = next_change(profile, end, threshold, false);
  }
  if (open) finish();
  return best;
}

RegionCut split_by_y(const XYCutPage& page, std::span<const std::size_t> region, float split) {
  RegionCut cut;
  cut.first.reserve(region.size());
  cut.second.reserve(region.size());
  for (const std::size_t i : region) (page.box(i).y >= split ? cut.first : cut.second).push_back(i);
  return cut;
}

std::optional<RegionCut> xycut_vertical_cut(XYCutPage& page, std::span<const std::size_t> region, float valley_ratio,
                                            float min_gap) {
  const std::size_t n = region.size();
  if (n == 0) return std::nullopt;
  float y_min = std::numeric_limits<float>::infinity();
  float y_max = -std::numeric_limits<float>::infinity();
  for (const std::size_t i : region) {
    const Rect& b = page.box(i);
    y_min = min_of(y_min, b.y);
    y_max = max_of(y_max, page.top(i));
  }
  const std::uint64_t size = cells_up(y_max - y_min);
  if (size > limits::MAX_PROJECTION_SIZE) {
    LOG_WARN(kLogTarget,
             "XY-cut: vertical projection height {} exceeds MAX_PROJECTION_SIZE {}, skipping region (degenerate CTM?)",
             size, limits::MAX_PROJECTION_SIZE);
    return std::nullopt;
  }
  ProfileBuilder builder(size, n);
  for (const std::size_t i : region) {
    const Rect& b = page.box(i);
    const std::uint64_t lo = cells_up(max_of(b.y - y_min, 0.0f));
    const std::uint64_t hi = std::min(size, cells_up(page.top(i) - y_min));
    // A cell holds the total width of text crossing that unit of height.
    builder.add(lo, hi, page.width(i));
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
