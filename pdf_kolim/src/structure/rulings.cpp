/*
 * Turns painted paths into horizontal and vertical rulings and cleans them for table detection.
 * `collect_rulings` sorts paths into thin lines, bars and larger rectangles;
 * `normalize_horizontal_rulings` then snaps, joins and filters one orientation at a time. The
 * helpers that return pointers point into the caller's rulings, which must stay in place while the
 * result is used.
 */
#include "structure/rulings.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "platform/float_order.h"
#include "platform/saturate.h"

namespace pdf_kolim {
namespace {

using Kind = PathSegment::Kind;

constexpr float kThin = 2.0F;
constexpr float kSnap = 3.0F;
constexpr float kShortest = 5.0F;
constexpr float kDashLineExtent = 50.0F;
constexpr std::size_t kDashLineMembers = 3;

bool within(float a, float b, float tolerance) { return std::fabs(a - b) <= tolerance; }

}  // namespace

// A plain `<` is no valid sort order once NaN occurs, so the sorts here go through a total order.
bool less_nan_last(float a, float b) { return platform::compare_f32_nan_greatest(a, b) < 0; }

bool is_straight_segment(const ExtractedPath& path) {
  const auto& ops = path.operations;
  if (ops.size() < 2 || ops.size() > 3 || ops[0].kind != Kind::MoveTo || ops[1].kind != Kind::LineTo) return false;
  return ops.size() == 2 || ops[2].kind == Kind::ClosePath;
}

bool is_line_like(const ExtractedPath& path) { return is_straight_segment(path) || path.is_rectangle(); }

bool is_horizontal_rule(const ExtractedPath& path, float limit) {
  if (!is_line_like(path)) return false;
  const Rect painted = path.rendered_bbox();
  return std::fabs(path.bbox.height) < limit && std::fabs(painted.width) >= std::fabs(painted.height);
}

bool is_vertical_rule(const ExtractedPath& path, float limit) {
  if (!is_line_like(path)) return false;
  const Rect painted = path.rendered_bbox();
  return std::fabs(path.bbox.width) < limit && std::fabs(painted.height) >= std::fabs(painted.width);
}

PageRulings collect_rulings(std::span<const ExtractedPath> paths) {
  PageRulings out;
  for (const ExtractedPath& path : paths) {
    const bool rectangle = path.is_rectangle();
    const bool line_like = rectangle || is_straight_segment(path);
    const Rect& b = path.bbox;
    if (line_like) {
      const Rect p = path.rendered_bbox();
      // Tested before the vertical case, so a small dot painted as wide as it is tall becomes a
      // horizontal ruling. A bar 200 wide and 1 tall with its painted bottom at 100 lies at 100.5.
      if (std::fabs(b.height) < kThin && std::fabs(p.width) >= std::fabs(p.height)) {
        out.horizontal.push_back({p.y + p.height * 0.5F, p.x, p.x + p.width});
        continue;
      }
      if (std::fabs(b.width) < kThin && std::fabs(p.height) >= std::fabs(p.width)) {
        out.vertical.push_back({p.x + p.width * 0.5F, p.y, p.y + p.height});
        continue;
      }
    }
    if (rectangle) {
      // A box at (100, 200), 50 wide and 20 tall, gives horizontals at 200 and 220 from 100 to 150
      // and verticals at 100 and 150 from 200 to 220.
      out.horizontal.push_back({b.y, b.x, b.x + b.width});
      out.horizontal.push_back({b.y + b.height, b.x, b.x + b.width});
      out.vertical.push_back({b.x, b.y, b.y + b.height});
      out.vertical.push_back({b.x + b.width, b.y, b.y + b.height});
    }
  }
  return out;
}

void normalize_horizontal_rulings(std::vector<Ruling>& rulings) {
  if (rulings.empty()) return;
  std::stable_sort(rulings.begin(), rulings.end(),
                   [](const Ruling& a, const Ruling& b) { return less_nan_last(a.position, b.position); });
  float anchor = rulings[0].position;
  for (std::size_t i = 1; i < rulings.size(); ++i) {
    if (within(rulings[i].position, anchor, kSnap))
      rulings[i].position = anchor;
    else
      anchor = rulings[i].position;
  }
  std::stable_sort(rulings.begin(), rulings.end(), [](const Ruling& a, const Ruling& b) {
    const auto by_position = platform::compare_f32_nan_greatest(a.position, b.position);
    if (by_position != 0) return by_position < 0;
    return less_nan_last(a.start, b.start);
  });
  std::vector<Ruling> joined;
  joined.reserve(rulings.size());
  for (const Ruling& r : rulings) {
    if (!joined.empty() && within(joined.back().position, r.position, kSnap) && r.start <= joined.back().end + kSnap) {
      // `max` keeps the longer end when a ruling lies inside the one before it.
      joined.back().end = std::max(joined.back().end, r.end);
      continue;
    }
    joined.push_back(r);
  }
  std::vector<Ruling> kept;
  std::map<std::int32_t, std::vector<Ruling>> dashes;
  for (const Ruling& r : joined) {
    if (r.end - r.start >= kShortest) {
      kept.push_back(r);
      continue;
    }
    // Grouped by position in tenths of a point, so 100.04 falls under 1000. Saturation matters
    // because casting an out-of-range float to an integer is undefined.
    dashes[platform::saturating_cast<std::int32_t>(std::round(r.position * 10.0F))].push_back(r);
  }
  for (const auto& [key, group] : dashes) {
    if (group.size() < kDashLineMembers) continue;
    float start = group[0].start;
    float end = group[0].end;
    for (const Ruling& r : group) {
      start = std::fmin(start, r.start);
      end = std::fmax(end, r.end);
    }
    // Eight dashes 3 long with gaps of 4 run from 0 to 52 and become one ruling. It is added after
    // the long rulings, so the result need not be sorted by position.
    if (end - start >= kDashLineExtent) kept.push_back({group[0].position, start, end});
  }
  rulings = std::move(kept);
}

std::vector<float> merge_close_values(std::vector<float> values) {
  std::stable_sort(values.begin(), values.end(), less_nan_last);
  std::vector<float> kept;
  // 10, 12, 14 leaves 10 and 14, as values are measured against the last one kept. The comparison
  // is false for NaN, so NaN stays only when it comes first, in a list without numbers.
  for (float v : values)
    if (kept.empty() || std::fabs(v - kept.back()) > kSnap) kept.push_back(v);
  return kept;
}

std::vector<const Ruling*> vertical_rulings_in_band(std::span<const Ruling> rulings, float left, float right) {
  std::vector<const Ruling*> out;
  for (const Ruling& r : rulings)
    if (left - kSnap <= r.position && r.position <= right + kSnap) out.push_back(&r);
  return out;
}

std::vector<const Ruling*> long_rulings(std::span<const Ruling> rulings) {
  std::vector<const Ruling*> out;
  for (const Ruling& r : rulings)
    if (r.end - r.start >= 100.0F) out.push_back(&r);
  return out;
}

}  // namespace pdf_kolim
