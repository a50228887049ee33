#pragma once
// Escaping of the pipes in a Markdown table cell.
#include <string>
#include <string_view>

namespace vornet {

// Every "|" becomes "\|" so that the cell cannot split its row, inside code
// spans too (a GitHub-Flavored Markdown row splits at every unescaped pipe
// and shows "\|" in a code span as "|"). Outside code spans a backslash and
// the character after it are copied as they stand, so an escaped pipe stays
// single-escaped.
std::string escape_table_cell_pipes(std::string_view text);

}  // namespace vornet

namespace vornet {

// Every "|" becomes "\|", nothing else changes: for code text in a cell,
// where no backslash escapes anything.
std::string escape_all_pipes(std::string_view text);

}  // namespace vornet
