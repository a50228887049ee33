/*
 * Renders extracted tables row by row, and cell text both as HTML and as plain text. Both cell
 * forms share walk_cell, which places the spaces between spans and leaves the writing of a span to
 * the function passed in, so spacing rules are kept in one place.
 */
#include "pipeline/converters/html/table_html.h"

#include <cmath>
#include <string_view>

#include "document/spans/span_text_output.h"
#include "pipeline/converters/html/html_escape.h"
#include "pipeline/converters/span_tests.h"
#include "platform/unicode_props.h"

namespace pdf_kolim {
namespace {

// Whether a space goes between two spans of one cell: the spans are apart,
// or they sit on lines at least half a font size apart.
bool space_between(const std::string& out, const TextSpan& prev, const TextSpan& next) {
  // Nothing is added at the start of a cell or next to an existing space.
  if (out.empty() || out.back() == ' ' || next.text.starts_with(' ')) return false;
  if (needs_space_between_spans(prev, next)) return true;
  // The floor of 1 matters for sizes of 0: the limit would otherwise be 0, and spans at the same
  // height would count as separate lines. Sizes 10 and 8 give a limit of 5.
  const float size = std::fmax(std::fmax(prev.font_size, next.font_size), 1.0F);
  return std::fabs(prev.bbox.y - next.bbox.y) >= 0.5F * size;
}

template <typename AppendSpan>
std::string walk_cell(const TableCell& cell, AppendSpan append) {
  std::string out;
  for (std::size_t i = 0; i < cell.spans.size(); ++i) {
    if (i > 0 && space_between(out, cell.spans[i - 1], cell.spans[i])) out.push_back(' ');
    append(out, cell.spans[i]);
  }
  return out;
}

void append_row(std::string& out, const TableRow& row, bool header) {
  const std::string_view tag = header ? "th" : "td";
  out += "<tr>";
  for (const TableCell& cell : row.cells) {
    out += '<';
    out += tag;
    // Spans of 1 or less are left out, since 1 is the HTML default.
    if (cell.colspan > 1) out += " colspan=\"" + std::to_string(cell.colspan) + "\"";
    if (cell.rowspan > 1) out += " rowspan=\"" + std::to_string(cell.rowspan) + "\"";
    out += '>';
    out += render_cell_content(cell);
    out += "</";
    out += tag;
    out += '>';
  }
  out += "</tr>\n";
}

}  // namespace

std::string cell_plain_text(const TableCell& cell) {
  if (cell.spans.empty()) return std::string(platform::unicode::trim_white_space(cell.text));
  return walk_cell(cell, [](std::string& out, const TextSpan& span) { append_span_text(out, span); });
}

std::string render_cell_content(const TableCell& cell) {
  if (cell.spans.empty()) return html_escape(platform::unicode::trim_white_space(cell.text));
  return walk_cell(cell, [](std::string& out, const TextSpan& span) {
    // The span is written to its own buffer first, so escaping touches its text and not the tags
    // already in `out`.
    std::string plain;
    append_span_text(plain, span);
    const std::string text = html_escape(plain);
    const bool bold = is_bold_weight(span.font_weight);
    if (bold && span.is_italic) {
      out += "<strong><em>" + text + "</em></strong>";
    } else if (bold) {
      out += "<strong>" + text + "</strong>";
    } else if (span.is_italic) {
      out += "<em>" + text + "</em>";
    } else {
      out += text;
    }
  });
}

std::string render_table_html(const ExtractedTable& table) {
  if (table.rows.empty()) return {};
  std::string out = "<table>\n";
  // Counts the unbroken run of header rows from the top; a header row after the first body row is
  // written in the body with ordinary cells.
  std::size_t headers = 0;
  while (headers < table.rows.size() && table.rows[headers].is_header) ++headers;
  if (headers > 0) {
    out += "<thead>\n";
    for (std::size_t i = 0; i < headers; ++i) append_row(out, table.rows[i], true);
    out += "</thead>\n";
  }
  // A table made up of header rows alone gets no empty body.
  if (headers < table.rows.size()) {
    out += "<tbody>\n";
    for (std::size_t i = headers; i < table.rows.size(); ++i) append_row(out, table.rows[i], false);
    out += "</tbody>\n";
  }
  out += "</table>\n";
  return out;
}

}  // namespace pdf_kolim
