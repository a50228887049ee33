/*
 * Joins ruled tables stacked close together, then cuts tables again at wide rules. The merge sorts
 * by bottom edge and compares a table with the last one emitted, so a run of neighbours collapses
 * into one. The split collects rulings from the paths afresh, picks rules inside a table that at
 * most one column rule passes through, maps them to gaps between rows and emits the pieces that
 * hold enough text. Both passes rely on rows listed from the top down and on y growing upwards.
 */
#include "structure/ruled_table_merge.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

#include "platform/float_order.h"
#include "structure/rulings.h"
#include "structure/spatial_table_detector.h"

namespace pdf_kolim {
namespace {

constexpr std::uint64_t kColumnDifference = 2;
constexpr float kMergeGap = 20.0F;
constexpr float kBand = 3.0F;
constexpr float kCoverShare = 0.8F;
constexpr float kInside = 2.0F;
constexpr float kCrossReach = 4.0F;
constexpr float kBreakDistance = 5.0F;

// Pads on the right with empty cells that take the row's header flag. `col_count` stays as it was,
// so the caller has to set it.
void widen(ExtractedTable& t, std::uint64_t columns) {
  if (t.col_count >= columns) return;
  const std::uint64_t add = columns - t.col_count;
  for (TableRow& row : t.rows) {
    TableCell filler;
    filler.is_header = row.is_header;
    row.cells.insert(row.cells.end(), add, filler);
  }
}

bool overlaps_horizontally(const Rect& a, const Rect& b) { return a.x < b.x + b.width && b.x < a.x + a.width; }

std::optional<Rect> enclose_row_cells(std::span<const TableRow> rows) {
  std::optional<Rect> box;
  for (const TableRow& row : rows)
    for (const TableCell& cell : row.cells)
      if (cell.bbox) box = box ? enclose(*box, *cell.bbox) : *cell.bbox;
  return box;
}

// The page's vertical rulings sorted by position and snapped to anchors
// 3 pt apart, then collinear segments that touch joined: a grid drawn as one
// box per cell has a column rule per cell, none of which reaches past a row
// rule, and would otherwise split at every row.
std::vector<Ruling> column_rules(std::vector<Ruling> v) {
  std::stable_sort(v.begin(), v.end(), [](const Ruling& a, const Ruling& b) { return less_nan_last(a.position, b.position); });
  if (v.empty()) return v;
  // The anchor is the first position of a group, not the previous one, so a chain cannot drift:
  // 10, 12, 14 becomes 10, 10, 14.
  float anchor = v[0].position;
  for (std::size_t i = 1; i < v.size(); ++i) {
    if (std::fabs(v[i].position - anchor) <= kBand)
      v[i].position = anchor;
    else
      anchor = v[i].position;
  }
  // Snapped segments still follow their old positions; the join below needs them ordered by start
  // within a column.
  std::stable_sort(v.begin(), v.end(), [](const Ruling& a, const Ruling& b) {
    const auto by_position = platform::compare_f32_nan_greatest(a.position, b.position);
    if (by_position != 0) return by_position < 0;
    return less_nan_last(a.start, b.start);
  });
  std::vector<Ruling> joined;
  for (const Ruling& r : v) {
    if (!joined.empty() && joined.back().position == r.position && r.start <= joined.back().end + kBand) {
      joined.back().end = std::max(joined.back().end, r.end);
      continue;
    }
    joined.push_back(r);
  }
  return joined;
}

// Rows after which the table breaks at the rule at `p`; none when no row
// edge lies within 5 pt of it.
std::optional<std::size_t> break_at(float p, const std::vector<std::pair<float, float>>& extents) {
  float best = std::numeric_limits<float>::infinity();
  std::optional<std::size_t> found;
  // Row 0 is left out because nothing lies above it to cut off; the top of row 1 stands for the
  // first gap. If row 1 spans 180 to 199, a rule at 200 is 1 from its top and breaks after row 0.
  for (std::size_t l = 1; l < extents.size(); ++l) {
    const auto [low, high] = extents[l];
    if (!std::isfinite(low)) continue;
    const float d_top = std::fabs(p - high);
    const float d_bottom = std::fabs(p - low);
    float d = std::fmin(d_top, d_bottom);
    if (std::isnan(std::min(d_top, d_bottom))) d = d_top;
    if (!(d <= kBreakDistance && d < best)) continue;
    best = d;
    if (d_top <= d_bottom)
      found = l - 1;
    else if (l + 1 < extents.size())
      found = l;
  }
  return found;
}

}  // namespace

std::vector<ExtractedTable> merge_ruled_tables(std::vector<ExtractedTable> tables) {
  // A table without a box sorts to the front, where it cannot come between two tables that could
  // merge.
  std::stable_sort(tables.begin(), tables.end(), [](const ExtractedTable& a, const ExtractedTable& b) {
    const float ay = a.bbox ? a.bbox->y : -std::numeric_limits<float>::infinity();
    const float by = b.bbox ? b.bbox->y : -std::numeric_limits<float>::infinity();
    return less_nan_last(ay, by);
  });
  std::vector<ExtractedTable> out;
  for (ExtractedTable& t : tables) {
    if (!out.empty()) {
      ExtractedTable& l = out.back();
      const std::uint64_t diff = t.col_count > l.col_count ? t.col_count - l.col_count : l.col_count - t.col_count;
      if (diff <= kColumnDifference && t.bbox && l.bbox && overlaps_horizontally(*t.bbox, *l.bbox)) {
        const Rect& tb = *t.bbox;
        const Rect& lb = *l.bbox;
        // Distance between facing edges: a lower table from 100 to 150 and a next one starting at
        // 165 give 15 and merge, while 0 to 100 and 50 to 150 give 50 and stay apart.
        const float first = std::fabs(tb.y - (lb.y + lb.height));
        const float second = std::fabs(lb.y - (tb.y + tb.height));
        float gap = std::fmin(first, second);
        // `std::min` returns `first` when that is NaN, so the gap turns NaN too and fails the test
        // below.
        if (std::isnan(std::min(first, second))) gap = first;
        if (gap <= kMergeGap) {
          const std::uint64_t m = std::max(l.col_count, t.col_count);
          widen(l, m);
          widen(t, m);
          // `t` is the higher table, so its rows go first.
          std::vector<TableRow> rows = std::move(t.rows);
          std::move(l.rows.begin(), l.rows.end(), std::back_inserter(rows));
          l.rows = std::move(rows);
          l.col_count = m;
          l.bbox = enclose(lb, tb);
          l.has_header = l.has_header || t.has_header;
          continue;
        }
      }
    }
    out.push_back(std::move(t));
  }
  return out;
}

std::vector<ExtractedTable> split_ruled_tables(std::vector<ExtractedTable> tables, std::span<const ExtractedPath> paths,
                                               const TableDetectionConfig& config) {
  PageRulings rulings = collect_rulings(paths);
  normalize_horizontal_rulings(rulings.horizontal);
  const std::vector<Ruling> verticals = column_rules(std::move(rulings.vertical));
  std::vector<ExtractedTable> out;
  for (ExtractedTable& table : tables) {
    if (!table.bbox || table.rows.size() < 2 || !(table.bbox->width > 0)) {
      out.push_back(std::move(table));
      continue;
    }
    const Rect b = *table.bbox;
    const std::vector<const Ruling*> columns = vertical_rulings_in_band(verticals, b.x, b.x + b.width);
    std::vector<float> candidates;
    for (const Ruling& r : rulings.horizontal) {
      const float overlap = std::min(r.end, b.x + b.width) - std::max(r.start, b.x);
      if (!(overlap >= kCoverShare * b.width)) continue;
      if (!(b.y + kInside < r.position && r.position < b.y + b.height - kInside)) continue;
      if (!columns.empty()) {
        std::size_t crossing = 0;
        // A rule at 300 is crossed by a column rule that starts below 296 and ends above 304; one
        // that stops at the rule does not count.
        for (const Ruling* v : columns)
          if (v->start < r.position - kCrossReach && v->end > r.position + kCrossReach) ++crossing;
        if (crossing > 1) continue;
      }
      candidates.push_back(r.position);
    }
    candidates = merge_close_values(std::move(candidates));
    if (candidates.empty()) {
      out.push_back(std::move(table));
      continue;
    }
    std::vector<std::pair<float, float>> extents;
    for (const TableRow& row : table.rows) {
      float low = std::numeric_limits<float>::quiet_NaN();
      float high = low;
      // `fmin` and `fmax` ignore a NaN operand, so the first box replaces the start value and a
      // row without boxes stays NaN, which `break_at` skips.
      for (const TableCell& cell : row.cells)
        if (cell.bbox) low = std::fmin(low, cell.bbox->y), high = std::fmax(high, cell.bbox->y + cell.bbox->height);
      extents.emplace_back(low, high);
    }
    std::vector<std::size_t> breaks;
    for (float p : candidates)
      if (auto b_at = break_at(p, extents)) breaks.push_back(*b_at);
    // Two rules may map to one gap, and candidates rise in y while rows run down; the cuts need
    // distinct, ascending breaks.
    std::sort(breaks.begin(), breaks.end());
    breaks.erase(std::unique(breaks.begin(), breaks.end()), breaks.end());
    if (breaks.empty()) {
      out.push_back(std::move(table));
      continue;
    }
    std::vector<ExtractedTable> cuts;
    std::size_t start = 0;
    auto take_cut = [&](std::size_t begin, std::size_t end) {
      if (begin >= end) return;
      std::span<const TableRow> rows(table.rows.data() + begin, end - begin);
      std::uint64_t filled = 0;
      for (const TableRow& row : rows)
        for (const TableCell& cell : row.cells) filled += !cell.text.empty();
      if (filled < config.min_filled_cells) return;
      ExtractedTable cut;
      // Copied, not moved, because the table is emitted whole when no piece has enough filled
      // cells.
      cut.rows.assign(rows.begin(), rows.end());
      cut.col_count = table.col_count;
      cut.bbox = enclose_row_cells(rows);
      cuts.push_back(std::move(cut));
    };
    for (std::size_t br : breaks) {
      // Six rows with breaks 1 and 3 give rows 0-1, 2-3 and 4-5.
      take_cut(start, std::min(br + 1, table.rows.size()));
      start = std::max(start, br + 1);
    }
    take_cut(start, table.rows.size());
    if (cuts.empty()) {
      out.push_back(std::move(table));
      continue;
    }
    std::move(cuts.begin(), cuts.end(), std::back_inserter(out));
  }
  return out;
}

}  // namespace pdf_kolim
