#pragma once
// Tables as text: aligned plain-text rendering of a detected table, the
// prepared text of a span for a cell, and trimmed pieces of cell text.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "pdf_kolim/table.h"
#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

// Widest padding of one rendered column; a longer cell is written whole so
// that one huge cell cannot multiply into every row.
inline constexpr std::size_t kMaxRenderedColumnWidth = 1024;

// One line per row ("\n" after each): columns padded to their widest text,
// numeric columns right-aligned, trailing blank columns dropped. Empty for a
// table without rows, columns or any non-blank cell.
std::string render_table_text(const ExtractedTable& table);

// A decimal floating-point number written by hand: digits with an optional
// point and exponent, or inf, infinity, nan in any case. No sign.
bool is_decimal_number_text(std::string_view text);

// A span's text prepared for a table cell: "12.50" drawn much wider than its
// glyphs is two numbers set in adjacent columns, and becomes "12 50".
std::string split_merged_decimal(const TextSpan& span);

// The pieces of `text` between line feeds, trimmed of white space, empty
// ones left out (slices of `text`).
std::vector<std::string_view> trimmed_nonempty_lines(std::string_view text);
// The trimmed texts of a row's non-blank cells, in cell order (slices of
// the cell texts).
std::vector<std::string_view> trimmed_nonempty_texts(const std::vector<TableCell>& cells);

}  // namespace pdf_kolim
