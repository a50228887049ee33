/*
 * Turns side-by-side columns of grouped spans from column order into row order. The sequence is
 * cut into runs of one group, neighbouring runs that lie like columns of one table are collected
 * into rewrites, and the rewrites then reorder the sequence in place. Runs and rewrites hold
 * positions, so the three steps must see the same sequence, in that order. A rewrite moves spans
 * within the positions its runs held, which keeps the positions of the other rewrites valid.
 */
#include "pipeline/converters/plain_text/column_runs.h"

#include <algorithm>
#include <cmath>

#include "platform/float_order.h"

namespace pdf_kolim {
namespace {

using platform::compare_f32_nan_greatest;

float y_of(const OrderedSpan* e) { return e->span.bbox.y; }

std::vector<float> run_ys(std::span<const OrderedSpan* const> seq, const GroupRun& run, bool descending) {
  std::vector<float> ys;
  ys.reserve(run.length);
  for (std::size_t i = run.start; i < run.start + run.length; ++i) ys.push_back(y_of(seq[i]));
  if (descending)
    std::stable_sort(ys.begin(), ys.end(), [](float a, float b) { return compare_f32_nan_greatest(b, a) < 0; });
  else
    std::stable_sort(ys.begin(), ys.end(), [](float a, float b) { return compare_f32_nan_greatest(a, b) < 0; });
  return ys;
}

struct Extent {
  // fmin and fmax ignore a NaN argument, so the first number replaces this start value and NaN
  // edges add nothing.
  float left = NAN;
  float right = NAN;
};

Extent run_extent(std::span<const OrderedSpan* const> seq, const GroupRun& run) {
  Extent e;
  for (std::size_t i = run.start; i < run.start + run.length; ++i) {
    const Rect& b = seq[i]->span.bbox;
    e.left = std::fmin(e.left, b.x);
    e.right = std::fmax(e.right, b.x + b.width);
  }
  return e;
}

// Two runs sit side by side: their horizontal extents overlap by no more
// than 30 % of the narrower one (at least 1 unit).
bool side_by_side(std::span<const OrderedSpan* const> seq, const GroupRun& a, const GroupRun& b) {
  // Extents 50 to 150 and 140 to 300 overlap by 10, within 30 % of the narrower width of 100.
  const Extent ea = run_extent(seq, a), eb = run_extent(seq, b);
  const float narrower = std::fmin(ea.right - ea.left, eb.right - eb.left);
  const float overlap = std::fmin(ea.right, eb.right) - std::fmax(ea.left, eb.left);
  return overlap <= 0.3F * std::fmax(narrower, 1.0F);
}

// Row i of one run lies level with row i of the other, top first.
bool rows_level(std::span<const OrderedSpan* const> seq, const GroupRun& a, const GroupRun& b) {
  const std::vector<float> ya = run_ys(seq, a, true), yb = run_ys(seq, b, true);
  const float tolerance = 1.5F * seq[a.start]->span.font_size;
  // Rows that both runs have are compared; surplus rows of the longer one are ignored. At a font
  // size of 10, paired rows must be less than 15 units apart, and NaN fails.
  const std::size_t n = std::min(ya.size(), yb.size());
  for (std::size_t i = 0; i < n; ++i)
    if (!(std::fabs(ya[i] - yb[i]) < tolerance)) return false;
  return true;
}

}  // namespace

// Runs come out in ascending order of start, which the binary search in apply_run_rewrites needs.
// An ungrouped span ends a run, even when the same group goes on after it.
std::vector<GroupRun> find_group_runs(std::span<const OrderedSpan* const> seq) {
  std::vector<GroupRun> runs;
  for (std::size_t i = 0; i < seq.size();) {
    if (!seq[i]->group) {
      ++i;
      continue;
    }
    const std::uint64_t group = *seq[i]->group;
    std::size_t end = i + 1;
    while (end < seq.size() && seq[end]->group == group) ++end;
    runs.push_back({group, i, end - i});
    i = end;
  }
  return runs;
}

// Two spans on one line rule a run out: with a largest font size of 12, neighbours in y order must
// be at least 6 units apart. A single span passes.
bool is_vertical_stack(std::span<const OrderedSpan* const> seq, const GroupRun& run) {
  float largest = 0;
  for (std::size_t i = run.start; i < run.start + run.length; ++i) largest = std::fmax(largest, seq[i]->span.font_size);
  const float step = 0.5F * std::fmax(largest, 1.0F);
  const std::vector<float> ys = run_ys(seq, run, false);
  for (std::size_t i = 1; i < ys.size(); ++i)
    if (!(ys[i] - ys[i - 1] >= step)) return false;
  return true;
}

std::size_t min_run_length(std::span<const GroupRun> runs, std::size_t seed) {
  std::size_t m = seed;
  for (const GroupRun& r : runs) m = std::min(m, r.length);
  return m;
}

std::vector<RunRewrite> find_run_rewrites(std::span<const OrderedSpan* const> seq, std::span<const GroupRun> runs) {
  std::vector<RunRewrite> rewrites;
  std::size_t j = 0;
  while (j < runs.size()) {
    const GroupRun& first = runs[j];
    if (first.length < 2 || !is_vertical_stack(seq, first)) {
      ++j;
      continue;
    }
    const std::size_t u = first.length;
    // Lengths are held against the first run, geometry against the run just before: with 6 spans
    // in the first, later ones may have 3 to 12.
    const std::size_t lo = std::max<std::size_t>(u / 2, 2), hi = 2 * u;
    std::size_t k = j + 1;
    std::size_t total = u;
    while (k < runs.size()) {
      const GroupRun& cand = runs[k];
      if (cand.length < lo || cand.length > hi || !is_vertical_stack(seq, cand) ||
          !side_by_side(seq, runs[k - 1], cand) || !rows_level(seq, runs[k - 1], cand))
        break;
      total += cand.length;
      ++k;
    }
    if (k - j >= 2) {
      rewrites.push_back({first.start, total, k - j, min_run_length(runs.subspan(j, k - j), u)});
      // Going on after the set keeps the rewrites disjoint.
      j = k;
    } else {
      // This run has no partner to its right, but the next one may still start a set.
      ++j;
    }
  }
  return rewrites;
}

PdfResult<void> apply_run_rewrites(std::vector<const OrderedSpan*>& seq, std::span<const GroupRun> runs,
                                   std::span<const RunRewrite> rewrites, std::vector<bool>& reflowed) {
  for (auto it = rewrites.rbegin(); it != rewrites.rend(); ++it) {
    const RunRewrite& rw = *it;
    const auto found =
        std::lower_bound(runs.begin(), runs.end(), rw.start_idx, [](const GroupRun& r, std::size_t s) { return r.start < s; });
    // `runs` must be the list the rewrites were found in. On this error the rewrites already
    // applied, which lie later in the sequence, stay in place.
    if (found == runs.end() || found->start != rw.start_idx ||
        static_cast<std::size_t>(runs.end() - found) < rw.run_count)
      return std::unexpected(PdfError(PdfError::LayoutAnalysis{"rewrite start_idx must correspond to a recorded run"}));
    const std::span<const GroupRun> gathered(&*found, rw.run_count);

    // The columns, each top of the page first; and the positions they held
    // (runs parted by ungrouped elements keep those elements in place).
    std::vector<std::vector<const OrderedSpan*>> columns;
    std::vector<std::size_t> positions;
    positions.reserve(rw.total_len);
    for (const GroupRun& r : gathered) {
      std::vector<const OrderedSpan*> column(seq.begin() + static_cast<std::ptrdiff_t>(r.start),
                                             seq.begin() + static_cast<std::ptrdiff_t>(r.start + r.length));
      std::stable_sort(column.begin(), column.end(), [](const OrderedSpan* a, const OrderedSpan* b) {
        return compare_f32_nan_greatest(y_of(b), y_of(a)) < 0;
      });
      columns.push_back(std::move(column));
      for (std::size_t p = r.start; p < r.start + r.length; ++p) positions.push_back(p);
    }
    // Columns A1 A2 A3 and B1 B2 share 2 rows and become A1 B1 A2 B2 A3; surplus rows go last,
    // column by column.
    const std::size_t rows = min_run_length(gathered, rw.min_run_len);
    std::vector<const OrderedSpan*> order;
    order.reserve(positions.size());
    for (std::size_t row = 0; row < rows; ++row)
      for (const auto& column : columns) order.push_back(column[row]);
    for (const auto& column : columns)
      for (std::size_t row = rows; row < column.size(); ++row) order.push_back(column[row]);
    // `order` and `positions` both hold one entry per gathered span. `reflowed` must be at least
    // as long as `seq`.
    for (std::size_t i = 0; i < positions.size(); ++i) {
      seq[positions[i]] = order[i];
      reflowed[positions[i]] = true;
    }
  }
  return {};
}

}  // namespace pdf_kolim
