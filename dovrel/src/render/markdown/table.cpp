#include "render/markdown/table.h"

#include <algorithm>
#include <cstring>

#include "platform/log.h"
#include "platform/short_copy.h"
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
  const std::uint64_t begin = first == 0 ? texts.base : texts.cells[first - 1] & ~CellTexts::kCoveredBit;
  const std::uint64_t end = n == 0 ? begin : texts.cells[first + n - 1] & ~CellTexts::kCoveredBit;
  return 1 + 3 * width + static_cast<std::size_t>(end - begin);
}

// Writes row r so that it ends at `end`, reading its cells from `data`
// (the cell texts); returns where it starts. Cells move only towards the
// end: what precedes a cell in the output is at least what precedes it in
// the texts (cells past the width are empty), so rows written from the last
// one backwards never overwrite a cell not yet read.
char* write_row_backwards(char* data, char* end, const CellTexts& texts, std::size_t r, std::size_t width) {
  const std::size_t n = written_cells(texts, r, width);
  const std::size_t first = texts.rows[r].first;
  for (std::size_t i = width; i-- > 0;) {
    *--end = '|';
    *--end = ' ';
    if (i < n) {
      const std::size_t k = first + i;
      const std::uint64_t begin = k == 0 ? texts.base : texts.cells[k - 1] & ~CellTexts::kCoveredBit;
      const std::uint64_t stop = texts.cells[k] & ~CellTexts::kCoveredBit;
      end -= stop - begin;
      // Most cells are a word or two: a few loads and stores. From four
      // bytes on they read the whole text before writing, so an overlap is
      // safe as with memmove; shorter ones go byte by byte.
      if (stop - begin >= 4 && stop - begin <= 32) platform::copy_short_bytes(end, data + begin, stop - begin);
      else std::memmove(end, data + begin, stop - begin);
    }
    *--end = ' ';
  }
  *--end = '|';
  return end;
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

namespace {

// Turns the texts after `texts.base` into the table, in place; false, the
// text after the base then undefined, when the table writes nothing.
bool write_pipe_table_in_place(CellTexts& texts, bool header) {
  std::size_t row_count = texts.rows.size();
  if (row_count == 0) return false;
  // Rows shorter than the column count end in empty cells; they are padded
  // as they are written, and only up to the width.
  while (row_count > 1 && texts.rows[row_count - 1].occupied == 0) --row_count;
  std::size_t width = 0;
  for (std::size_t r = 0; r < row_count; ++r) width = std::max(width, texts.rows[r].occupied);
  if (width == 0) return false;

  if (static_cast<std::uint64_t>(row_count) * width > max_table_positions) {
    LOG_WARN("dovrel::render::markdown", "table of {} rows and {} columns exceeds {} positions; written as lines",
             row_count, width, max_table_positions);
    const std::string lines = write_row_lines(texts, row_count);
    texts.text.resize(texts.base);
    texts.text += lines;
    return true;
  }

  // Sized first, then filled: rows of many small cells would spend their
  // time growing the string.
  const std::size_t body_from = header ? 1 : 0;
  std::size_t size = (header ? row_bytes(texts, 0, width) : 1 + 3 * width) + 2 + 6 * width;
  for (std::size_t r = body_from; r < row_count; ++r) size += 1 + row_bytes(texts, r, width);
  // Written over the cell texts from the back: no second buffer of the
  // table's size. One byte more of room takes the caller's final newline.
  std::string& out = texts.text;
  const std::size_t total = texts.base + size;
  if (out.capacity() < total + 1) out.reserve(total + 1);
  out.resize_and_overwrite(total, [&](char* data, std::size_t) {
    char* at = data + total;
    for (std::size_t r = row_count; r-- > body_from;) {
      at = write_row_backwards(data, at, texts, r, width);
      *--at = '\n';
    }
    for (std::size_t i = width; i-- > 0;) at = std::copy_backward(" --- |", " --- |" + 6, at);
    *--at = '|';
    *--at = '\n';
    if (header) {
      at = write_row_backwards(data, at, texts, 0, width);
    } else {
      for (std::size_t i = width; i-- > 0;) at = std::copy_backward("  |", "  |" + 3, at);
      *--at = '|';
    }
    return total;
  });
  return true;
}

}  // namespace

std::optional<std::string> write_pipe_table(CellTexts&& texts, bool header) {
  if (!write_pipe_table_in_place(texts, header)) return std::nullopt;
  return std::move(texts.text);
}

std::optional<std::string> render_table(const Table& table, const RenderContext& context) {
  if (table.rows.empty()) return std::nullopt;
  return write_pipe_table(table_cell_texts(table.rows, context), table.header_rows != 0);
}

bool append_table(std::string& out, const Table& table, const RenderContext& context, const RowCheck& before_row) {
  if (table.rows.empty()) return false;
  const std::size_t start = out.size();
  CellTexts texts;
  texts.text = std::move(out);
  texts.base = start;
  const bool written = append_table_cell_texts(texts, table.rows, context, before_row) &&
                       write_pipe_table_in_place(texts, table.header_rows != 0);
  out = std::move(texts.text);
  if (!written) out.resize(start);
  return written;
}

}  // namespace dovrel::markdown
