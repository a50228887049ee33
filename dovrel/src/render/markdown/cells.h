#pragma once
// Table cells: whatever blocks a cell holds, squeezed into one line.
#include <string>
#include <vector>

#include "dovrel/model.h"
#include "render/markdown/context.h"

namespace dovrel::markdown {

// The text of one slot of a table row; covered slots have empty text.
struct CellText {
  std::string text;
  bool covered = false;
};

// Appends the one-line pieces of one block of a cell (pieces may still hold
// line feeds; the cell writer turns them into "<br>").
void render_cell_blocks(const Block& block, const RenderContext& context, std::vector<std::string>& pieces);
// The cell as one line: pieces and their lines joined with "<br>", each line
// trimmed, blank lines dropped.
std::string render_table_cell(const TableSlot::Cell& cell, const RenderContext& context);
std::vector<CellText> row_cell_texts(const std::vector<TableSlot>& slots, const RenderContext& context);
std::vector<std::vector<CellText>> table_cell_texts(const std::vector<std::vector<TableSlot>>& rows,
                                                    const RenderContext& context);

}  // namespace dovrel::markdown
