/*
 * Renders a table in two passes: the first fixes how many columns each row takes and the widest
 * row, the second writes the cells. A cell with spans is built span by span, with emphasis markers
 * that open and close as the style changes; one without spans uses its plain text. Both go through
 * the same escaping, since a bare '|' or a line break would end the cell or the row. Short rows
 * are padded to the widest.
 */
#include "pipeline/converters/markdown_table.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "document/spans/span_text_output.h"
#include "pdf_kolim/limits.h"
#include "pipeline/converters/span_tests.h"
#include "platform/unicode_props.h"

namespace pdf_kolim {
namespace {

// The columns each cell of the row spans beyond its first. A row may span
// up to kMaxMarkdownTableColumns columns (or one per cell when it has more
// cells); larger colspans are clipped, never the cells.
std::vector<std::uint64_t> extra_columns(const TableRow& row) {
  const std::uint64_t cells = row.cells.size();
  const std::uint64_t budget = std::max<std::uint64_t>(limits::kMaxMarkdownTableColumns, cells);
  std::uint64_t room = budget - cells;
  std::vector<std::uint64_t> extras;
  extras.reserve(row.cells.size());
  for (const TableCell& cell : row.cells) {
    // `room` is handed out from left to right: with 3 columns to spare, colspans 3 and 4 give 2
    // and 1 extra columns. A colspan of 0 counts as 1, which also keeps the subtraction from
    // wrapping.
    const std::uint64_t extra = std::min<std::uint64_t>(std::max<std::uint32_t>(cell.colspan, 1) - 1, room);
    room -= extra;
    extras.push_back(extra);
  }
  return extras;
}

// '|' escaped, line breaks (also a lone "\r", which renderers read as one)
// turned into spaces.
void append_cell_piece(std::string& out, std::string_view text) {
  for (const char c : text) {
    if (c == '|') out.append("\\|");
    else if (c == '\n' || c == '\r') out.push_back(' ');
    else out.push_back(c);
  }
}

bool is_bold(const TextSpan& span, bool suppress, const ConverterOptions& options) {
  if (suppress) return false;
  const auto weight = static_cast<std::uint16_t>(span.font_weight);
  if (weight != 600 && weight != 700 && weight != 800 && weight != 900) return false;
  return options.bold_blank_spans || !platform::unicode::trim_white_space(span.text).empty();
}

bool needs_separator(const std::string& text, const TextSpan& prev, const TextSpan& span) {
  if (text.ends_with(' ') || span.text.starts_with(' ')) return false;
  if (needs_space_between_spans(prev, span) || span.split_boundary_before) return true;
  // Text on a new line of the cell needs a space too: at a font size of 10, a step of 5 or more in
  // y counts.
  const float size = std::fmax(std::fmax(prev.font_size, span.font_size), 1.0F);
  return std::fabs(prev.bbox.y - span.bbox.y) >= 0.5F * size;
}

std::string styled_cell_text(const TableCell& cell, bool suppress_bold, const ConverterOptions& options) {
  std::string text;
  bool bold = false, italic = false;
  const TextSpan* prev = nullptr;
  for (const TextSpan& span : cell.spans) {
    const bool span_bold = is_bold(span, suppress_bold, options);
    const bool span_italic = span.is_italic;
    const bool restyle = span_bold != bold || span_italic != italic;
    // Old markers close before the separating space and new ones open after it, as in "**Total**
    // *net*"; a marker with the space on its inner side would not be read as emphasis.
    if (restyle) {
      if (italic) text.push_back('*');
      if (bold) text.append("**");
    }
    if (prev != nullptr && needs_separator(text, *prev, span)) text.push_back(' ');
    if (restyle) {
      if (span_bold) text.append("**");
      if (span_italic) text.push_back('*');
      bold = span_bold;
      italic = span_italic;
    }
    std::string raw;
    append_span_text(raw, span);
    std::string piece;
    append_cell_piece(piece, raw);
    std::string_view view = piece;
    // A space right after an opening marker would stop it from opening. For a piece of nothing but
    // spaces the search gives npos, and the minimum then empties the view.
    if ((span_bold || span_italic) && text.ends_with('*')) view.remove_prefix(std::min(view.find_first_not_of(' '), view.size()));
    text.append(view);
    prev = &span;
  }
  // Closing markers go before trailing white space, since they would not close after it.
  if (bold || italic) {
    const std::size_t kept = platform::unicode::trim_white_space_end(text).size();
    const std::string tail = text.substr(kept);
    text.resize(kept);
    if (italic) text.push_back('*');
    if (bold) text.append("**");
    text.append(tail);
  }
  return text;
}

std::string cell_text(const TableCell& cell, bool suppress_bold, const ConverterOptions& options) {
  if (!cell.spans.empty()) return styled_cell_text(cell, suppress_bold, options);
  std::string text;
  append_cell_piece(text, cell.text);
  return text;
}

}  // namespace

std::string render_markdown_table(const ExtractedTable& table, const ConverterOptions& options) {
  const std::vector<TableRow>& rows = table.rows;
  if (rows.empty()) return {};
  std::size_t header_rows = 1;
  // Without the header flag the first row serves as header, as pipe tables need one; when all rows
  // are marked as header the count also stays at one.
  if (table.has_header) {
    const auto first_plain = std::find_if(rows.begin(), rows.end(), [](const TableRow& r) { return !r.is_header; });
    if (first_plain != rows.end()) header_rows = static_cast<std::size_t>(first_plain - rows.begin());
  }
  std::vector<std::vector<std::uint64_t>> extras;
  extras.reserve(rows.size());
  std::uint64_t columns = 0;
  for (const TableRow& row : rows) {
    extras.push_back(extra_columns(row));
    std::uint64_t spanned = row.cells.size();
    for (const std::uint64_t extra : extras.back()) spanned += extra;
    columns = std::max(columns, spanned);
  }

  std::string out;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    // Renderers usually show header cells bold as it is, so their bold markers are left out. A
    // table with no rows after the header keeps them.
    const bool suppress_bold = rows.size() > header_rows && r < header_rows;
    out.push_back('|');
    std::uint64_t spanned = 0;
    for (std::size_t c = 0; c < rows[r].cells.size(); ++c) {
      out.push_back(' ');
      out.append(platform::unicode::trim_white_space(cell_text(rows[r].cells[c], suppress_bold, options)));
      out.push_back(' ');
      // A cell "a" with colspan 2 gives "| a | |": the text and one empty column.
      for (std::uint64_t k = 0; k < extras[r][c]; ++k) out.append("| ");
      out.push_back('|');
      spanned += 1 + extras[r][c];
    }
    for (std::uint64_t c = spanned; c < columns; ++c) out.append(" |");
    out.push_back('\n');
    if (r + 1 == header_rows) {
      out.push_back('|');
      for (std::uint64_t c = 0; c < columns; ++c) out.append("---|");
      out.push_back('\n');
    }
  }
  return out;
}

}  // namespace pdf_kolim
