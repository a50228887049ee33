#include "extractors/text/gap_box_index.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pdf_kolim {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

}  // namespace

GapBoxIndex::GapBoxIndex(std::vector<Rect> boxes) : boxes_(std::move(boxes)) {}

void GapBoxIndex::build() const {
  built_ = true;
  // Queries only ask whether a box exists, so the order of boxes with equal
  // x does not matter and an unstable sort serves.
  const auto numbered = std::partition(boxes_.begin(), boxes_.end(), [](const Rect& r) { return !std::isnan(r.x); });
  std::sort(boxes_.begin(), numbered, [](const Rect& a, const Rect& b) { return a.x < b.x; });
  if (boxes_.empty()) return;
  // A complete tree over a power-of-two count of leaves, built bottom-up;
  // leaves past the last box hold bounds no query meets.
  leaves_ = 1;
  while (leaves_ < boxes_.size()) leaves_ *= 2;
  tree_.assign(2 * leaves_, Node{-kInf, kInf, -kInf});
  for (std::size_t i = 0; i < boxes_.size(); ++i) {
    // A NaN bound is stored as an infinity that never matches, so inner
    // bounds are plain maxima and minima of numbers.
    const Rect& r = boxes_[i];
    const float right = r.x + r.width, top = r.y + r.height;
    tree_[leaves_ + i] = {std::isnan(right) ? -kInf : right, std::isnan(r.y) ? kInf : r.y, std::isnan(top) ? -kInf : top};
  }
  for (std::size_t node = leaves_ - 1; node >= 1; --node) {
    const Node& a = tree_[2 * node];
    const Node& b = tree_[2 * node + 1];
    tree_[node] = {std::max(a.max_right, b.max_right), std::min(a.min_bottom, b.min_bottom),
                   std::max(a.max_top, b.max_top)};
  }
}

bool GapBoxIndex::search(std::size_t node, std::size_t lo, std::size_t hi, std::size_t limit, float x_lo, float x_hi,
                         float y_lo, float y_hi, const std::function<bool(const Rect&)>& accept) const {
  if (lo >= limit) return false;
  const Node& n = tree_[node];
  if (!(n.max_right > x_lo) || !(n.min_bottom < y_hi) || !(n.max_top > y_lo)) return false;
  if (hi - lo == 1) {
    const Rect& r = boxes_[lo];
    const bool hit = r.x < x_hi && r.x + r.width > x_lo && r.y < y_hi && r.y + r.height > y_lo;
    return hit && (!accept || accept(r));
  }
  const std::size_t mid = lo + (hi - lo) / 2;
  return search(2 * node, lo, mid, limit, x_lo, x_hi, y_lo, y_hi, accept) ||
         search(2 * node + 1, mid, hi, limit, x_lo, x_hi, y_lo, y_hi, accept);
}

bool GapBoxIndex::any(float x_lo, float x_hi, float y_lo, float y_hi,
                      const std::function<bool(const Rect&)>& accept) const {
  if (boxes_.empty() || !(x_lo == x_lo) || !(x_hi == x_hi) || !(y_lo == y_lo) || !(y_hi == y_hi)) return false;
  if (!built_) build();
  // Boxes are sorted by x: only a prefix can start left of x_hi.
  const auto end = std::partition_point(boxes_.begin(), boxes_.end(), [&](const Rect& r) { return r.x < x_hi; });
  const std::size_t limit = static_cast<std::size_t>(end - boxes_.begin());
  return search(1, 0, leaves_, limit, x_lo, x_hi, y_lo, y_hi, accept);
}

}  // namespace pdf_kolim
