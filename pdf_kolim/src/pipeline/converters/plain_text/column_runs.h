#pragma once
// Stretches of elements that one block of the reading order holds, and the
// repair of neighbouring blocks that were read column by column although
// their elements form rows (a key column, then its value column).
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "pdf_kolim/error.h"
#include "pdf_kolim/reading_order.h"

namespace pdf_kolim {

// A maximal stretch of consecutive elements that carry one present group.
struct GroupRun {
  std::uint64_t group = 0;
  std::size_t start = 0;
  std::size_t length = 0;
};

// Runs `start_idx` onwards (`run_count` of them, `total_len` elements in
// all) are to be read row by row; the shortest holds `min_run_len`.
struct RunRewrite {
  std::size_t start_idx = 0;
  std::size_t total_len = 0;
  std::size_t run_count = 0;
  std::size_t min_run_len = 0;
};

// The runs of `seq` in order; elements without a group end a run.
std::vector<GroupRun> find_group_runs(std::span<const OrderedSpan* const> seq);

// Every two neighbouring y values of the run, sorted, lie at least half of
// max(largest font size, 1) apart.
bool is_vertical_stack(std::span<const OrderedSpan* const> seq, const GroupRun& run);

// The smallest length among `runs` and `seed`.
std::size_t min_run_length(std::span<const GroupRun> runs, std::size_t seed);

// Vertical stacks followed by runs of similar length that sit beside them,
// row for row: one rewrite per gathered set, in run order.
std::vector<RunRewrite> find_run_rewrites(std::span<const OrderedSpan* const> seq, std::span<const GroupRun> runs);

// Applies the rewrites, last first: the gathered runs become columns read
// top down, row by row, then the longer columns' tails. The positions the
// runs held take the new order and are marked in `reflowed`. A rewrite that
// starts at no run is a fault of the bookkeeping above and gives an error.
PdfResult<void> apply_run_rewrites(std::vector<const OrderedSpan*>& seq, std::span<const GroupRun> runs,
                                   std::span<const RunRewrite> rewrites, std::vector<bool>& reflowed);

}  // namespace pdf_kolim
