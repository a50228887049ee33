#pragma once
// Word 97 formatting runs: the bin tables and their 512-byte formatted
// disk pages (FKP), keyed by file offsets in "WordDocument".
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
  ParaProps props;
};

inline constexpr std::uint64_t kFibCharBinTable = 250;
inline constexpr std::uint64_t kFibParaBinTable = 258;

// Runs in bin-table and page order; never fails. Character runs borrow
// their modifiers from `fib`, which must outlive them.
std::vector<ChpxRun> read_character_runs(std::string_view fib, std::string_view table);
std::vector<PapxRun> read_paragraph_runs(std::string_view fib, std::string_view table, std::string_view data_stream);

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
// start), for walks that mostly move forward: `hint`, the index this gave
// last time, and the one after it are tried before a binary search.
template <typename Run>
std::size_t runs_after(const std::vector<Run>& runs, std::uint32_t position, std::size_t& hint) {
  const auto fits_at = [&](std::size_t i) {
    return i <= runs.size() && (i == 0 || runs[i - 1].start <= position) && (i == runs.size() || runs[i].start > position);
  };
  std::size_t i = hint;
  if (!fits_at(i)) {
    if (fits_at(i + 1)) {
      ++i;
    } else {
      std::size_t lo = 0, hi = runs.size();
      while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (runs[mid].start <= position) lo = mid + 1; else hi = mid;
      }
      i = lo;
    }
  }
  hint = i;
  return i;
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
