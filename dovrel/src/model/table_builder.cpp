/*
 * Lays cells out on a grid in which each position a span covers gets its own slot. Placing a cell
 * reserves its other positions in `covered_`; later pushes consume the reservations they reach in
 * the current row, and finish() writes out those left over. A span that would overlap an earlier
 * reservation is cut short, so a position has one owner. finish() then drops blank rows at the end
 * and trims spans to the rows and slots that remain.
 */
#include "model/table_builder.h"

#include <algorithm>
#include <limits>

#include "model/text_measures.h"

namespace dovrel {
namespace {

using Position = PositionMap::Position;

// A paragraph without inlines is blank; a block of another kind counts as content.
bool block_is_blank(const Block& block) {
  const Paragraph* p = block.get_if<Paragraph>();
  return p && std::all_of(p->inlines.begin(), p->inlines.end(), inline_is_blank);
}

bool slot_is_blank(const TableSlot& slot, bool keep_covered_rows) {
  if (const auto* cell = std::get_if<TableSlot::Cell>(&slot.value))
    return std::all_of(cell->blocks.begin(), cell->blocks.end(), block_is_blank);
  // Unless covered rows are kept, a last row that exists only because a cell above spans into it
  // counts as blank and is dropped.
  return !keep_covered_rows;
}

// Zero spans set a filler apart from a real cell, whose spans are at least 1.
TableSlot::Cell filler() { return TableSlot::Cell{{}, 0, 0}; }
TableSlot::Covered covered_by(Position origin) { return TableSlot::Covered{origin.row, origin.column}; }

}  // namespace

std::vector<TableSlot>& TableBuilder::current_row() {
  if (rows_.empty()) rows_.emplace_back();
  return rows_.back();
}

DocResult<void> TableBuilder::push_cell(std::vector<Block>&& blocks, std::uint32_t colspan, std::uint32_t rowspan) {
  const std::uint64_t c = std::max<std::uint32_t>(colspan, 1);
  const std::uint64_t r = std::max<std::uint32_t>(rowspan, 1);
  const std::uint64_t extra = c * r - 1;  // below 2^64: both factors are below 2^32
  // Saturates instead of wrapping, so huge spans cannot bring the total back under the budget. The
  // charge is for the span as requested, before any clipping: 3 columns by 2 rows costs 5.
  expansion_ = extra > std::numeric_limits<std::uint64_t>::max() - expansion_ ? std::numeric_limits<std::uint64_t>::max()
                                                                               : expansion_ + extra;
  if (expansion_ > limits::kMaxExpansion.value)
    return std::unexpected(
        DocError::resource_limit(limits::kMaxExpansion, "table span expansion exceeds the content budget"));

  std::vector<TableSlot>& row_slots = current_row();
  const std::uint64_t row = rows_.size() - 1;
  std::uint64_t column = row_slots.size();
  std::uint64_t i = c, h = r;
  if (!covered_.empty()) {
    Position origin;
    // Moves past positions held by earlier cells, including the rest of the previous cell's own
    // colspan, and writes a covered slot for each.
    while (covered_.take({row, column}, origin)) {
      row_slots.emplace_back(covered_by(origin));
      ++column;
    }
    // The width is cut at the first reserved column: at column 0 with column 2 reserved, a colspan
    // of 4 becomes 2.
    for (std::uint64_t k = 1; k < c; ++k)
      if (covered_.contains({row, column + k})) {
        i = k;
        break;
      }
    // The height is checked after the width, over the narrowed columns only, so a reservation
    // beyond the cut does not shorten the cell.
    for (std::uint64_t d = 1; d < r && h == r; ++d)
      for (std::uint64_t k = 0; k < i; ++k)
        if (covered_.contains({row + d, column + k})) {
          h = d;
          break;
        }
  }
  // Built in place: no slot to move and destroy.
  row_slots.emplace_back(
      TableSlot::Cell{std::move(blocks), static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(h)});
  // Reserves the whole clipped rectangle except the cell's own position. Those in this row are
  // turned into slots by the next push, or by finish().
  for (std::uint64_t d = 0; d < h; ++d)
    for (std::uint64_t k = 0; k < i; ++k)
      if (d != 0 || k != 0) covered_.insert({row + d, column + k}, {row, column});
  return {};
}

// Fills one position and tells whether a span covered it; otherwise a filler goes in, so the row
// still advances by one slot.
bool TableBuilder::push_empty_slot() {
  std::vector<TableSlot>& row_slots = current_row();
  Position origin;
  if (!covered_.empty() && covered_.take({rows_.size() - 1, row_slots.size()}, origin)) {
    row_slots.emplace_back(covered_by(origin));
    return true;
  }
  row_slots.emplace_back(filler());
  return false;
}

Table TableBuilder::finish(bool single_cell) && {
  // Positions still reserved sit at or after their row's end: fill up to
  // each, so that slot j of every row is grid column j. Rows that never
  // came lose theirs.
  for (const auto& [at, origin] : covered_.drain_sorted()) {
    // The positions come sorted by row, so all that follow lie past the end too.
    if (at.row >= rows_.size()) break;
    std::vector<TableSlot>& row_slots = rows_[at.row];
    if (at.column < row_slots.size()) continue;
    while (row_slots.size() < at.column) row_slots.emplace_back(filler());
    // With 2 slots present and column 4 reserved, fillers take columns 2 and 3 and the covered
    // slot lands at 4.
    row_slots.emplace_back(covered_by(origin));
  }
  while (!rows_.empty() && std::all_of(rows_.back().begin(), rows_.back().end(), [&](const TableSlot& s) {
           return slot_is_blank(s, keep_covered_rows_);
         }))
    rows_.pop_back();
  for (std::size_t r = 0; r < rows_.size(); ++r) {
    for (std::size_t col = 0; col < rows_[r].size(); ++col) {
      auto* cell = std::get_if<TableSlot::Cell>(&rows_[r][col].value);
      if (!cell) continue;
      // Runs after blank rows are removed, since that can leave a span reaching past the end: a
      // rowspan of 5 in row 1 of 3 becomes 2. Fillers keep their zero spans.
      const std::uint64_t rows_left = rows_.size() - r, cols_left = rows_[r].size() - col;
      if (cell->rowspan > rows_left) cell->rowspan = static_cast<std::uint32_t>(rows_left);
      if (cell->colspan > cols_left) cell->colspan = static_cast<std::uint32_t>(cols_left);
    }
  }
  Table table;
  table.rows = std::move(rows_);
  table.single_cell = single_cell;
  return table;
}

// Builds a table without merged cells by pushing each cell with the default spans. Blank rows at
// the end are still dropped by finish(), while `header_rows` is stored as given.
Table table_from_plain_rows(std::vector<std::vector<std::vector<Block>>> rows, std::uint64_t header_rows) {
  TableBuilder builder(false);
  builder.reserve_rows(rows.size());
  for (auto& row : rows) {
    builder.start_row(row.size());
    // 1 x 1 cells request no extra positions, so the budget never binds.
    for (auto& cell : row) (void)builder.push_cell(std::move(cell));
    // Freed while hot, so the allocator hands the memory straight back.
    std::vector<std::vector<Block>>().swap(row);
  }
  Table table = std::move(builder).finish();
  table.header_rows = header_rows;
  return table;
}

}  // namespace dovrel
