// Tables: rows and cells per nesting level, turned into model tables
// through the right edges and merge flags of their cells.
#include <algorithm>

#include "formats/rtf/state.h"
#include "model/text_measures.h"
#include "shared/grid.h"

namespace dovrel::rtf {
namespace {

// Returns whether the level's current cell holds any block once its styled run is written out. The
// level counts from 1 and must not be 0, since level - 1 is used directly as an index.
bool flush_cell_styles(RtfBodyState& s, std::size_t level) {
  table_level(s, level);
  s.tables.styled_runs[level - 1].flush(s.tables.cell_blocks[level - 1]);
  return !s.tables.cell_blocks[level - 1].empty();
}

}  // namespace

// Grows the three per-level vectors together, so one index fits them all; a first call with level
// 3 creates levels 1 to 3. Adding a deeper level can move the elements, so don't hold the returned
// reference across such a call.
RtfTableLevel& table_level(RtfBodyState& s, std::size_t level) {
  level = std::max<std::size_t>(level, 1);
  RtfTableState& t = s.tables;
  if (t.levels.size() < level) t.levels.resize(level);
  if (t.cell_blocks.size() < level) t.cell_blocks.resize(level);
  if (t.styled_runs.size() < level) t.styled_runs.resize(level);
  return t.levels[level - 1];
}

// The merge flags gathered so far belong to this boundary alone and are cleared for the next one.
void add_cell_boundary(RtfBodyState& s, std::size_t level, std::int64_t edge) {
  RtfTableLevel& lv = table_level(s, level);
  lv.boundaries.push_back(CellBoundary{edge, lv.pending_merge});
  lv.pending_merge = {};
}

void add_cell_paragraph(RtfBodyState& s, std::size_t level, BlockStyleKind kind, std::vector<Inline> inlines) {
  table_level(s, level);
  std::vector<Block>& blocks = s.tables.cell_blocks[level - 1];
  BlockStyleState& run = s.tables.styled_runs[level - 1];
  if (kind == BlockStyleKind::None) {
    // A plain paragraph ends the styled run even when it is blank and dropped itself; flushing
    // first keeps the blocks in reading order.
    run.flush(blocks);
    if (!all_blank(inlines)) blocks.emplace_back(std::in_place_type<Paragraph>, std::move(inlines));
  } else {
    run.push(kind, std::move(inlines), blocks);
  }
}

DocResult<void> finish_cell(RtfBodyState& s, std::size_t level) {
  std::vector<Inline> inlines = take_inlines(s);
  s.list_text.reset();
  add_cell_paragraph(s, level, s.group.block_kind, std::move(inlines));
  flush_cell_styles(s, level);
  // The table one level down belongs to this cell, so it has to join the cell's blocks before they
  // are moved out below.
  if (auto r = emit_nested_table(s, level + 1, level); !r) return r;
  RtfTableLevel& lv = table_level(s, level);
  std::vector<Block> blocks = std::move(s.tables.cell_blocks[level - 1]);
  s.tables.cell_blocks[level - 1].clear();
  // A cell beyond the last declared boundary keeps edge 0 and no merge flags.
  CellBoundary boundary;
  if (lv.next_cell < lv.boundaries.size()) boundary = lv.boundaries[lv.next_cell];
  ++lv.next_cell;
  lv.cells.push_back(RtfCell{std::move(blocks), boundary.edge, boundary.merge});
  return {};
}

DocResult<void> finish_row(RtfBodyState& s, std::size_t level) {
  // Content left after the last finished cell becomes one more cell of the row.
  if (flush_cell_styles(s, level) || !all_blank(s.inlines)) {
    if (auto r = finish_cell(s, level); !r) return r;
  }
  RtfTableLevel& lv = table_level(s, level);
  RtfRow row{std::move(lv.cells), lv.header};
  lv.cells.clear();
  // The boundaries stay, so the next row matches its cells against them from the first again
  // unless they are replaced.
  lv.next_cell = 0;
  if (!row.cells.empty()) lv.rows.push_back(std::move(row));
  return {};
}

DocResult<std::optional<Block>> take_level_table(RtfBodyState& s, std::size_t level) {
  if (s.tables.levels.size() < level || s.tables.levels[level - 1].rows.empty()) return std::optional<Block>{};
  RtfTableLevel lv = std::move(s.tables.levels[level - 1]);
  // The whole level starts afresh, boundaries and header flag included.
  s.tables.levels[level - 1] = RtfTableLevel{};
  std::vector<GridRow> rows;
  rows.reserve(lv.rows.size());
  for (RtfRow& row : lv.rows) {
    GridRow out;
    out.header = row.header;
    for (RtfCell& cell : row.cells)
      out.cells.push_back(
          GridCell{std::move(cell.blocks), cell.edge, cell.merge[0], cell.merge[1], cell.merge[2], cell.merge[3]});
    rows.push_back(std::move(out));
  }
  return grid_to_table(std::move(rows));
}

DocResult<void> emit_nested_table(RtfBodyState& s, std::size_t inner, std::size_t outer) {
  auto table = take_level_table(s, inner);
  if (!table) return std::unexpected(std::move(table.error()));
  if (!*table) return {};
  table_level(s, outer);
  // Styled paragraphs still waiting in the outer cell came before the table, so they are written
  // first.
  s.tables.styled_runs[outer - 1].flush(s.tables.cell_blocks[outer - 1]);
  s.tables.cell_blocks[outer - 1].push_back(std::move(**table));
  return {};
}

DocResult<void> close_open_tables(RtfBodyState& s) {
  // Goes from the deepest level outward: finishing a row can finish a cell, which takes in the
  // table one level down, and that table's last row must be complete by then.
  for (std::size_t level = s.tables.levels.size(); level >= 1; --level) {
    const bool pending = !s.tables.cell_blocks[level - 1].empty() || !s.tables.levels[level - 1].cells.empty();
    if (pending) {
      if (auto r = finish_row(s, level); !r) return r;
    }
  }
  // Tables that no cell took in above move one level outward.
  for (std::size_t level = s.tables.levels.size(); level >= 2; --level) {
    if (auto r = emit_nested_table(s, level, level - 1); !r) return r;
  }
  return flush_pending_table(s);
}

}  // namespace dovrel::rtf
