#include "render/markdown/table.h"

#include <algorithm>

#include "platform/log.h"
#include "render/markdown/cells.h"

namespace dovrel::markdown {
namespace {

void write_row(std::string& out, const CellTexts& texts, std::size_t r, std::size_t width) {
  const std::size_t size = texts.row_size(r);
  out += '|';
  for (std::size_t i = 0; i < width; ++i) {
    out += ' ';
    if (i < size) out += texts.cell(r, i);
    out += " |";
  }
}

// Too wide and long for a grid: each row as a line of its cells.
std::string write_row_lines(const CellTexts& texts, std::size_t row_count) {
  std::string out;
  for (std::size_t r = 0; r < row_count; ++r) {
    const std::size_t end = texts.rows[r].occupied;
    if (end == 0) continue;
    if (!out.empty()) out += "\n\n";
    for (std::size_t i = 0; i < end; ++i) {
      if (i > 0) out += " / ";
      out += texts.cell(r, i);
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> write_pipe_table(const CellTexts& texts, bool header) {
  std::size_t row_count = texts.rows.size();
  if (row_count == 0) return std::nullopt;
  // Rows shorter than the column count end in empty cells; they are padded
  // as they are written, and only up to the width.
  while (row_count > 1 && texts.rows[row_count - 1].occupied == 0) --row_count;
  std::size_t width = 0;
  for (std::size_t r = 0; r < row_count; ++r) width = std::max(width, texts.rows[r].occupied);
  if (width == 0) return std::nullopt;

  if (static_cast<std::uint64_t>(row_count) * width > max_table_positions) {
    LOG_WARN("dovrel::render::markdown", "table of {} rows and {} columns exceeds {} positions; written as lines",
             row_count, width, max_table_positions);
    return write_row_lines(texts, row_count);
  }

  std::string out;
  out.reserve(texts.text.size() + (row_count + 2) * (width * 3 + 2));
  std::size_t body_from = 0;
  if (header) {
    write_row(out, texts, 0, width);
    body_from = 1;
  } else {
    out += '|';
    for (std::size_t i = 0; i < width; ++i) out += "  |";
  }
  out += "\n|";
  for (std::size_t i = 0; i < width; ++i) out += " --- |";
  for (std::size_t r = body_from; r < row_count; ++r) {
    out += '\n';
    write_row(out, texts, r, width);
  }
  return out;
}

std::optional<std::string> render_table(const Table& table, const RenderContext& context) {
  if (table.rows.empty()) return std::nullopt;
  return write_pipe_table(table_cell_texts(table.rows, context), table.header_rows != 0);
}

}  // namespace dovrel::markdown
