#include "render/markdown/table.h"

#include <algorithm>

#include "platform/log.h"
#include "render/markdown/cells.h"

namespace dovrel::markdown {
namespace {

bool occupied(const CellText& c) { return c.covered || !c.text.empty(); }

std::size_t last_occupied(const std::vector<CellText>& row) {
  for (std::size_t i = row.size(); i > 0; --i)
    if (occupied(row[i - 1])) return i;
  return 0;
}

void write_row(std::string& out, const std::vector<CellText>& row, std::size_t width) {
  out += '|';
  for (std::size_t i = 0; i < width; ++i) {
    out += ' ';
    if (i < row.size()) out += row[i].text;
    out += " |";
  }
}

// Too wide and long for a grid: each row as a line of its cells.
std::string write_row_lines(const std::vector<std::vector<CellText>>& rows) {
  std::string out;
  for (const auto& row : rows) {
    const std::size_t end = last_occupied(row);
    if (end == 0) continue;
    if (!out.empty()) out += "\n\n";
    for (std::size_t i = 0; i < end; ++i) {
      if (i > 0) out += " / ";
      out += row[i].text;
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> render_table(const Table& table, const RenderContext& context) {
  if (table.rows.empty()) return std::nullopt;
  std::vector<std::vector<CellText>> rows = table_cell_texts(table.rows, context);
  // Rows shorter than the column count end in empty cells; they are padded
  // as they are written, and only up to the width.
  while (rows.size() > 1 && last_occupied(rows.back()) == 0) rows.pop_back();
  std::size_t width = 0;
  for (const auto& row : rows) width = std::max(width, last_occupied(row));
  if (width == 0) return std::nullopt;

  if (static_cast<std::uint64_t>(rows.size()) * width > max_table_positions) {
    LOG_WARN("dovrel::render::markdown", "table of {} rows and {} columns exceeds {} positions; written as lines",
             rows.size(), width, max_table_positions);
    return write_row_lines(rows);
  }

  std::string out;
  std::size_t body_from = 0;
  if (table.header_rows != 0) {
    write_row(out, rows[0], width);
    body_from = 1;
  } else {
    write_row(out, {}, width);
  }
  out += "\n|";
  for (std::size_t i = 0; i < width; ++i) out += " --- |";
  for (std::size_t r = body_from; r < rows.size(); ++r) {
    out += '\n';
    write_row(out, rows[r], width);
  }
  return out;
}

}  // namespace dovrel::markdown
