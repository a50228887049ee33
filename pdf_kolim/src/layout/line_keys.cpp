#include "layout/line_keys.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <map>
#include <numeric>
#include <optional>
#include <set>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include "platform/float_order.h"
#include "platform/saturate.h"
#include "platform/unicode_props.h"

namespace pdf_kolim {

namespace {

// Distance within which a span joins a line.
constexpr float kJoinDistance = 3.0f;
// Overlap a span may have with a line member before it is taken for a
// second text layer drawn over the line.
constexpr float kOverlapFloor = 2.0f;
constexpr float kOverlapShare = 0.25f;

float max_ignoring_nan(float a, float b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return std::max(a, b);
}

std::int32_t rotation_quadrant(float degrees) {
  if (!std::isfinite(degrees)) return 0;
  float m = std::fmod(std::round(degrees / 90.0f), 4.0f);
  if (m < 0.0f) m += 4.0f;
  return platform::saturating_cast<std::int32_t>(m);
}

// What the line assignment reads of one listed span.
struct Item {
  float y = 0;
  float top = 0;     // y + effective height
  float extent = 0;  // |top - y|
  float x = 0;
  float right = 0;   // x + effective width
  float width = 0;   // effective width
  std::int32_t quadrant = 0;
  std::int32_t bucket = 0;  // half-point size bucket
  bool checkable = false;   // non-blank text, finite x and right edge: takes part in the overlap test
  bool wide = false;        // checkable and more than 2 wide: the only members that can veto
};

Item describe(const TextSpan& s) {
  Item it;
  const Rect& b = s.bbox;
  const float height = b.height > 0.0f && std::isfinite(b.height) ? b.height : max_ignoring_nan(s.font_size, 1.0f);
  it.y = b.y;
  it.top = b.y + height;
  it.extent = std::fabs(it.top - b.y);
  it.width = b.width > 0.0f && std::isfinite(b.width) ? b.width : 0.0f;
  it.x = b.x;
  it.right = b.x + it.width;
  it.quadrant = rotation_quadrant(s.rotation_degrees);
  it.bucket = platform::saturating_cast<std::int32_t>(std::round(2.0f * s.font_size));
  it.checkable = std::isfinite(it.x) && std::isfinite(it.right) && !platform::unicode::trim_white_space(s.text).empty();
  it.wide = it.checkable && it.right - it.x > kOverlapFloor;
  return it;
}

bool overlap_vetoes(const Item& s, const Item& m) {
  const float overlap = std::min(s.right, m.right) - std::max(s.x, m.x);
  const float limit = std::max(kOverlapShare * std::max(std::min(s.width, m.width), 0.0f), kOverlapFloor);
  return overlap > 0.0f && overlap > limit;
}

// Lines of similar height are compared by top as well as by bottom; when
// one extent is more than twice the other only the bottoms count.
bool compares_tops(float extent_s, float extent_a) {
  return !(extent_s > 0.0f && extent_a > 0.0f && std::max(extent_s, extent_a) > 2.0f * std::min(extent_s, extent_a));
}

class LineAssigner {
 public:
  explicit LineAssigner(std::vector<Item> items) : items_(std::move(items)), anchor_of_(items_.size(), kNone) {
    for (const Item& it : items_)
      if (std::isfinite(it.extent)) max_extent_ = std::max(max_extent_, it.extent);
  }

  void place(std::size_t p) {
    const Item& s = items_[p];
    if (!std::isfinite(s.y)) return;
    if (const auto id = nearest_line(s)) {
      Line& line = lines_[*id];
      if (!vetoed(line, s)) {
        anchor_of_[p] = line.anchor;
        add_member(line, p);
        return;
      }
    }
    open_line(p);
  }

  bool anchored(std::size_t p) const { return anchor_of_[p] != kNone; }
  float key(std::size_t p) const { return anchored(p) ? items_[anchor_of_[p]].y : items_[p].y; }

 private:
  static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

  struct Line {
    std::size_t anchor = 0;
    // Wide members by left edge, each reaching further right than every
    // member before it: the last one at or left of a span overlaps it most.
    std::map<float, std::size_t> reach;
    // Every wide member by left edge.
    std::set<std::pair<float, std::size_t>> starts;
  };

  // The line the span would join before the overlap test: among the lines
  // of its quadrant whose anchor lies within e + 3 + max_extent of it, the
  // nearest (the oldest on a tie) when that is within 3. Only lines within
  // 3 by bottom or by top can qualify, so only those are looked at.
  std::optional<std::size_t> nearest_line(const Item& s) const {
    const float reach = s.extent + kJoinDistance + max_extent_;
    const float lo = s.y - reach;
    const float hi = s.y + reach;
    auto in_window = [&](float y) { return lo <= y && y <= hi; };
    bool found = false;
    float best = 0;
    std::size_t best_id = kNone;
    auto worth_looking = [&](float d) { return d <= kJoinDistance && (!found || d <= best); };
    auto consider = [&](float d, std::size_t id) {
      if (!(d <= kJoinDistance)) return;
      if (!found || d < best || (d == best && id < best_id)) {
        found = true;
        best = d;
        best_id = id;
      }
    };

    // Distance by bottom: every line of one anchor y shares it, the oldest wins.
    const auto& ys = by_y_[s.quadrant];
    const auto up = ys.lower_bound(s.y);
    for (auto it = up; it != ys.end(); ++it) {
      const float d = std::fabs(s.y - it->first);
      if (!worth_looking(d)) break;
      if (in_window(it->first)) consider(d, it->second);
    }
    for (auto it = up; it != ys.begin();) {
      --it;
      const float d = std::fabs(s.y - it->first);
      if (!worth_looking(d)) break;
      if (in_window(it->first)) consider(d, it->second);
    }

    // Distance by top, for lines of similar height.
    if (std::isfinite(s.top)) {
      const auto& tops = by_top_[s.quadrant];
      auto check = [&](const std::pair<const std::pair<float, float>, std::size_t>& entry) {
        const float d = std::fabs(s.top - entry.first.first);
        if (!worth_looking(d)) return false;
        const Item& a = items_[lines_[entry.second].anchor];
        if (in_window(a.y) && compares_tops(s.extent, a.extent)) consider(d, entry.second);
        return true;
      };
      const auto mid = tops.lower_bound({s.top, -std::numeric_limits<float>::infinity()});
      for (auto it = mid; it != tops.end() && check(*it); ++it) {
      }
      for (auto it = mid; it != tops.begin();) {
        --it;
        if (!check(*it)) break;
      }
    }
    if (!found) return std::nullopt;
    return best_id;
  }

  // True when the span overlaps a member of the line by more than 2 and by
  // more than a quarter of the narrower of the two.
  bool vetoed(const Line& line, const Item& s) const {
    if (!s.checkable) return false;
    // Members that start at or left of the span: if any of them vetoes, so
    // does the one reaching furthest right (two members that both reach
    // that far into the span would have vetoed each other).
    const auto at_or_left = line.reach.upper_bound(s.x);
    if (at_or_left != line.reach.begin() && overlap_vetoes(s, items_[std::prev(at_or_left)->second])) return true;
    // Members that start inside the span, while the overlap can exceed 2.
    for (auto it = line.starts.upper_bound({s.x, kNone}); it != line.starts.end(); ++it) {
      if (!(s.right - it->first > kOverlapFloor)) break;
      if (overlap_vetoes(s, items_[it->second])) return true;
    }
    return false;
  }

  void add_member(Line& line, std::size_t p) {
    const Item& m = items_[p];
    if (!m.wide) return;  // overlaps of at most 2 never veto
    line.starts.emplace(m.x, p);
    auto next = line.reach.upper_bound(m.x);
    if (next != line.reach.begin()) {
      const auto prev = std::prev(next);
      if (items_[prev->second].right >= m.right) return;  // an earlier-starting member reaches as far
      if (prev->first == m.x) line.reach.erase(prev);
    }
    const auto placed = line.reach.emplace_hint(next, m.x, p);
    for (auto it = std::next(placed); it != line.reach.end() && items_[it->second].right <= m.right;)
      it = line.reach.erase(it);
  }

  void open_line(std::size_t p) {
    const Item& s = items_[p];
    const std::size_t id = lines_.size();
    lines_.push_back(Line{p, {}, {}});
    anchor_of_[p] = p;
    add_member(lines_.back(), p);
    // A later line with the same anchor y (or the same bottom and top) is
    // never nearer than this one and loses every tie to it.
    by_y_[s.quadrant].emplace(s.y, id);
    if (std::isfinite(s.top)) by_top_[s.quadrant].emplace(std::pair{s.top, s.y}, id);
  }

  std::vector<Item> items_;
  std::vector<std::size_t> anchor_of_;  // list position of the line's anchor
  std::vector<Line> lines_;
  std::array<std::map<float, std::size_t>, 4> by_y_;
  std::array<std::map<std::pair<float, float>, std::size_t>, 4> by_top_;
  float max_extent_ = 0;
};

// The size bucket most listed spans of a positive finite size share; the
// smallest among equal counts.
std::optional<std::int32_t> dominant_bucket(std::span<const TextSpan> spans, std::span<const std::size_t> indices) {
  std::unordered_map<std::int32_t, std::size_t> counts;
  for (const std::size_t i : indices) {
    const float size = spans[i].font_size;
    if (size > 0.0f && std::isfinite(size))
      ++counts[platform::saturating_cast<std::int32_t>(std::round(2.0f * size))];
  }
  std::optional<std::int32_t> best;
  std::size_t best_count = 0;
  for (const auto& [bucket, count] : counts) {
    if (count > best_count || (count == best_count && bucket < *best)) {
      best = bucket;
      best_count = count;
    }
  }
  return best;
}

}  // namespace

std::vector<float> order_spans_by_rotation(std::span<const TextSpan> spans, std::span<const std::size_t> indices) {
  const std::size_t n = indices.size();
  std::vector<Item> items;
  items.reserve(n);
  for (const std::size_t i : indices) {
    if (i >= spans.size()) throw std::logic_error("order_spans_by_rotation: span index outside the span array");
    items.push_back(describe(spans[i]));
  }
  std::vector<float> keys;
  keys.reserve(n);
  if (n == 0) return keys;

  const auto dominant = dominant_bucket(spans, indices);
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return platform::compare_f32_nan_greatest(items[b].y, items[a].y) < 0;
  });
  std::vector<bool> body(n);
  for (std::size_t p = 0; p < n; ++p) body[p] = dominant && items[p].bucket == *dominant;

  LineAssigner lines(std::move(items));
  // Body-size spans first, so that body lines are anchored by body spans.
  for (const bool body_pass : {true, false})
    for (const std::size_t p : order)
      if (body[p] == body_pass && !lines.anchored(p)) lines.place(p);

  for (std::size_t p = 0; p < n; ++p) keys.push_back(lines.key(p));
  return keys;
}

}  // namespace pdf_kolim
