#pragma once
// The plain text of each row of a detected table, as redaction and the
// HTML output compare page text against it.
#include <span>
#include <string>
#include <vector>

#include "pdf_kolim/table.h"

namespace pdf_kolim {

// One text per row: the plain text of its cells joined with one space.
std::vector<std::string> row_plain_texts(std::span<const TableRow> rows);

}  // namespace pdf_kolim
