#include "render/markdown/table.h"

#include <algorithm>
#include <cstring>

#include "platform/log.h"
#include "render/markdown/cells.h"

namespace dovrel::markdown {
namespace {

// The row's cells that are written: at most `width`.
std::size_t written_cells(const CellTexts& texts, std::size_t r, std::size_t width) {
  return std::min(texts.row_size(r), width);
}

std::size_t row_bytes(const CellTexts& texts, std::size_t r, std::size_t width) {
  const std::size_t n = written_cells(texts, r, width);
  const std::size_t first = texts.rows[r].first;
  const std::uint64_t begin = first == 0 ? 0 : texts.cells[first - 1] & ~CellTexts::kCoveredBit;
  const std::uint64_t end = n == 0 ? begin : texts.cells[first + n - 1] & ~CellTexts::kCoveredBit;
  return 1 + 3 * width + static_cast<std::size_t>(end - begin);
}

// Writes at `at`, which has row_bytes() of room; returns the end.
char* write_row(char* at, const CellTexts& texts, std::size_t r, std::size_t width) {
  const std::size_t n = written_cells(texts, r, width);
  *at++ = '|';
  for (std::size_t i = 0; i < width; ++i) {
    *at++ = ' ';
    if (i < n) {
      const std::string_view cell = texts.cell(r, i);
      std::memcpy(at, cell.data(), cell.size());
      at += cell.size();
    }
    *at++ = ' ';
    *at++ = '|';
  }
  return at;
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

  // Sized first, then filled: rows of many small cells would spend their
  // time growing the string.
  const std::size_t body_from = header ? 1 : 0;
  std::size_t size = (header ? row_bytes(texts, 0, width) : 1 + 3 * width) + 2 + 6 * width;
  for (std::size_t r = body_from; r < row_count; ++r) size += 1 + row_bytes(texts, r, width);
  std::string out;
  out.resize_and_overwrite(size, [&](char* data, std::size_t) {
    char* at = data;
    if (header) {
      at = write_row(at, texts, 0, width);
    } else {
      *at++ = '|';
      for (std::size_t i = 0; i < width; ++i) at = std::copy_n("  |", 3, at);
    }
    at = std::copy_n("\n|", 2, at);
    for (std::size_t i = 0; i < width; ++i) at = std::copy_n(" --- |", 6, at);
    for (std::size_t r = body_from; r < row_count; ++r) {
      *at++ = '\n';
      at = write_row(at, texts, r, width);
    }
    return static_cast<std::size_t>(at - data);
  });
  return out;
}

std::optional<std::string> render_table(const Table& table, const RenderContext& context) {
  if (table.rows.empty()) return std::nullopt;
  return write_pipe_table(table_cell_texts(table.rows, context), table.header_rows != 0);
}

}  // namespace dovrel::markdown
