#pragma once
// Tables of the one-pass scanner: collected cell by cell, refused when they
// look like layout tables, written as pipe tables (a table nested in a cell
// as one line of that cell).
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "converter/tier1/parse.h"
#include "converter/tier1/scanner/state.h"
#include "converter/tier1/tier2_reason.h"

namespace vornet::tier1 {

// Colspans above this give up the fast path, as the tree path clamps them.
inline constexpr unsigned kMaxColspan = 1000;

// Adds a finished cell of that text to the row being filled, and ends that row.
void append_cell(TableCells& cells, std::string_view text, std::uint16_t colspan);
void finish_row(TableCells& cells);

void open_table(ScannerState& state, std::span<const TagAttribute> attributes, std::vector<TableMeta>& table_meta);
void close_table_row(ScannerState& state);
std::expected<void, Tier2Reason> close_table_cell(ScannerState& state, bool implied);
void close_caption(ScannerState& state);
std::expected<void, Tier2Reason> close_table(ScannerState& state, bool br_in_table_cells,
                                             std::vector<TableMeta>& table_meta);
// Appends the Markdown of a finished table.
void render_tier1_table(std::string& output, TableState table);

}  // namespace vornet::tier1
