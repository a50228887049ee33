#pragma once
// Table cells: whatever blocks a cell holds, squeezed into one line.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "dovrel/model.h"
#include "render/markdown/context.h"

namespace dovrel::markdown {

// The one-line texts of a table's slots, back to back in one buffer: a
// table of many small cells costs its text and a word per slot.
struct CellTexts {
  static constexpr std::uint64_t kCoveredBit = std::uint64_t{1} << 63;
  struct Row {
    std::size_t first = 0;     // index of the row's first slot in `cells`
    std::size_t occupied = 0;  // slots up to the last covered or non-empty one
  };
  std::string text;
  std::size_t base = 0;              // where the first slot's text starts: what precedes it is kept
  std::vector<std::uint64_t> cells;  // per slot: end offset in `text`, kCoveredBit when covered
  std::vector<Row> rows;

  void start_row() { rows.push_back({cells.size(), 0}); }
  // Closes the slot whose text was appended to `text` from `start` on.
  // In the header: called once per slot of every table.
  void end_cell(std::size_t start, bool covered) {
    const std::size_t end = text.size();
    if (covered || end != start) rows.back().occupied = cells.size() - rows.back().first + 1;
    cells.push_back(covered ? end | kCoveredBit : end);
  }
  std::size_t row_size(std::size_t r) const {
    return (r + 1 < rows.size() ? rows[r + 1].first : cells.size()) - rows[r].first;
  }
  std::string_view cell(std::size_t r, std::size_t i) const {
    const std::size_t k = rows[r].first + i;
    const std::uint64_t begin = k == 0 ? base : cells[k - 1] & ~kCoveredBit;
    return std::string_view(text).substr(begin, (cells[k] & ~kCoveredBit) - begin);
  }
};

// Appends the one-line pieces of one block of a cell (pieces may still hold
// line feeds; the cell writer turns them into "<br>"). `more_follows`: more
// pieces of the cell come after this block on the same line.
void render_cell_blocks(const Block& block, const RenderContext& context, std::vector<std::string>& pieces,
                        bool more_follows = false);
// The cell as one line: pieces and their lines joined with "<br>", each line
// trimmed, blank lines dropped.
// What append_table_cell writes for a cell of one paragraph holding one
// unstyled run of `text`.
void append_plain_table_cell(std::string& out, std::string_view text);
void append_table_cell(std::string& out, const TableSlot::Cell& cell, const RenderContext& context);
std::string render_table_cell(const TableSlot::Cell& cell, const RenderContext& context);
CellTexts table_cell_texts(const std::vector<std::vector<TableSlot>>& rows, const RenderContext& context);
// Asked of each row just before its cells are written; false stops the walk.
using RowCheck = std::function<bool(const std::vector<TableSlot>& row)>;
// The same appended to `out`'s text, whose `base` is its size, with
// `before_row` asked of each row; false when it stops the walk.
bool append_table_cell_texts(CellTexts& out, const std::vector<std::vector<TableSlot>>& rows,
                             const RenderContext& context, const RowCheck& before_row);

}  // namespace dovrel::markdown
