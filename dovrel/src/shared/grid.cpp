#include "shared/grid.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

#include "model/table_builder.h"

namespace dovrel {
namespace {

constexpr std::int64_t kEdgeTolerance = 10;

struct PlacedCell {
  std::vector<Block> blocks;
  std::uint64_t start = 0, end = 0;  // columns, end exclusive
  std::uint32_t rowspan = 1;
  bool vmerge_first = false;
  bool vmerged = false;
  bool absorbed = false;
};

struct RangeHash {
  std::size_t operator()(const std::pair<std::uint64_t, std::uint64_t>& r) const {
    return std::hash<std::uint64_t>()(r.first * 0x9E3779B97F4A7C15ULL ^ r.second);
  }
};
using OpenMerges =
    std::unordered_map<std::pair<std::uint64_t, std::uint64_t>, std::pair<std::size_t, std::size_t>, RangeHash>;

// Edges within the tolerance of a kept boundary fall into it. Compared
// wide, so edges near the ends of the 64-bit range do not overflow.
std::vector<std::int64_t> column_boundaries(const std::vector<GridRow>& rows) {
  std::vector<std::int64_t> edges;
  for (const GridRow& row : rows)
    for (const GridCell& cell : row.cells) edges.push_back(cell.right_edge);
  std::sort(edges.begin(), edges.end());
  std::vector<std::int64_t> kept;
  for (std::int64_t e : edges)
    if (kept.empty() || static_cast<__int128>(e) - kept.back() > kEdgeTolerance) kept.push_back(e);
  return kept;
}

std::vector<PlacedCell> place_row(std::vector<GridCell>& cells, const std::vector<std::int64_t>& boundaries) {
  std::vector<PlacedCell> placed;
  placed.reserve(cells.size());
  std::uint64_t column = 0;
  for (std::size_t i = 0; i < cells.size();) {
    GridCell& cell = cells[i++];
    std::int64_t edge = cell.right_edge;
    if (cell.merge_first) {
      while (i < cells.size() && cells[i].merged) {
        for (Block& b : cells[i].blocks) cell.blocks.push_back(std::move(b));
        edge = cells[i].right_edge;
        ++i;
      }
    }
    // The first boundary the edge reaches within the tolerance.
    const std::int64_t reach = edge < std::numeric_limits<std::int64_t>::min() + kEdgeTolerance
                                   ? std::numeric_limits<std::int64_t>::min()
                                   : edge - kEdgeTolerance;
    std::uint64_t end = boundaries.empty()
                            ? 1
                            : 1 + static_cast<std::uint64_t>(
                                      std::lower_bound(boundaries.begin(), boundaries.end(), reach) - boundaries.begin());
    end = std::max(end, column + 1);
    placed.push_back(PlacedCell{std::move(cell.blocks), column, end, 1, cell.vmerge_first, cell.vmerged, false});
    column = end;
  }
  return placed;
}

}  // namespace

DocResult<std::optional<Block>> grid_to_table(std::vector<GridRow> rows) {
  std::uint64_t header_count = 0;
  while (header_count < rows.size() && rows[header_count].header) ++header_count;

  const std::vector<std::int64_t> boundaries = column_boundaries(rows);
  std::vector<std::vector<PlacedCell>> grid;
  grid.reserve(rows.size());
  for (GridRow& row : rows) grid.push_back(place_row(row.cells, boundaries));
  rows.clear();

  // A vertical merge continues only through consecutive rows whose cells
  // cover exactly the same columns.
  OpenMerges above, current;
  for (std::size_t r = 0; r < grid.size(); ++r) {
    current.clear();
    for (std::size_t c = 0; c < grid[r].size(); ++c) {
      PlacedCell& cell = grid[r][c];
      const std::pair range{cell.start, cell.end};
      if (cell.vmerged) {
        if (const auto open = above.find(range); open != above.end()) {
          ++grid[open->second.first][open->second.second].rowspan;
          current[range] = open->second;
          cell.absorbed = true;
          continue;
        }
        cell.vmerged = false;
      }
      if (cell.vmerge_first) current[range] = {r, c};
    }
    std::swap(above, current);
  }

  TableBuilder builder(false);
  builder.reserve_rows(grid.size());
  for (std::vector<PlacedCell>& row : grid) {
    builder.start_row(row.empty() ? 0 : row.back().end);
    for (PlacedCell& cell : row) {
      const std::uint64_t width = cell.end - cell.start;
      if (cell.absorbed) {
        for (std::uint64_t k = 0; k < width; ++k) builder.push_empty_slot();
        continue;
      }
      const auto colspan = static_cast<std::uint32_t>(std::min<std::uint64_t>(width, UINT32_MAX));
      if (auto placed = builder.push_cell(std::move(cell.blocks), std::max<std::uint32_t>(colspan, 1),
                                          std::max<std::uint32_t>(cell.rowspan, 1));
          !placed)
        return std::unexpected(std::move(placed.error()));
    }
  }
  Table table = std::move(builder).finish(false);
  if (table.rows.empty()) return std::optional<Block>();
  table.header_rows = header_row_count(table, header_count);
  return std::optional<Block>(Block{std::move(table)});
}

}  // namespace dovrel
