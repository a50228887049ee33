#pragma once
// Lays table cells out on a grid, row by row: spans reserve the positions
// they cover, holes at row ends are filled, trailing blank rows dropped, and
// spans that would expand past the budget are refused.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "dovrel/error.h"
#include "dovrel/model.h"
#include "model/position_map.h"

namespace dovrel {

class TableBuilder {
 public:
  // `keep_covered_rows`: a trailing row of covered positions is content
  // (sheet grids), not a blank row to drop.
  explicit TableBuilder(bool keep_covered_rows = false) : keep_covered_rows_(keep_covered_rows) {}

  // `expected_slots` only sizes the row ahead.
  void start_row(std::size_t expected_slots = 0) { rows_.emplace_back().reserve(expected_slots); }
  void reserve_rows(std::size_t rows) { rows_.reserve(rows); }
  // Places a cell at the current row's first free column; spans of 0 count
  // as 1. Fails with ResourceLimit (max_expansion) once the extra positions
  // requested by all spans exceed the budget; the builder is then done.
  DocResult<void> push_cell(std::vector<Block>&& blocks, std::uint32_t colspan = 1, std::uint32_t rowspan = 1);
  // The same with a copy of `blocks`.
  DocResult<void> push_cell(const std::vector<Block>& blocks, std::uint32_t colspan = 1, std::uint32_t rowspan = 1) {
    return push_cell(std::vector<Block>(blocks), colspan, rowspan);
  }
  // Fills the next position with what belongs there: Covered when a span
  // reserved it (true), else an empty filler cell (false). For source cells
  // without content of their own.
  bool push_empty_slot();
  // The dense table, header_rows 0.
  Table finish(bool single_cell = false) &&;

 private:
  std::vector<TableSlot>& current_row();

  std::vector<std::vector<TableSlot>> rows_;
  PositionMap covered_;
  std::uint64_t expansion_ = 0;
  bool keep_covered_rows_;
};

// A table of 1 x 1 cells (CSV, chart data); cannot fail.
Table table_from_plain_rows(std::vector<std::vector<std::vector<Block>>> rows, std::uint64_t header_rows);

// The rows the header vote reads: the first row and up to 50 below it.
inline constexpr std::size_t header_vote_rows = 51;

// How many leading rows are header rows: `declared` (capped at the row
// count) when the source says, otherwise a vote over the columns on whether
// the first row labels the rows below.
std::uint64_t header_row_count(const Table& table, std::uint64_t declared);

// The same vote for a table of 1 x 1 cells held elsewhere: `row_count`
// rows, `row_size(r)` cells in row r, `text(r, j)` the plain text of cell j.
// Only the first header_vote_rows rows are read.
std::uint64_t plain_header_row_count(std::size_t row_count, const std::function<std::size_t(std::size_t)>& row_size,
                                     const std::function<std::string_view(std::size_t, std::size_t)>& text);

enum class CellTextKind : std::uint8_t { Empty, Number, Boolean, Date, Text };
// The kind of a cell's text, as the header vote sees it.
CellTextKind cell_text_kind(std::string_view text);

}  // namespace dovrel
