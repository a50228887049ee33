#pragma once
// The worksheet record every workbook reader fills, and its layout as one
// table: hidden rows and columns removed, the sheet trimmed to its content,
// merges turned into spans, checkboxes placed in their cells, all under the
// per-workbook extent and per-sheet merge budgets.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "dovrel/error.h"
#include "dovrel/model.h"
#include "render/markdown/cells.h"

namespace dovrel::sheet {

inline constexpr std::uint32_t kMaxSheetRow = 1'048'575;
inline constexpr std::uint32_t kMaxSheetColumn = 16'383;

// (row, column) as one key, row-major.
inline std::uint64_t cell_key(std::uint32_t row, std::uint32_t column) {
  return (static_cast<std::uint64_t>(row) << 32) | column;
}

// Zero-based, inclusive, first <= last on both axes.
struct MergeRegion {
  std::uint32_t first_row = 0;
  std::uint32_t first_column = 0;
  std::uint32_t last_row = 0;
  std::uint32_t last_column = 0;
  friend bool operator==(const MergeRegion&, const MergeRegion&) = default;
};

struct FormControl {
  std::string label;
  bool checked = false;
  friend bool operator==(const FormControl&, const FormControl&) = default;
};

// A sheet's cell texts in arrival order; a later text for a cell replaces
// the earlier one. Readers store cells row by row, so keeping them in a
// list and sorting only when they arrive out of order is far cheaper than a
// hash map of every cell.
class CellTextList {
 public:
  using Entry = std::pair<std::uint64_t, std::string>;  // cell_key, non-empty text

  void insert_or_assign(std::uint64_t key, std::string text) {
    entries_.emplace_back(key, std::move(text));
    if (entries_.size() >= compact_at_) compact();
  }
  std::string& operator[](std::uint64_t key) { return entries_.emplace_back(key, std::string()).second; }
  // One entry per cell, the last stored, sorted by key.
  std::vector<Entry> take_sorted() && {
    compact();
    return std::move(entries_);
  }

 private:
  // Sorts by key and keeps the last entry of each cell, so rewrites of the
  // same cells cannot grow the list past twice the cells it holds.
  void compact();

  std::vector<Entry> entries_;
  std::size_t compact_at_ = std::size_t{1} << 20;
};

struct SheetContent {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> hidden_column_ranges;  // first, last; inclusive
  std::vector<MergeRegion> merge_regions;                                     // document order
  CellTextList cell_texts;
  std::map<std::uint64_t, std::vector<FormControl>> form_controls;            // cell_key -> controls
  std::vector<std::uint32_t> hidden_rows;                                     // any order, repeats allowed
};

// A cell's inlines: its text, then each control as a checkbox with its label.
std::vector<Inline> cell_inlines_with_controls(const std::string* text, const std::vector<FormControl>& controls);

// The sheet's table, or none when nothing visible holds content. `extent`
// counts the grid positions of every sheet of the workbook so far.
DocResult<std::optional<Table>> build_sheet_grid(SheetContent content, std::uint64_t& extent);

// A sheet of plain cells laid out as the Markdown cell texts its table
// renders to, without a model cell per cell.
struct PlainSheetCells {
  markdown::CellTexts cells;
  bool header = false;  // the header vote's answer
};

// Whether the sheet holds only plain texts (no merges, no controls), which
// plain_sheet_cells lays out exactly as build_sheet_grid and the table
// writer would.
bool is_plain_sheet(const SheetContent& content);

// The cell texts of a plain sheet; none when build_sheet_grid gives none.
// Charges `extent` and fails as build_sheet_grid does.
DocResult<std::optional<PlainSheetCells>> plain_sheet_cells(SheetContent content, std::uint64_t& extent);

}  // namespace dovrel::sheet
