/*
 * Wraps each string in a one-column cell, gathers cells into rows and moves the rows into one
 * table.
 */
#pragma once
// Hand-built tables from rows of cell texts.
#include <cstdint>
#include <string>
#include <vector>

#include "pdf_kolim/table.h"

namespace pdf_kolim::testing {

inline TableCell text_cell(std::string text, std::uint32_t colspan = 1) {
  TableCell cell;
  cell.text = std::move(text);
  cell.colspan = colspan;
  return cell;
}

inline ExtractedTable table_of(const std::vector<std::vector<std::string>>& texts, std::uint64_t col_count) {
  ExtractedTable table;
  // Taken as given and never compared with row lengths, so two-cell rows with a count of 3 stay
  // that way.
  table.col_count = col_count;
  for (const auto& row_texts : texts) {
    TableRow row;
    for (const std::string& t : row_texts) row.cells.push_back(text_cell(t));
    table.rows.push_back(std::move(row));
  }
  return table;
}

}  // namespace pdf_kolim::testing
