#pragma once
// The records of a detected table: rows from the top of the page down,
// cells left to right, in PDF user space with y up. Plain values: a table
// holds copies of its spans.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

struct TableCell {
  std::string text;                  // the cell's spans joined
  std::vector<TextSpan> spans;       // copies of the spans placed in the cell
  std::vector<std::uint32_t> mcids;  // marked-content ids of those spans that carry one
  std::optional<Rect> bbox;          // union of the span boxes; absent for an empty cell
  std::uint32_t colspan = 1;
  std::uint32_t rowspan = 1;
  bool is_header = false;  // equal to the row's flag
};

struct TableRow {
  std::vector<TableCell> cells;  // cells covered by a neighbour's span are not emitted
  bool is_header = false;
};

struct ExtractedTable {
  std::vector<TableRow> rows;
  std::uint64_t col_count = 0;  // columns of the grid the table was built on
  std::optional<Rect> bbox;     // absent when the table has no placed content
  bool has_header = false;
};

}  // namespace pdf_kolim
