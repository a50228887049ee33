/*
 * Finds candidate table regions by joining painted strokes and boxes that lie close together.
 * Paths that pass the primitive test are sorted by painted x, grown on each side and swept
 * pairwise, and touching pairs are merged in a union-find forest indexed by path number. The
 * resulting groups are ordered by the page index of their leftmost member and then cut wherever
 * their vertical rules leave a tall enough gap. The painted boxes are computed once and shared by
 * all steps under the path's own index, so that vector must stay parallel to the input paths.
 */
#include "structure/path_regions.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "structure/rulings.h"

namespace pdf_kolim {
namespace {

// Applied to both boxes of a pair, so two strokes join when the space between them is under 6.
// Vertical rules at x = 10 and x = 15 grow to 7..13 and 12..18 and touch; at x = 16 the second
// starts at 13 and does not.
constexpr float kGrow = 3.0F;

// Thinness is judged on the path's own box and length on the painted one, because a stroke's line
// width thickens only the latter. A flat path painted 100 by 4 passes (100 >= 8); painted 6 by 4
// it fails (6 < 8), and its own height of 0 also rules it out as a box.
bool primitive(const Rect& own, const Rect& painted) {
  const float pw = std::fabs(painted.width), ph = std::fabs(painted.height);
  const float bw = std::fabs(own.width), bh = std::fabs(own.height);
  if (pw > 5.0F && bh < 2.0F && pw >= 2.0F * ph) return true;
  if (ph > 5.0F && ph >= 2.0F * pw && bw < 2.0F) return true;
  return bw > 5.0F && bw < 1000.0F && bh > 5.0F && bh < 1000.0F;
}

bool is_split_rule(const ExtractedPath& path, const Rect& painted) {
  return is_line_like(path) && std::fabs(path.bbox.width) < 2.0F &&
         std::fabs(painted.height) >= std::fabs(painted.width) && std::fabs(painted.height) > 5.0F;
}

Rect union_of(const Rect& a, const Rect& b) {
  const Rect p = normalized_rect(a), q = normalized_rect(b);
  const float left = std::min(p.x, q.x), bottom = std::min(p.y, q.y);
  const float right = std::max(p.x + p.width, q.x + q.width), top = std::max(p.y + p.height, q.y + q.height);
  return Rect{left, bottom, right - left, top - bottom};
}

// Halves the path while climbing, so later lookups get shorter: with 0 -> 1 -> 2 -> 3, a search
// from 0 relinks 0 to 2 and returns 3. This is why the parent vector is taken by mutable
// reference.
std::size_t find_root(std::vector<std::size_t>& parent, std::size_t i) {
  while (parent[i] != i) {
    parent[i] = parent[parent[i]];
    i = parent[i];
  }
  return i;
}

// The region cut at vertical gaps between the runs of its vertical rules.
void split_by_rule_runs(const PathRegion& region, std::span<const ExtractedPath> paths,
                        const std::vector<Rect>& painted, float gap, std::vector<PathRegion>& out) {
  std::vector<std::pair<float, float>> extents;
  for (std::uint64_t i : region.path_indices)
    if (is_split_rule(paths[i], painted[i])) {
      const Rect& p = painted[i];
      extents.emplace_back(std::min(p.y, p.y + p.height), std::max(p.y, p.y + p.height));
    }
  // A single rule can leave no gap between rules, so the region passes through whole.
  if (extents.size() < 2) {
    out.push_back(region);
    return;
  }
  std::stable_sort(extents.begin(), extents.end(),
                   [](const auto& a, const auto& b) { return less_nan_last(a.first, b.first); });
  std::vector<std::pair<float, float>> runs{extents[0]};
  for (std::size_t k = 1; k < extents.size(); ++k) {
    // Extents are sorted by lower end, so comparing with the last run is enough. With a gap of 20,
    // extents 0..100, 40..60 and 130..200 give the runs 0..100 and 130..200, since 130 > 120.
    // Taking the maximum upper end keeps the contained 40..60 from shortening its run.
    if (extents[k].first > runs.back().second + gap)
      runs.push_back(extents[k]);
    else
      runs.back().second = std::max(runs.back().second, extents[k].second);
  }
  if (runs.size() == 1) {
    out.push_back(region);
    return;
  }
  std::vector<PathRegion> stacked(runs.size());
  std::vector<bool> used(runs.size(), false);
  // Members of every kind, not just vertical rules, go to the run nearest their vertical centre. A
  // centre inside a run has distance 0, and the strict comparison gives ties to the lower run: 115
  // is 15 away from both 0..100 and 130..200 and joins the first.
  for (std::uint64_t i : region.path_indices) {
    const float centre = painted[i].y + 0.5F * painted[i].height;
    std::size_t best = 0;
    float best_d = std::numeric_limits<float>::infinity();
    for (std::size_t r = 0; r < runs.size(); ++r) {
      const auto [low, high] = runs[r];
      const float d = (low <= centre && centre <= high) ? 0.0F : std::min(std::fabs(centre - low), std::fabs(centre - high));
      if (d < best_d) best = r, best_d = d;
    }
    PathRegion& target = stacked[best];
    // The first member sets the box outright, because a union with the fresh region's box would
    // take in an area no member painted.
    target.bbox = used[best] ? union_of(target.bbox, painted[i]) : normalized_rect(painted[i]);
    used[best] = true;
    target.path_indices.push_back(i);
  }
  // Pieces come out in ascending y, and a run that received no member is dropped so that no
  // emitted region has an empty index list.
  for (std::size_t r = 0; r < runs.size(); ++r)
    if (used[r]) out.push_back(std::move(stacked[r]));
}

}  // namespace

// Grouping calls the underlying test directly with its stored painted boxes, so a change to the
// rule belongs there to keep both uses in agreement.
bool is_table_primitive(const ExtractedPath& path) { return primitive(path.bbox, path.rendered_bbox()); }

Rect normalized_rect(const Rect& r) {
  Rect out = r;
  // The origin must move while the width is still negative: x = 50, width = -20 becomes x = 30,
  // width = 20.
  if (out.width < 0) out.x += out.width, out.width = -out.width;
  if (out.height < 0) out.y += out.height, out.height = -out.height;
  return out;
}

std::vector<PathRegion> group_path_regions(std::span<const ExtractedPath> paths, float region_split_gap) {
  std::vector<Rect> painted;
  painted.reserve(paths.size());
  for (const ExtractedPath& p : paths) painted.push_back(p.rendered_bbox());
  std::vector<std::size_t> primitives;
  for (std::size_t i = 0; i < paths.size(); ++i)
    if (primitive(paths[i].bbox, painted[i])) primitives.push_back(i);
  std::stable_sort(primitives.begin(), primitives.end(),
                   [&](std::size_t a, std::size_t b) { return less_nan_last(painted[a].x, painted[b].x); });
  // In the sorted order, side by side for the pair sweep.
  std::vector<Rect> grown;
  grown.reserve(primitives.size());
  for (std::size_t i : primitives) {
    const Rect& p = painted[i];
    grown.push_back(normalized_rect(Rect{p.x - kGrow, p.y - kGrow, p.width + 2 * kGrow, p.height + 2 * kGrow}));
  }
  std::vector<std::size_t> parent(paths.size());
  std::iota(parent.begin(), parent.end(), 0);
  for (std::size_t a = 0; a < primitives.size(); ++a) {
    const Rect& ga = grown[a];
    const float a_right = ga.x + ga.width;
    const float a_top = ga.y + ga.height;
    for (std::size_t b = a + 1; b < primitives.size(); ++b) {
      const Rect& gb = grown[b];
      // Left edges ascend along the sweep, so once one box starts beyond the right edge of a, the
      // later ones do too. Dropping the sort would make this break lose pairs.
      if (gb.x > a_right) break;
      // The rules met on from a in x order mostly overlap it across: the
      // vertical overlap is what usually fails, so it is tested first.
      const bool touch = ga.y < gb.y + gb.height && gb.y < a_top && ga.x < gb.x + gb.width && gb.x < a_right;
      if (!touch) continue;
      const std::size_t ra = find_root(parent, primitives[a]);
      const std::size_t rb = find_root(parent, primitives[b]);
      if (ra != rb) parent[ra] = rb;
    }
  }
  // Groups in sorted order of their first member, then by that member's
  // page index.
  std::vector<PathRegion> groups;
  // Which member ends up as root depends on the order of merging, so groups are ordered by this
  // recorded member instead of by root.
  std::vector<std::size_t> first_member;
  // Maps a root's path index to its group's position; SIZE_MAX means the group has not been opened
  // yet.
  std::vector<std::size_t> slot(paths.size(), SIZE_MAX);
  for (std::size_t i : primitives) {
    const std::size_t root = find_root(parent, i);
    if (slot[root] == SIZE_MAX) {
      slot[root] = groups.size();
      groups.push_back(PathRegion{{}, normalized_rect(painted[i])});
      first_member.push_back(i);
    } else {
      groups[slot[root]].bbox = union_of(groups[slot[root]].bbox, painted[i]);
    }
    groups[slot[root]].path_indices.push_back(i);
  }
  std::vector<std::size_t> order(groups.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return first_member[a] < first_member[b]; });
  std::vector<PathRegion> out;
  for (std::size_t g : order) split_by_rule_runs(groups[g], paths, painted, region_split_gap, out);
  return out;
}

}  // namespace pdf_kolim
