#pragma once
// Tables that arrive row by row with each cell's right edge and merge flags
// (RTF, Word 97), turned into model tables with column and row spans.
#include <cstdint>
#include <optional>
#include <vector>

#include "dovrel/error.h"
#include "dovrel/model.h"

namespace dovrel {

struct GridCell {
  std::vector<Block> blocks;
  std::int64_t right_edge = 0;  // in the source's horizontal unit
  bool merge_first = false;     // first cell of a horizontal merge
  bool merged = false;          // merged into the cell on its left
  bool vmerge_first = false;    // first cell of a vertical merge
  bool vmerged = false;         // merged into the cell above
};

struct GridRow {
  std::vector<GridCell> cells;
  bool header = false;
};

// A Table block, none for no rows, or the table builder's ResourceLimit.
DocResult<std::optional<Block>> grid_to_table(std::vector<GridRow> rows);

}  // namespace dovrel
