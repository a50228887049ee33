#pragma once
// Tables of a PDF page as HTML, and the plain text of their cells.
#include <string>

#include "pdf_kolim/table.h"

namespace pdf_kolim {

// The cell's spans joined, one space where the spans are apart or on
// different lines; without spans the cell's text trimmed.
std::string cell_plain_text(const TableCell& cell);

// The same walk with each span escaped and in strong / em markup by its
// weight and style; without spans the trimmed text escaped.
std::string render_cell_content(const TableCell& cell);

// "<table>" with a thead of the leading header rows and a tbody of the
// rest, colspan / rowspan written when above 1; "" for a table without
// rows.
std::string render_table_html(const ExtractedTable& table);

}  // namespace pdf_kolim
