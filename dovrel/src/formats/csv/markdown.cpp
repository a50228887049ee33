// Delimited text straight to Markdown: the same text as rendering
// read_csv's model, without holding a model cell per field.
#include <algorithm>

#include "formats/csv/reader.h"
#include "formats/csv/record_parser.h"
#include "model/table_builder.h"
#include "render/markdown/cells.h"
#include "render/markdown/escape.h"
#include "render/markdown/table.h"

namespace dovrel {

std::string csv_to_markdown(std::string_view data) {
  std::string storage;
  const std::string_view text = csv::decode_text(data, storage);
  const char delimiter = csv::guess_delimiter(text);

  markdown::CellTexts cells;
  // Sized ahead from the input (a cell per delimiter or line end at most),
  // so the buffers are not copied as they grow.
  // The text gets room for the pipes too: the table is written over it.
  cells.text.reserve(text.size() + text.size() / 2 + 64);
  cells.cells.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), delimiter)) +
                      static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  // The texts of the leading rows, for the header vote.
  markdown::CellTexts vote;
  std::size_t kept_rows = 0;  // rows up to the last one with a non-blank field
  csv::RecordParser parser(text, delimiter);
  std::string cleaned;
  while (parser.next()) {
    const std::size_t fields = parser.field_count();
    cells.start_row();
    const bool voting = vote.rows.size() < header_vote_rows;
    if (voting) vote.start_row();
    for (std::size_t i = 0; i < fields; ++i) {
      const std::string_view raw = parser.field(i);
      // Most fields are printable ASCII that needs neither cleaning nor
      // escaping.
      const bool literal = markdown::is_literal_cell_text(raw);
      const std::string_view field = literal ? raw : csv::field_text(raw, cleaned);
      const std::size_t start = cells.text.size();
      if (literal) cells.text += field;
      else markdown::append_plain_table_cell(cells.text, field);
      cells.end_cell(start, false);
      if (voting) {
        const std::size_t vote_start = vote.text.size();
        vote.text += field;
        vote.end_cell(vote_start, false);
      }
    }
    // A field is blank exactly when its cell writes nothing: escaping only
    // adds to text that is not white space.
    if (cells.rows.back().occupied != 0) kept_rows = cells.rows.size();
  }
  storage = std::string();

  // The table builder drops trailing blank rows; so do these.
  if (kept_rows == 0) return {};
  if (kept_rows < cells.rows.size()) {
    const std::size_t end_cell = cells.rows[kept_rows].first;
    cells.text.resize(end_cell == 0 ? 0 : cells.cells[end_cell - 1] & ~markdown::CellTexts::kCoveredBit);
    cells.cells.resize(end_cell);
    cells.rows.resize(kept_rows);
  }
  // All cells are 1 x 1 and hold their field's text as one plain run.
  const bool header =
      plain_header_row_count(
          std::min(vote.rows.size(), kept_rows), [&](std::size_t r) { return vote.row_size(r); },
          [&](std::size_t r, std::size_t j) { return vote.cell(r, j); }) != 0;
  std::optional<std::string> out = markdown::write_pipe_table(std::move(cells), header);
  if (!out) return {};
  *out += '\n';
  return std::move(*out);
}

DocResult<std::string> csv_to_markdown_entry(std::string_view data) { return csv_to_markdown(data); }

}  // namespace dovrel
