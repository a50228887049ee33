#pragma once
// A stable sort for lists (of indices or of keys) that mostly come in a
// few ascending runs.
#include <algorithm>
#include <cstddef>
#include <iterator>
#include <vector>

namespace pdf_kolim {

// Past this many ascending runs a plain stable sort is cheaper.
inline constexpr std::size_t kMaxMergedRuns = 64;

namespace run_merge_detail {

// The first place in [first, last) at which `stop(*it)` holds, `stop` being
// false up to some place and true from it on. Searched from the front by
// doubling steps, so a short stretch costs few comparisons and a long one
// a logarithm of its length.
template <typename It, typename Stop>
It gallop(It first, It last, Stop stop) {
  const std::ptrdiff_t n = last - first;
  if (n == 0 || stop(*first)) return first;
  // stop(first[lo]) is false.
  std::ptrdiff_t lo = 0, step = 1;
  for (;;) {
    const std::ptrdiff_t next = lo + step;
    if (next >= n || stop(first[next]))
      return std::partition_point(first + lo + 1, first + std::min(next, n), [&](const auto& v) { return !stop(v); });
    lo = next;
    step *= 2;
  }
}

// Merges the ascending runs [a, b) and [b, c) into `out`, ties taken from
// the first run. Content of columns or blocks interleaves in stretches
// (a row of one, then a row of the other), which move a stretch at a time.
template <typename It, typename Out, typename Before>
Out merge_stretches(It a, It b, It c, Out out, Before before) {
  It i = a, j = b;
  // Past the first stretch each head is known to be taken: the search for
  // its stretch starts behind it.
  bool head_taken = false;
  while (i != b && j != c) {
    // First-run entries not after the second run's head.
    const It k = gallop(head_taken ? i + 1 : i, b, [&](const auto& v) { return before(*j, v); });
    out = std::copy(i, k, out);
    i = k;
    if (i == b) break;
    // Second-run entries strictly before the first run's head.
    const It m = gallop(j + 1, c, [&](const auto& v) { return !before(v, *i); });
    out = std::copy(j, m, out);
    j = m;
    head_taken = true;
  }
  out = std::copy(i, b, out);
  return std::copy(j, c, out);
}

}  // namespace run_merge_detail

// Merges the ascending runs of `order` stably by `before`: run k is
// [bounds[k], bounds[k + 1]), the last bound being order.size().
// Neighbouring runs are merged, earlier run first, until one is left; each
// round writes the other list, and its bounds over the ones it has read.
template <typename List, typename Before>
void merge_runs(List& order, std::vector<std::size_t>& bounds, Before before) {
  if (bounds.size() <= 2) return;
  List other(order.size());
  while (bounds.size() > 2) {
    std::size_t kept = 1;
    for (std::size_t r = 0; r + 1 < bounds.size(); r += 2) {
      const auto at = [&](std::size_t k) { return order.begin() + static_cast<std::ptrdiff_t>(bounds[k]); };
      const auto to = other.begin() + static_cast<std::ptrdiff_t>(bounds[r]);
      if (r + 2 < bounds.size()) {
        run_merge_detail::merge_stretches(at(r), at(r + 1), at(r + 2), to, before);
        bounds[kept++] = bounds[r + 2];
      } else {
        std::copy(at(r), at(r + 1), to);
        bounds[kept++] = bounds[r + 1];
      }
    }
    order.swap(other);
    bounds.resize(kept);
  }
}

// Sorts `order` stably by `before` (a strict weak order) when it comes as at
// most `most_runs` ascending runs and answers true; else leaves it as it is
// and answers false. The first `ascending` entries are known to stand in
// order already.
template <typename List, typename Before>
bool merge_ascending_runs(List& order, Before before, std::size_t most_runs, std::size_t ascending = 1) {
  std::vector<std::size_t> bounds{0};
  for (std::size_t i = std::max<std::size_t>(ascending, 1); i < order.size(); ++i) {
    if (before(order[i], order[i - 1])) {
      if (bounds.size() == most_runs) return false;
      bounds.push_back(i);
    }
  }
  bounds.push_back(order.size());
  merge_runs(order, bounds, before);
  return true;
}

// Sorts `order` stably by `before`. Content drawn column by column or block
// by block leaves a few ascending runs: those are merged pairwise, which
// gives the stable sort's order in linear passes.
template <typename T, typename Before>
inline void stable_sort_by_runs(std::vector<T>& order, Before before, std::size_t ascending = 1) {
  if (!merge_ascending_runs(order, before, kMaxMergedRuns, ascending)) std::stable_sort(order.begin(), order.end(), before);
}

}  // namespace pdf_kolim
