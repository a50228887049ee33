// Table records: the configuration of a clipped area, the filled-grid test
// every table source is judged by, and the assembly of a grid of placed
// spans into a table.
#include "structure/spatial_table_detector.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numeric>

#include "layout/sorting/order_checking_sorts.h"
#include "layout/span_compare.h"
#include "pdf_kolim/table.h"
#include "platform/unicode_props.h"
#include "platform/utf8.h"
#include "structure/table_extractor.h"
#include "text/cjk_seam.h"

namespace pdf_kolim {
namespace {

// A text starting with a visible ASCII character is not blank: no call made.
bool is_blank(const TableCell& cell) {
  // Bytes from 0x80 up may begin a multi-byte white space such as U+00A0, so they go to the full
  // trim, as do spaces and control bytes.
  if (!cell.text.empty()) {
    const auto f = static_cast<unsigned char>(cell.text.front());
    if (f > 0x20 && f < 0x80) return false;
  }
  return platform::unicode::trim_white_space(cell.text).empty();
}

}  // namespace

// Fields not set here keep the defaults of TableDetectionConfig.
TableDetectionConfig rectangle_table_detection_config() {
  TableDetectionConfig config;
  config.max_columns = 20;
  config.column_tolerance = 10.0F;
  config.row_tolerance = 5.0F;
  config.column_merge_distance = 30.0F;
  config.region_split_gap = 40.0F;
  config.horizontal_strategy = TableStrategy::Text;
  config.vertical_strategy = TableStrategy::Text;
  return config;
}

// The limit itself passes: of 4 rows by 5 columns, 12 blank cells give 0.6 and are accepted, 13
// give 0.65 and are not.
bool blank_share_too_high(std::uint64_t blank, std::uint64_t rows, std::uint64_t cols) {
  // Absorbed cells are not emitted, so only the denominator sees the full
  // grid; the product saturates rather than wrapping on absurd counts.
  std::uint64_t grid = (rows != 0 && cols > UINT64_MAX / rows) ? UINT64_MAX : rows * cols;
  if (grid == 0) grid = 1;
  const double share = static_cast<double>(blank) / static_cast<double>(grid);
  return share > 0.6;
}

// Blank cells are counted among the emitted ones but weighed against the full grid, so cells
// absorbed by a neighbour count as filled. A table without rows or columns is never filled.
bool ExtractedTable::is_filled_grid() const {
  if (rows.empty() || col_count == 0) return false;
  std::uint64_t blank = 0;
  for (const TableRow& row : rows)
    for (const TableCell& cell : row.cells)
      if (is_blank(cell)) ++blank;
  if (blank_share_too_high(blank, rows.size(), col_count)) return false;
  // With two columns, a single row with a blank first cell and a filled second one refuses the
  // table. A row whose cell was absorbed holds fewer than two cells and is passed over.
  if (col_count == 2)
    for (const TableRow& row : rows)
      if (row.cells.size() == 2 && is_blank(row.cells[0]) && !is_blank(row.cells[1])) return false;
  return true;
}

namespace {


float centre_y(const Rect& box) { return box.y + box.height * 0.5F; }

// The lowest bottom edge of the spans; NaN when none is a number.
float lowest_bottom(std::span<const std::uint64_t> members, std::span<const TextSpan> spans) {
  // fmin returns the other operand when one is NaN, so this start value gives way to the first
  // number and NaN edges are ignored.
  float low = std::numeric_limits<float>::quiet_NaN();
  for (std::uint64_t i : members)
    if (i < spans.size()) low = std::fmin(low, spans[i].bbox.y);
  return low;
}

// NaN when no member has a numeric right edge; every comparison with it is false, so such a cell
// absorbs no columns.
float farthest_right(std::span<const std::uint64_t> members, std::span<const TextSpan> spans) {
  float right = std::numeric_limits<float>::quiet_NaN();
  for (std::uint64_t i : members)
    if (i < spans.size()) right = std::fmax(right, spans[i].bbox.x + spans[i].bbox.width);
  return right;
}

// The first valid member's box is taken as it is when no box is passed in; starting from a zero
// rectangle would pull the origin into the result. Without a box or a valid member the result
// stays empty.
std::optional<Rect> enclose_members(std::span<const std::uint64_t> members, std::span<const TextSpan> spans,
                                    std::optional<Rect> box = std::nullopt) {
  for (std::uint64_t i : members) {
    if (i >= spans.size()) continue;
    box = box ? enclose(*box, spans[i].bbox) : spans[i].bbox;
  }
  return box;
}

}  // namespace

namespace {

// The grid routines below read a grid through column_bands, row_bands and
// cells[r][c]: one body serves nested and flat cell lists.
template <class Grid>
CellSpanMap derive_span_map_of(const Grid& grid, std::span<const TextSpan> spans) {
  const auto& cells = grid.cell_span_indices;
  const std::size_t cols = grid.column_bands.size();
  CellSpanMap map(cells.size(), std::vector<CellSpan>(cols));
  // Rightward: a text reaching past the centre of empty columns absorbs them.
  for (std::size_t i = 0; i < cells.size(); ++i) {
    // A row's list may differ in length from the column bands; the smaller count keeps the cells,
    // the bands and the map in range.
    const std::size_t width = std::min(cols, cells[i].size());
    for (std::size_t j = 0; j < width; ++j) {
      if (cells[i][j].empty()) continue;
      const float right = farthest_right(cells[i][j], spans);
      // With column centres 50, 150, 250 and 350, a text in column 0 reaching x = 260 absorbs
      // columns 1 and 2 if they are empty: k stops at 3, and the colspan becomes 3. A filled cell
      // stops the run at once.
      std::size_t k = j + 1;
      while (k < width && cells[i][k].empty() && right > grid.column_bands[k].centre) ++k;
      const std::size_t absorbed = k - j - 1;
      if (absorbed == 0) continue;
      map[i][j].colspan = static_cast<std::uint32_t>(std::min<std::size_t>(absorbed + 1, UINT32_MAX));
      for (std::size_t a = j + 1; a < k; ++a) map[i][a].covered = true;
      // The loop's own increment then lands on k, the first column not absorbed.
      j = k - 1;
    }
  }
  // Downward, mirroring it: a single-column cell whose lowest span bottom
  // lies below the next row band's centre absorbs that empty cell.
  for (std::size_t j = 0; j < cols; ++j) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
      // Widened cells do not grow downward as well, so an absorbed area is a strip of one row or
      // one column, never a block. This pass must follow the rightward one, whose marks it reads.
      if (j >= cells[i].size() || cells[i][j].empty() || map[i][j].covered || map[i][j].colspan != 1) continue;
      const float bottom = lowest_bottom(cells[i][j], spans);
      std::size_t k = i + 1;
      // With y growing upward, row centres of 700, 680 and 660 and a bottom at 670 let row 0
      // absorb row 1 but not row 2, for a rowspan of 2. The covered test keeps a cell from being
      // absorbed twice.
      while (k < cells.size() && k < grid.row_bands.size() && j < cells[k].size() && cells[k][j].empty() &&
             !map[k][j].covered && bottom < grid.row_bands[k].centre)
        ++k;
      const std::size_t absorbed = k - i - 1;
      if (absorbed == 0) continue;
      map[i][j].rowspan = static_cast<std::uint32_t>(std::min<std::size_t>(absorbed + 1, UINT32_MAX));
      for (std::size_t a = i + 1; a < k; ++a) map[a][j].covered = true;
      i = k - 1;
    }
  }
  return map;
}

// Compares row 0 with all rows below it, weighing spans rather than cells. Two bold spans of three
// above and two of ten below give 0.67 and 0.2, which makes a header; so do mean font sizes of 12
// and 10, whatever the weights.
template <class Grid>
bool guess_header(const Grid& grid, std::span<const TextSpan> spans) {
  const auto& cells = grid.cell_span_indices;
  if (cells.size() < 2) return false;
  std::size_t a_count = 0, a_bold = 0, b_count = 0, b_bold = 0;
  float a_size = 0, b_size = 0;
  for (std::size_t i = 0; i < cells.size(); ++i)
    for (std::size_t j = 0; j < cells[i].size(); ++j)
      for (std::uint64_t s : cells[i][j]) {
        if (s >= spans.size()) continue;
        const bool bold = is_bold_weight(spans[s].font_weight);
        if (i == 0) {
          ++a_count, a_bold += bold, a_size += spans[s].font_size;
        } else {
          ++b_count, b_bold += bold, b_size += spans[s].font_size;
        }
      }
  // Both sides need a span, or the shares and means below would divide by zero.
  if (a_count == 0 || b_count == 0) return false;
  const float a_share = static_cast<float>(a_bold) / static_cast<float>(a_count);
  const float b_share = static_cast<float>(b_bold) / static_cast<float>(b_count);
  if (a_share > 0.5F && b_share < 0.3F) return true;
  return a_size / static_cast<float>(a_count) - b_size / static_cast<float>(b_count) > 1.5F;
}

}  // namespace

// Merges edges and turns them back into a size: x 10 with width 20 and x 25 with width 30 have the
// outer edges 10 and 55, hence width 45. A NaN edge yields to the other box's number.
Rect enclose(const Rect& held, const Rect& added) {
  const float left = std::fmin(held.x, added.x);
  const float bottom = std::fmin(held.y, added.y);
  const float right = std::fmax(held.x + held.width, added.x + added.width);
  const float top = std::fmax(held.y + held.height, added.y + added.height);
  return Rect{left, bottom, right - left, top - bottom};
}

std::string_view span_join_separator(const TextSpan& previous, const TextSpan& next) {
  const std::string& a = previous.text;
  const std::string& b = next.text;
  if ((!a.empty() && a.back() == ' ') || (!b.empty() && b.front() == ' ')) return "";
  // std::max with a NaN depends on the argument order, so NaN sizes are kept out. The floor of 1
  // keeps the gap limit positive for zero or negative sizes.
  float size = 1.0F;
  if (!std::isnan(previous.font_size)) size = std::max(size, previous.font_size);
  if (!std::isnan(next.font_size)) size = std::max(size, next.font_size);
  const float gap = next.bbox.x - (previous.bbox.x + previous.bbox.width);
  // At size 10 the limit is about 1.5 points: a gap of 1 joins the texts, a gap of 2 goes on to
  // the seam test. Overlapping spans have a negative gap and join too.
  if (gap <= 0.15F * size) return "";
  // An empty text has no character at the seam, so this must come before the decoding.
  if (a.empty() || b.empty()) return " ";
  std::size_t pos = platform::utf8::previous_boundary(a, a.size());
  const char32_t c1 = platform::utf8::next_code_point(a, pos);
  pos = 0;
  const char32_t c2 = platform::utf8::next_code_point(b, pos);
  if (joins_at_cjk_seam(c1, c2)) return "";
  return " ";
}

// Puts the members into reading order, then joins them into lines by centre height. Indices past
// the span list are skipped.
std::string assemble_cell_text(std::span<const std::uint64_t> members, std::span<const TextSpan> spans) {
  struct Item {
    const TextSpan* span;
    float centre;
    std::string text;
    SpanOrderKey key;  // of the reading-order comparison, made once per span
  };
  // Most cells hold one span: its text needs no list of items.
  std::size_t valid = 0;
  const TextSpan* only = nullptr;
  for (std::uint64_t i : members)
    if (i < spans.size()) ++valid, only = &spans[i];
  if (valid == 0) return {};
  if (valid == 1) return split_merged_decimal(*only);
  std::vector<Item> items;
  items.reserve(valid);
  for (std::uint64_t i : members)
    if (i < spans.size())
      items.push_back({&spans[i], centre_y(spans[i].bbox), split_merged_decimal(spans[i]),
                       span_order_key(0, spans[i].bbox.y, spans[i].bbox.x)});
  // compare_positions_reading_order over the kept keys. It is a weak order,
  // so members already in reading order (the usual case) stay as they are.
  const auto before = [](const Item& l, const Item& r) {
    // Equal keys fall back to the exact bottom edge, the higher span first; a NaN edge ranks as
    // the greatest and so leads.
    if (const auto c = compare_span_order_keys(l.key, r.key); c != 0) return c < 0;
    return platform::compare_f32_nan_greatest(r.span->bbox.y, l.span->bbox.y) < 0;
  };
  stable_sort_unless_sorted(items.begin(), items.end(), before);
  // Each separator is one byte at most: the text takes one allocation.
  std::size_t length = items.size();
  for (const Item& item : items) length += item.text.size();
  // Only the item's text is moved out; its span pointer and centre are still read below.
  std::string out = std::move(items[0].text);
  out.reserve(length);
  float line_centre = items[0].centre;
  for (std::size_t k = 1; k < items.size(); ++k) {
    // Measured from the first span of the line, not the previous one, so small steps cannot add
    // up: centres 100, 98.5 and 97 break before the third, which is 3 away from 100. A NaN centre
    // starts a new line.
    if (std::fabs(items[k].centre - line_centre) <= 2.0F) {
      out.append(span_join_separator(*items[k - 1].span, *items[k].span));
    } else {
      out.push_back('\n');
      line_centre = items[k].centre;
    }
    out.append(items[k].text);
  }
  return out;
}

std::vector<TextSpan> clone_spans_at(std::span<const std::uint64_t> indices, std::span<const TextSpan> spans) {
  std::vector<TextSpan> out;
  out.reserve(indices.size());
  for (std::uint64_t i : indices)
    if (i < spans.size()) out.emplace_back(spans[i]);  // the copy clone() makes, built in place
  return out;
}

// Spans without an id add nothing and repeated ids are kept, so the list does not run parallel to
// the cell's spans.
std::vector<std::uint32_t> collect_mcids_at(std::span<const std::uint64_t> indices, std::span<const TextSpan> spans) {
  std::vector<std::uint32_t> out;
  for (std::uint64_t i : indices)
    if (i < spans.size() && spans[i].mcid) out.push_back(*spans[i].mcid);
  return out;
}

// Fits a table built with the derived map; one built with another map needs the overload that
// takes it, or spans land in the wrong cells.
void copy_table_spans(ExtractedTable& table, const CellGrid& grid, std::span<const TextSpan> spans) {
  copy_table_spans(table, grid, spans, derive_span_map(grid, spans));
}

namespace {

// Adds spans, ids, boxes and header flags to a table built earlier from the same grid and map,
// leaving its texts and cell spans as they are.
template <class Grid>
void copy_table_spans_of(ExtractedTable& table, const Grid& grid, std::span<const TextSpan> spans,
                         const CellSpanMap& map) {
  const auto& cells = grid.cell_span_indices;
  table.has_header = guess_header(grid, spans);
  // The box is rebuilt from the members, so a repeated call does not grow an old one.
  table.bbox.reset();
  for (std::size_t i = 0; i < cells.size() && i < table.rows.size(); ++i) {
    TableRow& row = table.rows[i];
    row.is_header = table.has_header && i == 0;
    // Covered cells have no entry in the row, so entries are matched by counting: with grid column
    // 1 covered, column 2 belongs to row.cells[1].
    std::size_t emitted = 0;
    for (std::size_t j = 0; j < cells[i].size(); ++j) {
      table.bbox = enclose_members(cells[i][j], spans, table.bbox);
      if (i < map.size() && j < map[i].size() && map[i][j].covered) continue;
      if (emitted >= row.cells.size()) continue;
      TableCell& cell = row.cells[emitted++];
      cell.spans = clone_spans_at(cells[i][j], spans);
      cell.mcids = collect_mcids_at(cells[i][j], spans);
      cell.bbox = enclose_members(cells[i][j], spans);
      cell.is_header = row.is_header;
    }
  }
}

// `text_of(i, j)` gives the text of cell (i, j).
template <class Grid, class TextOf>
ExtractedTable build_table_of(const Grid& grid, std::span<const TextSpan> spans, const CellSpanMap& map,
                              bool copy_spans, TextOf text_of) {
  const auto& cells = grid.cell_span_indices;
  const std::size_t cols = grid.column_bands.size();
  const std::size_t row_count = cells.size();
  ExtractedTable table;
  table.col_count = cols;
  // Without copied spans, neither header nor boxes are worked out here; copy_table_spans can add
  // them once the table is kept.
  if (copy_spans) table.has_header = guess_header(grid, spans);
  table.rows.reserve(row_count);
  for (std::size_t i = 0; i < row_count; ++i) {
    TableRow row;
    row.cells.reserve(cells[i].size());
    row.is_header = table.has_header && i == 0;
    for (std::size_t j = 0; j < cells[i].size(); ++j) {
      const CellSpan entry = (i < map.size() && j < map[i].size()) ? map[i][j] : CellSpan{};
      if (copy_spans) table.bbox = enclose_members(cells[i][j], spans, table.bbox);
      if (entry.covered) continue;
      TableCell cell;
      cell.text = text_of(i, j);
      if (copy_spans) {
        cell.spans = clone_spans_at(cells[i][j], spans);
        cell.mcids = collect_mcids_at(cells[i][j], spans);
        cell.bbox = enclose_members(cells[i][j], spans);
      }
      // A given map may reach past the grid: at index 3 of 5 columns a colspan of 4 is cut to 2.
      // The 1 serves cells beyond the last band, where the unsigned difference would wrap.
      cell.colspan = static_cast<std::uint32_t>(std::min<std::uint64_t>(entry.colspan, cols > j ? cols - j : 1));
      cell.rowspan = static_cast<std::uint32_t>(std::min<std::uint64_t>(entry.rowspan, row_count - i));
      cell.is_header = row.is_header;
      row.cells.push_back(std::move(cell));
    }
    table.rows.push_back(std::move(row));
  }
  return table;
}

template <class Grid>
ExtractedTable build_table_of(const Grid& grid, std::span<const TextSpan> spans, const CellSpanMap& map,
                              bool copy_spans) {
  const auto& cells = grid.cell_span_indices;
  return build_table_of(grid, spans, map, copy_spans,
                        [&](std::size_t i, std::size_t j) { return assemble_cell_text(cells[i][j], spans); });
}

}  // namespace

CellSpanMap derive_span_map(const CellGrid& grid, std::span<const TextSpan> spans) {
  return derive_span_map_of(grid, spans);
}

CellSpanMap derive_span_map(const FlatCellGrid& grid, std::span<const TextSpan> spans) {
  return derive_span_map_of(grid, spans);
}

void copy_table_spans(ExtractedTable& table, const CellGrid& grid, std::span<const TextSpan> spans,
                      const CellSpanMap& map) {
  copy_table_spans_of(table, grid, spans, map);
}

void copy_table_spans(ExtractedTable& table, const FlatCellGrid& grid, std::span<const TextSpan> spans,
                      const CellSpanMap& map) {
  copy_table_spans_of(table, grid, spans, map);
}

ExtractedTable build_table_from_grid(const CellGrid& grid, std::span<const TextSpan> spans,
                                     std::optional<CellSpanMap> spans_map, bool copy_spans) {
  // The const `map` matches the reference overload exactly, so the call below does not come back
  // to this one.
  const CellSpanMap map = spans_map ? std::move(*spans_map) : derive_span_map(grid, spans);
  return build_table_from_grid(grid, spans, map, copy_spans);
}

ExtractedTable build_table_from_grid(const CellGrid& grid, std::span<const TextSpan> spans, const CellSpanMap& map,
                                     bool copy_spans) {
  return build_table_of(grid, spans, map, copy_spans);
}

ExtractedTable build_table_from_grid(const FlatCellGrid& grid, std::span<const TextSpan> spans,
                                     const CellSpanMap& map, bool copy_spans) {
  return build_table_of(grid, spans, map, copy_spans);
}

// Asks `reject_row` after each row, so a refused grid costs no texts for the rows below it.
// Covered cells get a text too, which keeps texts[i][j] in step with the grid's indices.
std::optional<std::vector<std::vector<std::string>>> flat_grid_texts_unless(
    const FlatCellGrid& grid, std::span<const TextSpan> spans,
    const std::function<bool(std::span<const std::string>)>& reject_row) {
  const auto& cells = grid.cell_span_indices;
  std::vector<std::vector<std::string>> texts(cells.size());
  for (std::size_t i = 0; i < cells.size(); ++i) {
    texts[i].reserve(cells[i].size());
    for (std::size_t j = 0; j < cells[i].size(); ++j) texts[i].push_back(assemble_cell_text(cells[i][j], spans));
    if (reject_row(texts[i])) return std::nullopt;
  }
  return texts;
}

// `texts` must have the grid's shape, as flat_grid_texts_unless returns it. The empty span list is
// never read, since no spans are copied and the texts are ready.
ExtractedTable build_table_from_texts(const FlatCellGrid& grid, const CellSpanMap& map,
                                      std::vector<std::vector<std::string>> texts) {
  // Moving is sound because build_table_of asks for each uncovered cell's text once.
  return build_table_of(grid, {}, map, false,
                        [&](std::size_t i, std::size_t j) { return std::move(texts[i][j]); });
}

}  // namespace pdf_kolim
