#pragma once
// A stable sort for lists that come as a few ascending runs, as a page
// drawn in a few passes over its height (one column after the other, notes
// after the body) lists its rows: the runs are merged pairwise, each entry
// moved once a round, where a sort compares and moves every entry many
// times over.
#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>
#include <vector>

namespace pdf_kolim {

// Sorts `records` stably by `less` when they come as at most kMostRuns
// ascending runs and answers true; else leaves them as they are and
// answers false. `buffer` is scratch.
template <std::size_t kMostRuns, typename Record, typename Alloc, typename Less>
bool merge_ascending_runs(std::vector<Record, Alloc>& records, std::vector<Record, Alloc>& buffer, Less less) {
  const std::size_t n = records.size();
  std::array<std::size_t, kMostRuns + 1> bounds{};  // bounds[0, runs) are the runs' starts
  std::size_t runs = 1;
  for (std::size_t i = 1; i < n; ++i) {
    if (!less(records[i], records[i - 1])) continue;
    if (runs == kMostRuns) return false;
    bounds[runs++] = i;
  }
  if (runs == 1) return true;
  bounds[runs] = n;
  buffer.resize(n);
  // Neighbouring runs merged, the earlier first: equal entries keep their
  // order, as std::merge takes them from its first range first.
  const auto at = [](auto& list, std::size_t k) { return list.begin() + static_cast<std::ptrdiff_t>(k); };
  for (; runs > 1; runs = (runs + 1) / 2) {
    std::size_t merged = 0;
    for (std::size_t r = 0; r < runs; r += 2) {
      const std::size_t last = std::min(r + 2, runs);
      std::merge(std::make_move_iterator(at(records, bounds[r])), std::make_move_iterator(at(records, bounds[r + 1])),
                 std::make_move_iterator(at(records, bounds[r + 1])),
                 std::make_move_iterator(at(records, bounds[last])), at(buffer, bounds[r]), less);
      bounds[merged++] = bounds[r];
    }
    bounds[merged] = n;
    records.swap(buffer);
  }
  return true;
}

}  // namespace pdf_kolim
