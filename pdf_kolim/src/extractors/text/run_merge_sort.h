#pragma once
// A stable sort for lists (of indices or of keys) that mostly come in a
// few ascending runs.
#include <algorithm>
#include <cstddef>
#include <vector>

namespace pdf_kolim {

// Past this many ascending runs a plain stable sort is cheaper.
inline constexpr std::size_t kMaxMergedRuns = 64;

// Sorts `order` stably by `before` (a strict weak order). Content drawn
// column by column or block by block leaves a few ascending runs: those are
// merged pairwise, which gives the stable sort's order in linear passes.
// The first `ascending` entries are known to stand in order already.
template <typename T, typename Before>
inline void stable_sort_by_runs(std::vector<T>& order, Before before, std::size_t ascending = 1) {
  std::vector<std::size_t> bounds{0};
  for (std::size_t i = std::max<std::size_t>(ascending, 1); i < order.size(); ++i) {
    if (before(order[i], order[i - 1])) {
      bounds.push_back(i);
      if (bounds.size() > kMaxMergedRuns) {
        std::stable_sort(order.begin(), order.end(), before);
        return;
      }
    }
  }
  bounds.push_back(order.size());
  // Neighbouring runs merged, earlier run first, until one is left.
  while (bounds.size() > 2) {
    std::vector<std::size_t> next{0};
    for (std::size_t r = 0; r + 1 < bounds.size(); r += 2) {
      if (r + 2 < bounds.size()) {
        std::inplace_merge(order.begin() + static_cast<std::ptrdiff_t>(bounds[r]),
                           order.begin() + static_cast<std::ptrdiff_t>(bounds[r + 1]),
                           order.begin() + static_cast<std::ptrdiff_t>(bounds[r + 2]), before);
        next.push_back(bounds[r + 2]);
      } else {
        next.push_back(bounds[r + 1]);
      }
    }
    bounds = std::move(next);
  }
}

}  // namespace pdf_kolim
