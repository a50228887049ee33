#include "pipeline/reading_order/article_thread.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <utility>

#include "platform/float_order.h"

namespace pdf_kolim {

namespace {

struct Point {
  float x;
  float y;
};

struct Box {
  float x0;
  float y0;
  float x1;
  float y1;
  bool holds(const Point& p) const { return x0 <= p.x && p.x <= x1 && y0 <= p.y && p.y <= y1; }
};

// A k-d tree over the span centres in which a bead claims every centre in
// its rectangle that no earlier bead claimed; claimed centres leave the
// tree's counts so that emptied subtrees are never visited again.
class CentreTree {
 public:
  CentreTree(std::vector<Point> points, std::vector<std::size_t> ids) : points_(std::move(points)), ids_(std::move(ids)) {
    order_.resize(ids_.size());
    std::iota(order_.begin(), order_.end(), std::size_t{0});
    alive_.assign(ids_.size(), true);
    if (!order_.empty()) build(0, order_.size(), 0);
  }

  template <typename Claim>
  void claim(const Box& box, Claim on_claim) {
    if (!nodes_.empty()) visit(0, box, on_claim);
  }

 private:
  static constexpr std::size_t kLeafSize = 8;
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  struct Node {
    std::size_t lo, hi;  // range of order_
    Box bounds;
    std::size_t alive;
    std::size_t left = kNone, right = kNone;
  };

  std::size_t build(std::size_t lo, std::size_t hi, int depth) {
    Box b{points_[order_[lo]].x, points_[order_[lo]].y, points_[order_[lo]].x, points_[order_[lo]].y};
    for (std::size_t k = lo; k < hi; ++k) {
      const Point& p = points_[order_[k]];
      b = {std::min(b.x0, p.x), std::min(b.y0, p.y), std::max(b.x1, p.x), std::max(b.y1, p.y)};
    }
    const std::size_t id = nodes_.size();
    nodes_.push_back({lo, hi, b, hi - lo});
    if (hi - lo > kLeafSize) {
      const std::size_t mid = lo + (hi - lo) / 2;
      const bool by_x = depth % 2 == 0;
      std::nth_element(order_.begin() + static_cast<std::ptrdiff_t>(lo), order_.begin() + static_cast<std::ptrdiff_t>(mid),
                       order_.begin() + static_cast<std::ptrdiff_t>(hi), [&](std::size_t a, std::size_t c) {
                         return by_x ? points_[a].x < points_[c].x : points_[a].y < points_[c].y;
                       });
      const std::size_t left = build(lo, mid, depth + 1);
      const std::size_t right = build(mid, hi, depth + 1);
      nodes_[id].left = left;
      nodes_[id].right = right;
    }
    return id;
  }

  template <typename Claim>
  std::size_t visit(std::size_t id, const Box& box, Claim& on_claim) {
    Node& node = nodes_[id];
    const Box& b = node.bounds;
    if (node.alive == 0 || b.x1 < box.x0 || b.x0 > box.x1 || b.y1 < box.y0 || b.y0 > box.y1) return 0;
    std::size_t claimed = 0;
    const bool inside = box.x0 <= b.x0 && b.x1 <= box.x1 && box.y0 <= b.y0 && b.y1 <= box.y1;
    if (inside || node.left == kNone) {
      for (std::size_t k = node.lo; k < node.hi; ++k) {
        const std::size_t p = order_[k];
        if (alive_[p] && box.holds(points_[p])) {
          alive_[p] = false;
          on_claim(ids_[p]);
          ++claimed;
        }
      }
    } else {
      claimed = visit(node.left, box, on_claim);
      claimed += visit(node.right, box, on_claim);
    }
    nodes_[id].alive -= claimed;
    return claimed;
  }

  std::vector<Point> points_;
  std::vector<std::size_t> ids_;
  std::vector<std::size_t> order_;
  std::vector<bool> alive_;
  std::vector<Node> nodes_;
};

}  // namespace

std::vector<std::size_t> assign_spans_to_beads(std::span<const TextSpan> spans, std::span<const Rect> beads) {
  std::vector<std::size_t> bead_of(spans.size(), kNoBead);
  std::vector<Point> points;
  std::vector<std::size_t> ids;
  for (std::size_t i = 0; i < spans.size(); ++i) {
    const Rect& b = spans[i].bbox;
    const Point c{b.x + 0.5f * b.width, b.y + 0.5f * b.height};
    if (std::isnan(c.x) || std::isnan(c.y)) continue;  // in no bead
    points.push_back(c);
    ids.push_back(i);
  }
  if (points.empty()) return bead_of;
  CentreTree tree(std::move(points), std::move(ids));
  for (std::size_t k = 0; k < beads.size(); ++k) {
    const Rect& r = beads[k];
    const Box box{r.x, r.y, r.x + r.width, r.y + r.height};
    // A bead with a NaN edge or turned inside out holds nothing.
    if (!(box.x0 <= box.x1) || !(box.y0 <= box.y1)) continue;
    tree.claim(box, [&](std::size_t i) { bead_of[i] = k; });
  }
  return bead_of;
}

std::vector<OrderedSpan> order_by_article_threads(const XYCutParameters& params, std::vector<TextSpan> spans,
                                                  const ReadingOrderContext& context) {
  if (!context.article_beads || context.article_beads->empty()) return order_by_xycut(params, std::move(spans));
  const std::vector<Rect>& beads = *context.article_beads;
  const std::vector<std::size_t> bead_of = assign_spans_to_beads(spans, beads);

  // Per bead its spans in input order, then top to bottom and left to right.
  std::vector<std::size_t> counts(beads.size() + 1, 0);
  for (const std::size_t b : bead_of)
    if (b != kNoBead) ++counts[b + 1];
  std::partial_sum(counts.begin(), counts.end(), counts.begin());
  std::vector<std::size_t> in_beads(counts.back());
  std::vector<TextSpan> orphans;
  orphans.reserve(spans.size() - in_beads.size());
  {
    std::vector<std::size_t> next(counts.begin(), counts.end() - 1);
    for (std::size_t i = 0; i < spans.size(); ++i) {
      if (bead_of[i] == kNoBead) orphans.push_back(std::move(spans[i]));
      else in_beads[next[bead_of[i]]++] = i;
    }
  }
  for (std::size_t b = 0; b < beads.size(); ++b) {
    std::stable_sort(in_beads.begin() + static_cast<std::ptrdiff_t>(counts[b]),
                     in_beads.begin() + static_cast<std::ptrdiff_t>(counts[b + 1]), [&](std::size_t a, std::size_t c) {
                       const Rect& p = spans[a].bbox;
                       const Rect& q = spans[c].bbox;
                       if (auto o = platform::compare_f32_nan_greatest(q.y, p.y); o != 0) return o < 0;
                       return platform::compare_f32_nan_greatest(p.x, q.x) < 0;
                     });
  }

  std::vector<OrderedSpan> out;
  out.reserve(spans.size());
  for (const std::size_t i : in_beads) append_ordered_span(out, std::move(spans[i]), out.size(), OrderSource::ArticleThread);
  if (!orphans.empty()) append_xycut_order(params, std::move(orphans), out, OrderSource::XYCut);
  return out;
}

}  // namespace pdf_kolim
