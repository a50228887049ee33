#pragma once
// Word 97 formatting runs: the bin tables and their 512-byte formatted
// disk pages (FKP), keyed by file offsets in "WordDocument".
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/doc/sprm.h"

namespace dovrel::doc {

struct ChpxRun {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  std::string_view grpprl;  // borrowed from the "WordDocument" stream
};

struct PapxRun {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  std::uint16_t istd = 0;
  std::uint32_t props = 0;  // index into ParagraphRuns::props
};

// The paragraph runs and the properties they name: runs of a page that
// point at the same bytes share one entry; entry 0 holds no property.
struct ParagraphRuns {
  std::vector<PapxRun> runs;
  std::vector<ParaProps> props;
};

inline constexpr std::uint64_t kFibCharBinTable = 250;
inline constexpr std::uint64_t kFibParaBinTable = 258;

// Runs in bin-table and page order; never fails. Character runs borrow
// their modifiers from `fib`, which must outlive them.
std::vector<ChpxRun> read_character_runs(std::string_view fib, std::string_view table);
ParagraphRuns read_paragraph_runs(std::string_view fib, std::string_view table, std::string_view data_stream);

// Sorts runs by start, runs of equal start keeping their order (as
// std::stable_sort would). Bin tables mostly list runs in order, with a
// few pages out of place: the ascending stretches are merged as a natural
// merge sort does, stretches of like size first, and each merge leaves
// alone the runs already where they belong, so a damaged page costs about
// its own runs, not the whole list again.
template <typename Run>
void sort_runs_by_start(std::vector<Run>& runs) {
  const auto by_start = [](const Run& a, const Run& b) { return a.start < b.start; };
  const auto first_out = std::is_sorted_until(runs.begin(), runs.end(), by_start);
  if (first_out == runs.end()) return;
  struct Stretch {
    std::size_t begin, size;
  };
  std::vector<Stretch> stack;
  std::vector<Run> left;
  const auto at = [&](std::size_t i) { return runs.begin() + static_cast<std::ptrdiff_t>(i); };
  // Merges stack[i] with stack[i + 1], its neighbour on the right.
  const auto merge_at = [&](std::size_t i) {
    const std::size_t begin = stack[i].begin, mid = begin + stack[i].size, end = mid + stack[i + 1].size;
    stack[i].size += stack[i + 1].size;
    stack.erase(stack.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    // Left runs not after the right's first, and right runs not before the
    // left's last, are in place already (equal starts keep left first).
    const auto from = std::upper_bound(at(begin), at(mid), *at(mid), by_start);
    const auto to = std::lower_bound(at(mid), at(end), *at(mid - 1), by_start);
    if (from == at(mid)) return;
    left.assign(from, at(mid));
    // Written forward over the left part: the write never passes the read
    // position in the right part. std::merge takes the left run on ties.
    std::merge(left.begin(), left.end(), at(mid), to, from, by_start);
  };
  const auto collapse = [&](bool all) {
    while (stack.size() > 1) {
      std::size_t n = stack.size() - 2;
      const bool rule = (n > 0 && stack[n - 1].size <= stack[n].size + stack[n + 1].size) ||
                        (n > 1 && stack[n - 2].size <= stack[n - 1].size + stack[n].size);
      if (all || rule) {
        if (n > 0 && stack[n - 1].size < stack[n + 1].size) --n;
      } else if (stack[n].size > stack[n + 1].size) {
        break;
      }
      merge_at(n);
    }
  };
  std::size_t begin = 0;
  for (std::size_t i = static_cast<std::size_t>(first_out - runs.begin()); i <= runs.size(); ++i) {
    if (i < runs.size() && !(runs[i].start < runs[i - 1].start)) continue;
    stack.push_back({begin, i - begin});
    collapse(false);
    begin = i;
  }
  collapse(true);
}

// The run whose [start, end) holds `position`, in runs sorted by start.
template <typename Run>
const Run* run_at(const std::vector<Run>& runs, std::uint32_t position) {
  std::size_t lo = 0, hi = runs.size();
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (runs[mid].start <= position) lo = mid + 1; else hi = mid;
  }
  if (lo == 0) return nullptr;
  const Run& run = runs[lo - 1];
  return position < run.end ? &run : nullptr;
}

// The index of the first run starting after `position` (upper_bound by
// start, the runs sorted by start), for walks that mostly move forward:
// from `hint`, the index this gave last time, the search gallops forward
// (or searches the runs before it), so a near answer costs a few looks.
template <typename Run>
std::size_t runs_after(const std::vector<Run>& runs, std::uint32_t position, std::size_t& hint) {
  const std::size_t n = runs.size();
  const std::size_t h = std::min(hint, n);
  // The same run as last time, or the next one: most looks of a walk.
  if (h > 0 && runs[h - 1].start <= position) {
    if (h == n || runs[h].start > position) return hint = h;
    if (h + 1 == n || runs[h + 1].start > position) return hint = h + 1;
  }
  // The answer lies in [lo, hi]; every run before lo starts at or before position.
  std::size_t lo = 0, hi = 0;
  if (h > 0 && runs[h - 1].start > position) {
    hi = h - 1;
  } else {
    lo = h;
    for (std::size_t step = 1;; step *= 2) {
      const std::size_t probe = lo + step - 1;
      if (probe >= n) {
        hi = n;
        break;
      }
      if (runs[probe].start > position) {
        hi = probe;
        break;
      }
      lo = probe + 1;
    }
  }
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (runs[mid].start <= position) lo = mid + 1; else hi = mid;
  }
  hint = lo;
  return lo;
}

// run_at through runs_after.
template <typename Run>
const Run* run_at_near(const std::vector<Run>& runs, std::uint32_t position, std::size_t& hint) {
  const std::size_t next = runs_after(runs, position, hint);
  if (next == 0) return nullptr;
  const Run& run = runs[next - 1];
  return position < run.end ? &run : nullptr;
}

}  // namespace dovrel::doc
