#pragma once
// The boxes of a page's non-blank spans, indexed so that "is something
// drawn in the gap between these two spans" costs about a logarithm of the
// page's box count instead of a scan of every box. The index is built at
// the first query: most pages ask none. One thread per index.
#include <cstddef>
#include <functional>
#include <span>
#include <vector>

#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

class GapBoxIndex {
 public:
  GapBoxIndex() = default;
  explicit GapBoxIndex(std::vector<Rect> boxes);

  // Whether some box r has r.x < x_hi, r.x + r.width > x_lo, r.y < y_hi,
  // r.y + r.height > y_lo and satisfies `accept` (all comparisons false for
  // NaN, so such boxes never match).
  bool any(float x_lo, float x_hi, float y_lo, float y_hi,
           const std::function<bool(const Rect&)>& accept = nullptr) const;

  std::size_t size() const { return boxes_.size(); }

 private:
  void build() const;
  struct Node {
    float max_right;
    float min_bottom;
    float max_top;
  };
  bool search(std::size_t node, std::size_t lo, std::size_t hi, std::size_t limit, float x_lo, float x_hi, float y_lo,
              float y_hi, const std::function<bool(const Rect&)>& accept) const;

  mutable std::vector<Rect> boxes_;  // by x ascending, NaN x last, once built
  mutable bool built_ = false;
  mutable std::size_t leaves_ = 0;   // leaf count of the tree, a power of two
  mutable std::vector<Node> tree_;   // node k has children 2k and 2k + 1; leaves from leaves_
};

}  // namespace pdf_kolim
