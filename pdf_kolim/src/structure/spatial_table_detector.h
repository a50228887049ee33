#pragma once
// Table candidates found from span positions, and the assembly of a grid of
// placed spans into a table record.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pdf_kolim/table.h"
#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

// A cluster of span positions along one axis: for a row band the centre y
// values, for a column band x positions.
struct SpanBand {
  std::vector<std::uint64_t> span_indices;
  float centre = 0;
  float min_centre = 0;
  float max_centre = 0;
};

// Columns left to right, rows top to bottom, and for each cell the indices
// of the page's spans placed in it.
struct CellGrid {
  std::vector<SpanBand> column_bands;
  std::vector<SpanBand> row_bands;
  std::vector<std::vector<std::vector<std::uint64_t>>> cell_span_indices;

  // Enough filled cells, a typical filled count shared by enough rows, and
  // the typical rows not falling into two unrelated groups of columns.
  bool is_plausible(std::uint64_t min_filled_cells, float min_row_consistency) const;
};

// The same grid with its cell lists in one buffer: cells[r][c] is a list
// read as in CellGrid, and building it takes one allocation rather than one
// per cell (the aligned-text detector builds a grid per column hypothesis).
class FlatCellLists {
 public:
  class Row {
   public:
    Row(const FlatCellLists& lists, std::size_t row) : lists_(&lists), first_(row * lists.cols_) {}
    std::size_t size() const { return lists_->cols_; }
    std::span<const std::uint64_t> operator[](std::size_t c) const {
      const std::size_t at = first_ + c;
      return std::span<const std::uint64_t>(lists_->members_).subspan(lists_->starts_[at],
                                                                      lists_->starts_[at + 1] - lists_->starts_[at]);
    }

   private:
    const FlatCellLists* lists_;
    std::size_t first_;
  };

  FlatCellLists() = default;
  // `cell_of[i]` is span i's cell, row * cols + column.
  FlatCellLists(std::size_t rows, std::size_t cols, std::span<const std::size_t> cell_of);
  std::size_t size() const { return rows_; }
  Row operator[](std::size_t r) const { return Row(*this, r); }

 private:
  std::size_t rows_ = 0;
  std::size_t cols_ = 0;
  std::vector<std::size_t> starts_{0};  // rows * cols + 1 offsets into members_
  std::vector<std::uint64_t> members_;
};

struct FlatCellGrid {
  std::vector<SpanBand> column_bands;  // positions only
  std::vector<SpanBand> row_bands;     // positions only
  FlatCellLists cell_span_indices;

  bool is_plausible(std::uint64_t min_filled_cells, float min_row_consistency) const;
};

struct CellSpan {
  std::uint32_t colspan = 1;
  std::uint32_t rowspan = 1;
  bool covered = false;  // absorbed by a neighbour: emits no cell
};
using CellSpanMap = std::vector<std::vector<CellSpan>>;

// The table of a grid: merges (from `spans_map`, or derived: an empty cell
// is absorbed by a neighbour whose text reaches past its band centre), the
// header guess, cell texts, span copies, mcids and boxes. Without
// `copy_spans` the table gets its texts and merges only (no span copies,
// mcids, boxes or header guess): a candidate that may be turned away costs
// less, and `copy_table_spans` completes one that is kept (for a table built
// without an explicit map).
ExtractedTable build_table_from_grid(const CellGrid& grid, std::span<const TextSpan> spans,
                                     std::optional<CellSpanMap> spans_map = std::nullopt, bool copy_spans = true);
void copy_table_spans(ExtractedTable& table, const CellGrid& grid, std::span<const TextSpan> spans);
// The same with the merges already derived for the grid (kept from the
// build, so they are not worked out twice).
ExtractedTable build_table_from_grid(const CellGrid& grid, std::span<const TextSpan> spans, const CellSpanMap& map,
                                     bool copy_spans);
void copy_table_spans(ExtractedTable& table, const CellGrid& grid, std::span<const TextSpan> spans,
                      const CellSpanMap& map);
// The same over a grid with flat cell lists.
ExtractedTable build_table_from_grid(const FlatCellGrid& grid, std::span<const TextSpan> spans,
                                     const CellSpanMap& map, bool copy_spans);
void copy_table_spans(ExtractedTable& table, const FlatCellGrid& grid, std::span<const TextSpan> spans,
                      const CellSpanMap& map);
// The cell texts of a flat grid, row by row, every cell listed (a cell a
// neighbour absorbs holds no span, so its text is empty); nothing as soon
// as `reject_row` turns down a row's texts, so the rows after it cost
// nothing.
std::optional<std::vector<std::vector<std::string>>> flat_grid_texts_unless(
    const FlatCellGrid& grid, std::span<const TextSpan> spans,
    const std::function<bool(std::span<const std::string>)>& reject_row);
// build_table_from_grid without span copies, from those texts.
ExtractedTable build_table_from_texts(const FlatCellGrid& grid, const CellSpanMap& map,
                                      std::vector<std::vector<std::string>> texts);

// The filled-grid test's blank rule: more than 0.6 of a rows x cols grid
// blank (cells absorbed by a neighbour count in the grid only).
bool blank_share_too_high(std::uint64_t blank, std::uint64_t rows, std::uint64_t cols);

// The merges of a grid without an explicit map: an empty cell is absorbed
// by its left neighbour whose text reaches past its column centre, or by
// the single-column cell above whose lowest span bottom lies below its row
// band's centre.
CellSpanMap derive_span_map(const CellGrid& grid, std::span<const TextSpan> spans);
CellSpanMap derive_span_map(const FlatCellGrid& grid, std::span<const TextSpan> spans);

// The text of one cell: its spans in reading order, lines of centres within
// 2 pt joined by `span_join_separator`, lines joined by "\n".
std::string assemble_cell_text(std::span<const std::uint64_t> members, std::span<const TextSpan> spans);

// "" when the two spans touch, a space already separates them or they meet
// at a CJK seam; " " otherwise.
std::string_view span_join_separator(const TextSpan& previous, const TextSpan& next);

// Copies / mcids of the spans at `indices`, in index order; indices past the
// end are skipped.
std::vector<TextSpan> clone_spans_at(std::span<const std::uint64_t> indices, std::span<const TextSpan> spans);
std::vector<std::uint32_t> collect_mcids_at(std::span<const std::uint64_t> indices, std::span<const TextSpan> spans);

// The smallest box enclosing both; a NaN coordinate of either side yields
// to the other's value.
Rect enclose(const Rect& held, const Rect& added);

}  // namespace pdf_kolim
