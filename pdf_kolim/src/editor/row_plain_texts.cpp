/*
 * Flattens table rows so that text i belongs to row i: a row without cells still gives an empty
 * string, and an empty cell keeps its separating space.
 */
#include "editor/row_plain_texts.h"

#include "pipeline/converters/html/table_html.h"

namespace pdf_kolim {

std::vector<std::string> row_plain_texts(std::span<const TableRow> rows) {
  std::vector<std::string> texts;
  texts.reserve(rows.size());
  for (const TableRow& row : rows) {
    std::string text;
    for (std::size_t i = 0; i < row.cells.size(); ++i) {
      if (i > 0) text.push_back(' ');
      text += cell_plain_text(row.cells[i]);
    }
    texts.push_back(std::move(text));
  }
  return texts;
}

}  // namespace pdf_kolim
