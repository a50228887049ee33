#include "converter/tier1/scanner/tables.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "converter/handler_helpers.h"
#include "converter/tier1/scanner/blocks.h"
#include "converter/tier1/scanner/lists.h"
#include "platform/short_copy.h"
#include "platform/unicode_props.h"
#include "text/lines.h"
#include "text/table_cell_escape.h"

namespace vornet::tier1 {

namespace {

// Characters of UTF-8 text: the bytes that are not continuation bytes,
// eight at a time.
std::size_t char_count(std::string_view text) {
  const std::size_t size = text.size();
  // Bit 7 of each byte set and bit 6 clear: 10xxxxxx. The bytes' bits are
  // summed by one multiply (no population count in the base instruction set).
  const auto continuations = [](std::uint64_t w) {
    const std::uint64_t bits = (w & ~(w << 1) & 0x8080808080808080ull) >> 7;
    return static_cast<std::size_t>((bits * 0x0101010101010101ull) >> 56);
  };
  std::size_t continuation = 0, i = 0;
  for (; i + 8 <= size; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, text.data() + i, 8);
    continuation += continuations(w);
  }
  // Most cells are short: the bytes left are read as the end of the last
  // eight (or four) bytes of the text, the ones counted already shifted out.
  const std::size_t left = size - i;
  if (left == 0) return size - continuation;
  if constexpr (std::endian::native == std::endian::little) {
    if (size >= 8) {
      std::uint64_t w;
      std::memcpy(&w, text.data() + size - 8, 8);
      return size - continuation - continuations(w >> (8 * (8 - left)));
    }
    if (size >= 4) {
      std::uint32_t lo, hi;
      std::memcpy(&lo, text.data(), 4);
      std::memcpy(&hi, text.data() + size - 4, 4);
      return size - continuations(lo) - continuations(std::uint64_t{hi} >> (8 * (8 - size)));
    }
  }
  for (; i < size; ++i) continuation += (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
  return size - continuation;
}

// What a finished cell's text holds, as the cell record needs it.
struct CellBytes {
  bool pipe = false;
  bool line_feed = false;
  std::size_t chars = 0;
};

constexpr std::size_t kShortCell = 24;

CellBytes short_cell_bytes(std::string_view text) {
  bool pipe = false, line_feed = false;
  std::size_t continuation = 0;
  for (const char c : text) {
    pipe |= c == '|';
    line_feed |= c == '\n';
    continuation += (static_cast<unsigned char>(c) & 0xC0) == 0x80;
  }
  return CellBytes{pipe, line_feed, text.size() - continuation};
}

CellBytes long_cell_bytes(std::string_view text) {
  return CellBytes{text.find('|') != std::string_view::npos, text.find('\n') != std::string_view::npos,
                   char_count(text)};
}

void end_with_blank_line_if_any(std::string& out) {
  if (out.empty() || out.ends_with("\n\n")) return;
  out += out.ends_with('\n') ? "\n" : "\n\n";
}

using Layout = TableLayout;

// Calls f(cell, column) for each cell of the finished rows, and row_end()
// after each row.
template <typename F, typename E>
void for_each_cell(const TableState& table, F&& f, E&& row_end) {
  const Cell* cells = table.cells.data();
  std::size_t first = 0;
  for (const std::size_t end : table.row_ends) {
    std::size_t col = 0;
    for (std::size_t k = first; k < end; ++k) {
      f(cells[k], col);
      col += cells[k].colspan;
    }
    row_end();
    first = end;
  }
}

// Fills `layout`, whose storage is kept.
void measure_into(Layout& layout, const TableState& table) {
  layout.columns = 0;
  std::size_t sum = 0;
  for_each_cell(table, [&](const Cell& cell, std::size_t) { sum += cell.colspan; },
                [&] {
                  layout.columns = std::max(layout.columns, sum);
                  sum = 0;
                });
  layout.widths.assign(layout.columns, 0);
  for_each_cell(
      table,
      [&](const Cell& cell, std::size_t col) {
        if (col < layout.columns) layout.widths[col] = std::max(layout.widths[col], cell.chars);
      },
      [] {});
}

Layout measure(const TableState& table) {
  Layout layout;
  measure_into(layout, table);
  return layout;
}

// Bytes the pipe table would take, and the bytes of cell text it holds.
std::pair<std::uint64_t, std::uint64_t> rendered_size(const TableState& table, const Layout& layout) {
  std::uint64_t total = 2 * table.row_count(), text = 0;
  for_each_cell(
      table,
      [&](const Cell& cell, std::size_t col) {
        text += cell.length;
        total += 1 + cell.length + 2ull * cell.colspan;
        if (col < layout.columns && layout.widths[col] > cell.chars) total += layout.widths[col] - cell.chars;
      },
      [] {});
  for (const std::size_t w : layout.widths) total += std::max<std::size_t>(w, 3) + 3;
  return {total + 8, text};
}

// The Markdown of a finished table whose layout is known.
void render_measured(std::string& output, const TableState& table, const Layout& layout);

}  // namespace

void append_cell(TableCells& cells, std::string_view text, std::uint16_t colspan) {
  Cell& cell = cells.cells.emplace_back();
  cell.start = cells.cell_bytes.size();
  cell.length = text.size();
  cell.chars = char_count(text);
  cell.colspan = colspan;
  cells.cell_bytes.append(text);
}

void finish_row(TableCells& cells) {
  cells.row_ends.push_back(cells.cells.size());
  cells.row_start = cells.cells.size();
}

void open_table(ScannerState& state, std::span<const TagAttribute> attributes, std::vector<TableMeta>& table_meta) {
  TableState& table = state.tables.emplace_back();
  table.nested = state.tables.size() > 1;
  static_cast<TableCells&>(table) = std::move(state.spare_cells);
  state.spare_cells.clear();
  bool border_zero = false;
  if (const TagAttribute* border = first_attribute(attributes, "border"))
    border_zero = border->value && *border->value == "0";
  table_meta.push_back(TableMeta{0, false, border_zero});
}

void close_table_row(ScannerState& state) {
  if (state.tables.empty()) return;
  TableState& t = state.tables.back();
  if (t.current_row_empty()) return;
  if (!t.column_count) {
    unsigned sum = 0;
    for (std::size_t k = t.row_start; k < t.cells.size(); ++k) sum += t.cells[k].colspan;
    t.column_count = sum;
  }
  finish_row(t);
}

std::expected<void, Tier2Reason> close_table_cell(ScannerState& state, bool implied) {
  if (state.tables.empty()) return {};
  TableState& t = state.tables.back();
  t.in_cell = false;
  // Trimmed, its ends are not line feeds: turning those inside into spaces
  // leaves nothing more to trim.
  const std::string_view trimmed = platform::unicode::trim_white_space(t.cell_text);
  const bool had_table = t.cell_has_table;
  t.cell_has_table = false;
  // Most cells are a few bytes: one walk tells their pipes, line feeds and
  // characters, rather than a search, a replacement and a count each.
  const CellBytes bytes = trimmed.size() <= kShortCell ? short_cell_bytes(trimmed) : long_cell_bytes(trimmed);
  if (bytes.pipe && !implied && !had_table) return std::unexpected(Tier2Reason::of(Tier2Reason::Kind::BlockInTableCell));
  // Written straight after the table's other cells: no text is made to be moved.
  const std::size_t start = t.cell_bytes.size();
  t.cell_bytes.append(trimmed);
  if (bytes.line_feed)
    std::replace(t.cell_bytes.begin() + static_cast<std::ptrdiff_t>(start), t.cell_bytes.end(), '\n', ' ');
  std::size_t chars = bytes.chars;
  // A bare pipe would split the row.
  if (bytes.pipe) {
    const std::string escaped = escape_table_cell_pipes(std::string_view(t.cell_bytes).substr(start));
    t.cell_bytes.resize(start);
    t.cell_bytes += escaped;
    chars = char_count(std::string_view(t.cell_bytes).substr(start));
  }
  Cell& cell = t.cells.emplace_back();
  cell.start = start;
  cell.length = t.cell_bytes.size() - start;
  cell.chars = chars;
  cell.colspan = t.colspan;
  t.cell_text.clear();
  t.colspan = 1;
  return {};
}

void close_caption(ScannerState& state) {
  if (state.tables.empty()) return;
  TableState& t = state.tables.back();
  t.in_caption = false;
  std::string raw = std::move(t.caption_text);
  t.caption_text.clear();
  const std::string_view trimmed = platform::unicode::trim_white_space(raw);
  if (trimmed.empty()) return;
  std::string caption;
  caption.reserve(trimmed.size() + 4);
  for (const char c : trimmed) {
    if (c == '-') caption += '\\';
    caption += c;
  }
  t.caption = std::move(caption);
}

std::expected<void, Tier2Reason> close_table(ScannerState& state, bool br_in_table_cells,
                                             std::vector<TableMeta>& table_meta) {
  if (state.tables.empty()) return {};
  TableState table = std::move(state.tables.back());
  state.tables.pop_back();
  TableMeta meta;
  if (!table_meta.empty()) {
    meta = table_meta.back();
    table_meta.pop_back();
  }
  if (table_meta.size() > state.tables.size()) table_meta.resize(state.tables.size());

  const auto forced = [] { return std::unexpected(Tier2Reason::of(Tier2Reason::Kind::ClassifierForced)); };
  if (!table.caption && !table.has_header_cell) {
    if (table.row_count() == 0) return forced();
    bool all_empty = true;
    bool uneven = false;
    const unsigned columns = table.column_count.value_or(0);
    unsigned sum = 0;
    for_each_cell(
        table,
        [&](const Cell& c, std::size_t) {
          sum += c.colspan;
          if (!platform::unicode::trim_white_space(table.text_of(c)).empty()) all_empty = false;
        },
        [&] {
          if (sum != columns) uneven = true;
          sum = 0;
        });
    if (all_empty || meta.nested_tables >= 2 || uneven || (table.row_count() < 3 && table.link_count >= 3) ||
        (meta.has_span && meta.border_zero))
      return forced();
  }
  // Padding and spanned columns multiply the text; a table whose Markdown
  // would dwarf its text goes to the tree path, which writes it otherwise.
  // Most pages hold many small tables: the layout's storage is kept.
  Layout& layout = state.table_layout;
  measure_into(layout, table);
  const auto [size, text_bytes] = rendered_size(table, layout);
  if (size > 32 * (text_bytes + (table.caption ? table.caption->size() : 0)) + (1u << 20)) return forced();

  if (!table.nested) {
    render_measured(state.output, table, layout);
    state.spare_cells = std::move(static_cast<TableCells&>(table));
    state.spare_cells.clear();
    return {};
  }
  TableState& parent = state.tables.back();
  parent.cell_has_table = true;
  if (!table_meta.empty()) ++table_meta.back().nested_tables;
  std::string rendered;
  render_tier1_table(rendered, std::move(table));
  if (rendered.find('|') != std::string::npos) rendered = escape_table_cell_pipes(rendered);
  const std::string joined = join_cell_lines(rendered, br_in_table_cells);
  std::string& target = state.current_buffer();
  if (!joined.empty()) {
    if (!platform::unicode::trim_white_space_end(target).empty()) {
      trim_trailing_blanks(target);
      if (br_in_table_cells) target += "<br>";
      else if (!target.empty()) target += ' ';
    }
    target += joined;
  }
  return {};
}

void render_tier1_table(std::string& output, TableState table) { render_measured(output, table, measure(table)); }

namespace {

void render_measured(std::string& output, const TableState& table, const Layout& layout) {
  if (table.caption && !table.caption->empty()) {
    end_with_blank_line_if_any(output);
    output += '*';
    output += *table.caption;
    output += "*\n\n";
  }
  if (table.row_count() == 0) return;
  end_with_blank_line_if_any(output);
  // Sized first and written in place: the many short pieces of a table
  // would each be an append.
  const std::size_t rule_columns = std::max<std::size_t>(layout.columns, 1);
  const auto padding = [&](std::size_t col, std::size_t chars) -> std::size_t {
    return col < layout.columns && layout.widths[col] > chars ? layout.widths[col] - chars : 0;
  };
  const auto dashes = [&](std::size_t c) -> std::size_t {
    return c < layout.columns ? std::max<std::size_t>(layout.widths[c], 3) : 3;
  };
  std::size_t size = 2 * table.row_count();  // '|' and the line feed
  for_each_cell(
      table,
      [&](const Cell& cell, std::size_t col) {
        size += 1 + cell.length + 2 * std::size_t{cell.colspan} + padding(col, cell.chars);
      },
      [] {});
  // "| ", " | " between columns, " |" and the line feed.
  size += 2 + 3 * (rule_columns - 1) + 3;
  for (std::size_t c = 0; c < rule_columns; ++c) size += dashes(c);
  const std::size_t at = output.size();
  // The length is ours: g++ 12 hands the operation the grown capacity.
  output.resize_and_overwrite(at + size, [&](char* base, std::size_t) {
    char* w = base + at;
    bool first_row = true;
    const char* bytes = table.cell_bytes.data();
    const Cell* cells = table.cells.data();
    std::size_t first = 0;
    for (const std::size_t end : table.row_ends) {
      *w++ = '|';
      std::size_t col = 0;
      for (std::size_t k = first; k < end; ++k) {
        const Cell& cell = cells[k];
        *w++ = ' ';
        const std::size_t n = cell.length;
        if (n <= 32) platform::copy_short_bytes(w, bytes + cell.start, n);
        else std::memcpy(w, bytes + cell.start, n);
        w += n;
        const std::size_t pad = padding(col, cell.chars);
        // Most pads are short: copied from spaces rather than a library call.
        static constexpr char kSpaces[33] = "                                ";
        if (pad <= 32) platform::copy_short_bytes(w, kSpaces, pad);
        else std::memset(w, ' ', pad);
        w += pad;
        for (unsigned i = 0; i < cell.colspan; ++i) {
          *w++ = ' ';
          *w++ = '|';
        }
        col += cell.colspan;
      }
      first = end;
      *w++ = '\n';
      if (first_row) {
        first_row = false;
        *w++ = '|';
        *w++ = ' ';
        for (std::size_t c = 0; c < rule_columns; ++c) {
          if (c > 0) {
            std::memcpy(w, " | ", 3);
            w += 3;
          }
          std::memset(w, '-', dashes(c));
          w += dashes(c);
        }
        std::memcpy(w, " |\n", 3);
        w += 3;
      }
    }
    return at + size;
  });
}

}  // namespace

}  // namespace vornet::tier1
