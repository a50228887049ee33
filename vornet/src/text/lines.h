#pragma once
// Line-wise edits of finished Markdown: splitting at line feeds, joining a
// block's lines into one table-cell line, and the final tidy of line ends.
#include <string>
#include <string_view>
#include <vector>

namespace vornet {

// The pieces between line feeds, as views in order; a text ending in "\n"
// gives a final empty piece, an empty text one empty piece.
std::vector<std::string_view> split_at_line_feeds(std::string_view text);

// The lines, each trimmed of Unicode white space, empty ones dropped, joined
// with "<br>" when `br` is set, else with one space.
std::string join_cell_lines(std::string_view text, bool br);

// Each line loses its trailing spaces and tabs, except that a line ending in
// two spaces (a hard break) keeps exactly two; the text ends with exactly one
// line feed; a text of only line feeds becomes empty.
void normalize_line_ends(std::string& buffer);

// Every run of three or more line feeds becomes two.
void collapse_blank_line_runs(std::string& buffer);

// normalize_line_ends, then collapse_blank_line_runs, in one pass.
void tidy_line_ends(std::string& buffer);

}  // namespace vornet
