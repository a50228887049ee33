/*
 * Finds the tables a page draws with rules. Normalised rulings are intersected, the crossings
 * become lattice cells, touching cells are grouped by union-find, and a group with an accepted
 * column count is filled with text and handed to the merge and split passes. With too few
 * crossings, or crossings that close no cell, a full lattice of ruling positions takes over. An
 * empty optional means a size limit was hit, while an empty list means nothing was found;
 * `detect_ruled_tables` returns no tables for both.
 */
#include "structure/ruled_tables.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <tuple>

#include "pdf_kolim/limits.h"
#include "platform/float_order.h"
#include "platform/log.h"
#include "structure/ruled_grid_fill.h"
#include "structure/ruled_table_merge.h"
#include "structure/span_centre_index.h"

namespace pdf_kolim {
namespace {

constexpr float kReach = 3.0F;

void warn_crossings() {
  LOG_WARN(kTableDetectorTarget, "Ruled table detection: more than {} ruling crossings; skipped",
           limits::kMaxRulingCrossings);
}

std::vector<float> positions_of(std::span<const Ruling> rulings) {
  std::vector<float> out;
  out.reserve(rulings.size());
  for (const Ruling& r : rulings) out.push_back(r.position);
  return out;
}

// Lattice cells of merged edges; none when there would be more than `max`.
std::optional<std::vector<CellRect>> lattice_cells(std::span<const Ruling> horizontal,
                                                   std::span<const Ruling> vertical, std::uint64_t max) {
  const std::vector<float> rows = merge_close_values(positions_of(horizontal));
  const std::vector<float> cols = merge_close_values(positions_of(vertical));
  std::vector<CellRect> cells;
  // Fewer than two edges on an axis bound no cell, which is a valid empty result and not a hit
  // limit.
  if (rows.size() < 2 || cols.size() < 2) return cells;
  // Dividing the limit avoids a product that could overflow: with a limit of 100 and 10 columns,
  // 11 rows are refused since 11 > 100 / 10.
  if ((rows.size() - 1) > max / (cols.size() - 1)) return std::nullopt;
  cells.reserve((rows.size() - 1) * (cols.size() - 1));
  for (std::size_t k = 0; k + 1 < rows.size(); ++k)
    for (std::size_t m = 0; m + 1 < cols.size(); ++m) cells.push_back({cols[m], rows[k], cols[m + 1], rows[k + 1]});
  return cells;
}

}  // namespace

// Per horizontal only the verticals whose position lies within its reach
// are visited.
std::optional<std::vector<RulingCrossing>> ruling_crossings(std::span<const Ruling> horizontal, std::span<const Ruling> vertical) {
  std::vector<const Ruling*> by_x;
  // NaN positions are left out because the plain `<` used for sorting and searching has no
  // consistent order with them.
  for (const Ruling& v : vertical)
    if (!std::isnan(v.position)) by_x.push_back(&v);
  std::stable_sort(by_x.begin(), by_x.end(), [](const Ruling* a, const Ruling* b) { return a->position < b->position; });
  std::vector<RulingCrossing> points;
  for (const Ruling& h : horizontal) {
    const float lo = h.start - kReach;
    const float hi = h.end + kReach;
    if (std::isnan(lo) || std::isnan(hi)) continue;
    // Starts at the first vertical at or right of the reach's left end; the loop can stop at the
    // first one past the right end because of the sort by position.
    auto it = std::lower_bound(by_x.begin(), by_x.end(), lo, [](const Ruling* r, float v) { return r->position < v; });
    for (; it != by_x.end() && (*it)->position <= hi; ++it) {
      const Ruling& v = **it;
      if (v.start - kReach <= h.position && h.position <= v.end + kReach) {
        // The limit counts crossings before near duplicates are dropped, so it also bounds the
        // memory of `points`.
        if (points.size() >= limits::kMaxRulingCrossings) return std::nullopt;
        points.push_back({v.position, h.position});
      }
    }
  }
  std::sort(points.begin(), points.end(), [](const RulingCrossing& a, const RulingCrossing& b) {
    const auto by_x_order = platform::compare_f32_nan_greatest(a.x, b.x);
    if (by_x_order != 0) return by_x_order < 0;
    return platform::compare_f32_nan_greatest(a.y, b.y) < 0;
  });
  std::vector<RulingCrossing> kept;
  // A point is compared with the last one kept, so (101, 50) survives after (100, 50) and (100,
  // 200). `crossing_lattice` folds such leftovers into one lattice point.
  for (const RulingCrossing& p : points)
    if (kept.empty() || !(std::fabs(p.x - kept.back().x) <= kReach && std::fabs(p.y - kept.back().y) <= kReach))
      kept.push_back(p);
  return kept;
}

namespace {

// The first index of merged `values` within reach of `v`; none when none.
std::optional<std::size_t> lattice_index(const std::vector<float>& values, float v) {
  // Kept values lie more than 3 apart, so the first one not below `v - 3` is the one `v` was
  // merged into. With 100 and 105 kept, 103 maps to 100.
  auto it = std::lower_bound(values.begin(), values.end(), v - kReach,
                             [](float a, float b) { return platform::compare_f32_nan_greatest(a, b) < 0; });
  if (it == values.end() || !(std::fabs(*it - v) <= kReach)) return std::nullopt;
  return static_cast<std::size_t>(it - values.begin());
}

std::vector<CellRect> crossing_lattice(const std::vector<RulingCrossing>& points) {
  std::vector<float> xv, yv;
  for (const RulingCrossing& p : points) xv.push_back(p.x), yv.push_back(p.y);
  const std::vector<float> xs = merge_close_values(std::move(xv));
  const std::vector<float> ys = merge_close_values(std::move(yv));
  const std::uint64_t width = xs.size();
  std::vector<std::uint64_t> keys;
  for (const RulingCrossing& p : points) {
    const auto i = lattice_index(xs, p.x);
    const auto j = lattice_index(ys, p.y);
    // The key is row-major: with 3 columns, column 1 of row 2 gives 7, and 7 % 3 and 7 / 3 bring
    // both back. Sorting the keys therefore lines up a row's crossings from left to right.
    if (i && j) keys.push_back(static_cast<std::uint64_t>(*j) * width + *i);
  }
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  // Rows of each column, ascending.
  std::vector<std::vector<std::uint32_t>> column_rows(xs.size());
  for (std::uint64_t key : keys) column_rows[key % width].push_back(static_cast<std::uint32_t>(key / width));
  auto present = [&](std::uint64_t i, std::uint64_t j) { return std::binary_search(keys.begin(), keys.end(), j * width + i); };
  std::vector<CellRect> cells;
  for (std::size_t k = 0; k < keys.size(); ++k) {
    const std::uint64_t i = keys[k] % width;
    const std::uint64_t j = keys[k] / width;
    // The next key in the same row is the nearest crossing to the right; the last crossing of a
    // row opens no cell.
    if (k + 1 >= keys.size() || keys[k + 1] / width != j) continue;
    const std::uint64_t i2 = keys[k + 1] % width;
    const auto& rows = column_rows[i];
    auto next_row = std::upper_bound(rows.begin(), rows.end(), static_cast<std::uint32_t>(j));
    if (next_row == rows.end()) continue;
    const std::uint64_t j2 = *next_row;
    // Three corners are known by now, the lower left, lower right and upper left; the cell counts
    // when the upper right is a crossing too. Where a crossing is absent in between, the cell
    // spans several columns or rows.
    if (present(i2, j2)) cells.push_back({xs[i], ys[j], xs[i2], ys[j2]});
  }
  return cells;
}

// Too few crossings: the rulings within half the drawing's width of each
// other span the lattice.
std::optional<std::vector<CellRect>> fallback_lattice(std::span<const Ruling> horizontal,
                                                      std::span<const Ruling> vertical) {
  float min_x = std::numeric_limits<float>::quiet_NaN();
  float max_x = min_x;
  for (const Ruling& h : horizontal) min_x = std::fmin(min_x, h.start), max_x = std::fmax(max_x, h.end);
  for (const Ruling& v : vertical) min_x = std::fmin(min_x, v.position), max_x = std::fmax(max_x, v.position);
  // A drawing from 50 to 450 gives a reach of 200; the floor of 1 keeps the reach at 0.5 or more
  // when the width is zero or NaN.
  const float reach = std::fmax(max_x - min_x, 1.0F) * 0.5F;
  std::vector<float> vx;
  for (const Ruling& v : vertical)
    if (!std::isnan(v.position)) vx.push_back(v.position);
  std::sort(vx.begin(), vx.end());
  auto any_vertical_in = [&](float lo, float hi) {
    if (std::isnan(lo) || std::isnan(hi)) return false;
    auto it = std::lower_bound(vx.begin(), vx.end(), lo);
    return it != vx.end() && *it <= hi;
  };
  std::vector<Ruling> h_kept;
  for (const Ruling& h : horizontal)
    if (any_vertical_in(h.start - reach, h.end + reach)) h_kept.push_back(h);
  // A vertical is kept when some kept horizontal's reach holds it: the
  // horizontals sorted by reach start with a running greatest reach end.
  std::vector<std::pair<float, float>> spans_of_h;
  for (const Ruling& h : h_kept)
    if (!std::isnan(h.start - reach) && !std::isnan(h.end + reach)) spans_of_h.emplace_back(h.start - reach, h.end + reach);
  std::sort(spans_of_h.begin(), spans_of_h.end());
  std::vector<float> best_end(spans_of_h.size());
  for (std::size_t k = 0; k < spans_of_h.size(); ++k)
    best_end[k] = k == 0 ? spans_of_h[k].second : std::max(best_end[k - 1], spans_of_h[k].second);
  std::vector<Ruling> v_kept;
  for (const Ruling& v : vertical) {
    if (std::isnan(v.position)) continue;
    auto it = std::upper_bound(spans_of_h.begin(), spans_of_h.end(), v.position,
                               [](float p, const std::pair<float, float>& s) { return p < s.first; });
    const std::size_t n = static_cast<std::size_t>(it - spans_of_h.begin());
    // The first `n` intervals start at or left of the vertical, so one of them holds it exactly
    // when their greatest end is not left of it.
    if (n > 0 && best_end[n - 1] >= v.position) v_kept.push_back(v);
  }
  if (h_kept.size() < 2 || v_kept.size() < 2) return std::vector<CellRect>{};
  return lattice_cells(h_kept, v_kept, limits::kMaxRulingCrossings);
}

std::size_t find_root(std::vector<std::size_t>& parent, std::size_t i) {
  while (parent[i] != i) {
    // Points the node at its grandparent on the way up, which shortens later walks.
    parent[i] = parent[parent[i]];
    i = parent[i];
  }
  return i;
}

}  // namespace

// Lattice edges are close-merged, so distinct values lie more than 3 pt
// apart and "within 3 pt" of two edge values means equal finite values: the
// neighbours are found by lookup instead of a scan over every later cell of
// a row.
std::vector<std::vector<std::size_t>> touching_cell_groups(const std::vector<CellRect>& cells) {
  const std::size_t n = cells.size();
  std::vector<std::size_t> parent(n);
  std::iota(parent.begin(), parent.end(), 0);
  auto unite = [&](std::size_t a, std::size_t b) {
    const std::size_t ra = find_root(parent, a);
    const std::size_t rb = find_root(parent, b);
    if (ra != rb) parent[ra] = rb;
  };
  using Key = std::tuple<float, float, float>;
  // NaN would break the order of the keys that `sort` and `lower_bound` need, so a cell with a
  // non-finite coordinate in a key is left out of that lookup.
  auto finite = [](float a, float b, float c) { return std::isfinite(a) && std::isfinite(b) && std::isfinite(c); };
  // Side by side: (y0, y1, left edge); stacked: (x0, x1, bottom edge).
  std::vector<std::pair<Key, std::size_t>> by_left, by_bottom;
  for (std::size_t i = 0; i < n; ++i) {
    const CellRect& c = cells[i];
    if (finite(c.y0, c.y1, c.x0)) by_left.push_back({{c.y0, c.y1, c.x0}, i});
    if (finite(c.x0, c.x1, c.y0)) by_bottom.push_back({{c.x0, c.x1, c.y0}, i});
  }
  std::sort(by_left.begin(), by_left.end());
  std::sort(by_bottom.begin(), by_bottom.end());
  auto join_matches = [&](const std::vector<std::pair<Key, std::size_t>>& table, const Key& key, std::size_t i) {
    // Index 0 is the smallest partner of a key, so the search lands on its first entry.
    auto it = std::lower_bound(table.begin(), table.end(), std::pair<Key, std::size_t>{key, 0});
    for (; it != table.end() && it->first == key; ++it) unite(i, it->second);
  };
  for (std::size_t i = 0; i < n; ++i) {
    const CellRect& c = cells[i];
    // Looking right and up is enough because a union works both ways. A cell with x 0 to 50 and y
    // 0 to 20 asks for (0, 20, 50), the entry of a cell that starts at 50 with the same bottom and
    // top.
    if (finite(c.y0, c.y1, c.x1)) join_matches(by_left, {c.y0, c.y1, c.x1}, i);
    if (finite(c.x0, c.x1, c.y1)) join_matches(by_bottom, {c.x0, c.x1, c.y1}, i);
  }
  std::vector<std::vector<std::size_t>> groups;
  std::vector<std::size_t> slot(n, SIZE_MAX);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t root = find_root(parent, i);
    // A group opens at its lowest member, which gives the promised order of groups and members.
    if (slot[root] == SIZE_MAX) {
      slot[root] = groups.size();
      groups.emplace_back();
    }
    groups[slot[root]].push_back(i);
  }
  return groups;
}

std::vector<CellRect> grid_cells_from_rulings(std::span<const Ruling> horizontal, std::span<const Ruling> vertical) {
  return lattice_cells(horizontal, vertical, UINT64_MAX).value_or(std::vector<CellRect>{});
}

std::optional<std::vector<RuledGrid>> ruled_grids(std::span<const Ruling> horizontal, std::span<const Ruling> vertical,
                                                  const TableDetectionConfig& config) {
  std::vector<RuledGrid> grids;
  if (horizontal.size() < 2 || vertical.size() < 2) return grids;
  auto points = ruling_crossings(horizontal, vertical);
  if (!points) {
    warn_crossings();
    return std::nullopt;
  }
  std::optional<std::vector<CellRect>> cells;
  // One cell takes four corners, so three crossings or fewer cannot form a lattice on their own.
  if (points->size() <= 3) {
    cells = fallback_lattice(horizontal, vertical);
  } else {
    cells = crossing_lattice(*points);
    if (cells->empty()) cells = lattice_cells(horizontal, vertical, limits::kMaxRulingCrossings);
  }
  if (!cells) {
    warn_crossings();
    return std::nullopt;
  }
  for (const auto& members : touching_cell_groups(*cells)) {
    RuledGrid grid;
    std::vector<float> xs, ys;
    for (std::size_t i : members) {
      const CellRect& c = (*cells)[i];
      grid.cells.push_back(c);
      xs.push_back(c.x0), xs.push_back(c.x1), ys.push_back(c.y0), ys.push_back(c.y1);
    }
    // Neighbouring cells repeat their shared edges; merging leaves one value per edge, so 5 column
    // edges mean 4 columns.
    grid.column_edges = merge_close_values(std::move(xs));
    grid.row_edges = merge_close_values(std::move(ys));
    if (grid.column_edges.size() < 2 || grid.row_edges.size() < 2) continue;
    grid.col_count = grid.column_edges.size() - 1;
    if (grid.col_count < config.min_columns || grid.col_count > config.max_columns) continue;
    grids.push_back(std::move(grid));
  }
  return grids;
}

std::vector<ExtractedTable> detect_ruled_tables(std::span<const TextSpan> spans, std::span<const ExtractedPath> paths,
                                                const TableDetectionConfig& config) {
  PageRulings rulings = collect_rulings(paths);
  normalize_horizontal_rulings(rulings.horizontal);
  normalize_horizontal_rulings(rulings.vertical);
  auto grids = ruled_grids(rulings.horizontal, rulings.vertical, config);
  if (!grids || grids->empty()) return {};
  const SpanCentreIndex index(spans);
  std::vector<ExtractedTable> tables;
  for (const RuledGrid& grid : *grids) {
    auto found = fill_ruled_grid(grid, spans, index, config);
    std::move(found.begin(), found.end(), std::back_inserter(tables));
  }
  // The merge runs first so that a wide rule can still cut what it joined; the reverse order would
  // let the merge rejoin fresh cuts.
  return split_ruled_tables(merge_ruled_tables(std::move(tables)), paths, config);
}

}  // namespace pdf_kolim
