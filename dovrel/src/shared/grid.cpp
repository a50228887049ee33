#include "shared/grid.h"

#include <algorithm>
#include <limits>

#include "model/table_builder.h"

namespace dovrel {
namespace {

constexpr std::int64_t kEdgeTolerance = 10;

// A cell's place; its blocks stay in the row's cell until the table takes
// them.
struct PlacedCell {
  std::vector<Block>* blocks = nullptr;
  std::uint64_t start = 0, end = 0;  // columns, end exclusive
  std::uint32_t rowspan = 1;
  bool vmerge_first = false;
  bool vmerged = false;
  bool absorbed = false;
};

// A vertical merge left open by a row: the columns it covers and the index
// of its first cell. A row's cells go left to right, so these come sorted.
struct OpenMerge {
  std::uint64_t start = 0, end = 0;
  std::size_t cell = 0;
};

// Edges within the tolerance of a kept boundary fall into it. Compared
// wide, so edges near the ends of the 64-bit range do not overflow. The
// sorted edges are thinned in place into the boundaries.
std::vector<std::int64_t> column_boundaries(const std::vector<GridRow>& rows, std::size_t cell_count) {
  std::vector<std::int64_t> edges;
  edges.reserve(cell_count);
  for (const GridRow& row : rows)
    for (const GridCell& cell : row.cells) edges.push_back(cell.right_edge);
  std::sort(edges.begin(), edges.end());
  std::size_t kept = 0;
  for (const std::int64_t e : edges)
    if (kept == 0 || static_cast<__int128>(e) - edges[kept - 1] > kEdgeTolerance) edges[kept++] = e;
  edges.resize(kept);
  return edges;
}

// Appends the row's cells, merged ones folded in, to `placed`.
void place_row(std::vector<GridCell>& cells, const std::vector<std::int64_t>& boundaries,
               std::vector<PlacedCell>& placed) {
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
    placed.emplace_back(&cell.blocks, column, end, 1u, cell.vmerge_first, cell.vmerged, false);
    column = end;
  }
}

}  // namespace

DocResult<std::optional<Block>> grid_to_table(std::vector<GridRow> rows) {
  std::uint64_t header_count = 0;
  while (header_count < rows.size() && rows[header_count].header) ++header_count;

  std::size_t cell_count = 0;
  for (const GridRow& row : rows) cell_count += row.cells.size();
  const std::vector<std::int64_t> boundaries = column_boundaries(rows, cell_count);
  // Every row's cells in one run; row r holds [row_starts[r], row_starts[r + 1]).
  std::vector<PlacedCell> placed;
  placed.reserve(cell_count);
  std::vector<std::size_t> row_starts;
  row_starts.reserve(rows.size() + 1);
  for (GridRow& row : rows) {
    row_starts.push_back(placed.size());
    place_row(row.cells, boundaries, placed);
  }
  row_starts.push_back(placed.size());
  const std::size_t row_count = rows.size();

  // A vertical merge continues only through consecutive rows whose cells
  // cover exactly the same columns.
  std::vector<OpenMerge> above, current;
  for (std::size_t r = 0; r < row_count; ++r) {
    current.clear();
    std::size_t next_open = 0;  // cells start further right as c grows
    for (std::size_t c = row_starts[r]; c < row_starts[r + 1]; ++c) {
      PlacedCell& cell = placed[c];
      if (cell.vmerged) {
        while (next_open < above.size() && above[next_open].start < cell.start) ++next_open;
        if (next_open < above.size() && above[next_open].start == cell.start && above[next_open].end == cell.end) {
          ++placed[above[next_open].cell].rowspan;
          current.push_back(OpenMerge{cell.start, cell.end, above[next_open].cell});
          cell.absorbed = true;
          continue;
        }
        cell.vmerged = false;
      }
      if (cell.vmerge_first) current.push_back(OpenMerge{cell.start, cell.end, c});
    }
    std::swap(above, current);
  }

  TableBuilder builder(false);
  builder.reserve_rows(row_count);
  for (std::size_t r = 0; r < row_count; ++r) {
    const std::size_t first = row_starts[r], last = row_starts[r + 1];
    builder.start_row(first == last ? 0 : placed[last - 1].end);
    for (std::size_t c = first; c < last; ++c) {
      PlacedCell& cell = placed[c];
      const std::uint64_t width = cell.end - cell.start;
      if (cell.absorbed) {
        for (std::uint64_t k = 0; k < width; ++k) builder.push_empty_slot();
        continue;
      }
      const auto colspan = static_cast<std::uint32_t>(std::min<std::uint64_t>(width, UINT32_MAX));
      if (auto pushed = builder.push_cell(std::move(*cell.blocks), std::max<std::uint32_t>(colspan, 1),
                                          std::max<std::uint32_t>(cell.rowspan, 1));
          !pushed)
        return std::unexpected(std::move(pushed.error()));
    }
  }
  Table table = std::move(builder).finish(false);
  if (table.rows.empty()) return std::optional<Block>();
  table.header_rows = header_row_count(table, header_count);
  return std::optional<Block>(Block{std::move(table)});
}

}  // namespace dovrel
