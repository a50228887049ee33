/*
 * Spans are assigned to the slots of a ruled grid by their centres, and the slots are read out as
 * table rows from the top. A grid row holding several text lines becomes one table row per line,
 * rebuilt from the span indices carried beside the cells. Cleanup passes then edit the cell texts
 * across the whole grid, and only afterwards are runs of filled rows cut into tables. That order
 * matters, because a row emptied by the cleanup separates two tables, while a deleted row lets its
 * neighbours join.
 */
#include "structure/ruled_grid_fill.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/float_order.h"
#include "platform/saturate.h"
#include "platform/unicode_props.h"
#include "structure/spatial_table_detector.h"

namespace pdf_kolim {
namespace {

constexpr float kEdgeReach = 3.0F;
constexpr std::size_t kNone = SIZE_MAX;

using platform::unicode::trim_white_space;

// The first edge within reach of `v`, below `limit`; edges are merged more
// than 3 pt apart, so it is the first edge not left of v - 3.
std::size_t edge_at(const std::vector<float>& edges, float v, std::size_t limit) {
  auto it = std::lower_bound(edges.begin(), edges.end(), v - kEdgeReach,
                             [](float a, float b) { return platform::compare_f32_nan_greatest(a, b) < 0; });
  const auto i = static_cast<std::size_t>(it - edges.begin());
  // The limit is tested first and never exceeds the edge count in the calls here, so the end
  // iterator is not dereferenced. For edges 100 and 200, a value of 198.5 searches from 195.5 and
  // yields index 1; a NaN value yields none.
  if (i >= limit || !(std::fabs(*it - v) <= kEdgeReach)) return kNone;
  return i;
}

// The slot of a centre along one axis: inside the edges, or within 3 pt
// outside the outer ones; the last slot owns its far edge.
std::size_t slot_of(const std::vector<float>& e, float c) {
  const std::size_t n = e.size();
  if (!std::isfinite(c) || n < 2) return kNone;
  if (c < e[0]) return e[0] - c <= kEdgeReach ? 0 : kNone;
  if (c > e[n - 1]) return c - e[n - 1] <= kEdgeReach ? n - 2 : kNone;
  // With edges 0, 100, 200 a centre of exactly 100 falls into slot 1, and 200 is held back to slot
  // 1 by the clamp. Beyond the edges, 202 still gives slot 1 and 204 gives none. The bisection
  // needs ascending edges.
  auto it = std::upper_bound(e.begin(), e.end(), c);
  std::size_t k = static_cast<std::size_t>(it - e.begin());
  k = k == 0 ? 0 : k - 1;
  return std::min(k, n - 2);
}

std::optional<Rect> enclose_spans(std::span<const std::uint64_t> members, std::span<const TextSpan> spans) {
  std::optional<Rect> box;
  for (std::uint64_t i : members)
    if (i < spans.size()) box = box ? enclose(*box, spans[i].bbox) : spans[i].bbox;
  return box;
}

// Text, spans and mcids come from one index list and so describe the same spans; the box and the
// header flag are left to the caller.
TableCell make_cell(std::span<const std::uint64_t> members, std::span<const TextSpan> spans) {
  TableCell cell;
  cell.text = assemble_cell_text(members, spans);
  cell.spans = clone_spans_at(members, spans);
  cell.mcids = collect_mcids_at(members, spans);
  return cell;
}

// A row, its cells and the span indices each cell was built from.
struct WorkRow {
  TableRow row;
  // Parallel to row.cells: entry c lists the spans of cell c.
  std::vector<std::vector<std::uint64_t>> members;
};

// The distance in whole thousandths, cut off rather than rounded: 1.2345 becomes 1234. Differences
// below that step become ties, and huge distances saturate instead of overflowing.
std::int32_t line_key(float cy, float value) {
  return platform::saturating_cast<std::int32_t>(std::trunc(std::fabs(cy - value) * 1000.0F));
}

std::vector<WorkRow> split_by_lines(WorkRow&& work, std::span<const TextSpan> spans, float row_tolerance) {
  std::vector<float> ys;
  for (const auto& members : work.members)
    for (std::uint64_t s : members)
      if (s < spans.size()) ys.push_back(centre_y_of(spans[s]));
  std::vector<WorkRow> out;
  // With fewer than two centres there is nothing to split, and the row keeps its grid boxes
  // unchanged; the same holds for a single line below.
  if (ys.size() < 2) {
    out.push_back(std::move(work));
    return out;
  }
  std::stable_sort(ys.begin(), ys.end(), less_nan_last);
  std::vector<float> lines;
  for (float y : ys) {
    // The line value is the mean of the newcomer and the previous value, not of all members. With
    // a tolerance of 3, centres 100 and 102 give 101, and 103.5 joins to give 102.25; a centre
    // exactly 3 away opens a new line.
    if (!lines.empty() && std::fabs(y - lines.back()) < row_tolerance)
      lines.back() = (y + lines.back()) * 0.5F;
    else
      lines.push_back(y);
  }
  if (lines.size() < 2) {
    out.push_back(std::move(work));
    return out;
  }
  // Descending, as spans_of_line expects, which also brings the upper line out first.
  std::stable_sort(lines.begin(), lines.end(), [](float a, float b) { return less_nan_last(b, a); });
  for (float line : lines) {
    WorkRow line_row;
    line_row.row.is_header = work.row.is_header;
    // Each line row gets a cell for every column, even without text there, so the column count
    // stays the same after the split.
    for (std::size_t c = 0; c < work.members.size(); ++c) {
      std::vector<std::uint64_t> members = spans_of_line(work.members[c], spans, lines, line);
      TableCell cell = make_cell(members, spans);
      // A filled cell shrinks to the box of its own spans; an empty one keeps the box of the whole
      // grid cell.
      cell.bbox = members.empty() ? work.row.cells[c].bbox : enclose_spans(members, spans);
      cell.is_header = work.row.is_header;
      line_row.row.cells.push_back(std::move(cell));
      line_row.members.push_back(std::move(members));
    }
    out.push_back(std::move(line_row));
  }
  return out;
}

bool is_digit_1_to_9(std::string_view t) { return t.size() == 1 && t[0] >= '1' && t[0] <= '9'; }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// "1 $20.00" -> "$20.00": a leading list number before an amount, a year
// or a compound name; none when the text stays.
std::optional<std::string> strip_marker(std::string_view text) {
  const std::string_view t = trim_white_space(text);
  // Just one digit followed by a space counts as a marker, so "12 2019" stays as it is.
  if (t.size() < 3 || t[0] < '1' || t[0] > '9' || t[1] != ' ') return std::nullopt;
  const std::string_view rest = platform::unicode::trim_white_space_start(t.substr(2));
  if (rest.empty()) return std::nullopt;
  const char first = rest[0];
  // "1 Smith-Jones" loses its number through the hyphen, while "1 Smith" keeps it. The result is a
  // copy because the view points into the text the caller is about to overwrite.
  if (first == '$' || is_ascii_digit(first) ||
      (is_ascii_letter(first) && rest.find_first_of("-/,") != std::string_view::npos))
    return std::string(rest);
  return std::nullopt;
}

}  // namespace

void strip_list_markers(std::vector<TableRow>& rows) {
  for (TableRow& row : rows) {
    bool changed = false;
    for (TableCell& cell : row.cells)
      if (auto rest = strip_marker(cell.text)) {
        cell.text = std::move(*rest);
        changed = true;
      }
    // Lone digits are cleared only where a marker was found: "2" beside "5 $3.00" becomes empty,
    // "2" beside "Total" stays. The sweep also covers texts just shortened, so "1 7" becomes "7"
    // and then empty. Only the text changes; the cell's spans remain.
    if (!changed) continue;
    for (TableCell& cell : row.cells) {
      const std::string_view t = trim_white_space(cell.text);
      if (t.size() == 1 && is_ascii_digit(t[0])) cell.text.clear();
    }
  }
}

void blank_placeholder_cells(std::vector<TableRow>& rows) {
  for (TableRow& row : rows)
    for (TableCell& cell : row.cells) {
      const std::string_view t = trim_white_space(cell.text);
      // The whole trimmed text must consist of these characters: "--" is cleared, "-5" is not.
      if (!t.empty() && t.find_first_not_of("_-") == std::string_view::npos) cell.text.clear();
    }
}

namespace {

std::optional<Rect> enclose_cells(const std::vector<TableRow>& rows) {
  std::optional<Rect> box;
  for (const TableRow& row : rows)
    for (const TableCell& cell : row.cells)
      if (cell.bbox) box = box ? enclose(*box, *cell.bbox) : *cell.bbox;
  // The box is given up only when none of its four edges is finite.
  if (box && !(std::isfinite(box->x) || std::isfinite(box->y) || std::isfinite(box->x + box->width) ||
               std::isfinite(box->y + box->height)))
    return std::nullopt;
  return box;
}

}  // namespace

std::vector<std::uint64_t> spans_of_line(std::span<const std::uint64_t> indices, std::span<const TextSpan> spans,
                                         std::span<const float> lines, float line) {
  std::vector<std::uint64_t> out;
  if (lines.empty()) return out;
  for (std::uint64_t s : indices) {
    if (s >= spans.size()) continue;
    const float cy = centre_y_of(spans[s]);
    std::size_t best = 0;
    std::int32_t best_key = line_key(cy, lines[0]);
    for (std::size_t k = 1; k < lines.size(); ++k) {
      const std::int32_t key = line_key(cy, lines[k]);
      if (key < best_key) best = k, best_key = key;
    }
    // The line is identified by value, not by index, hence the small tolerance.
    if (std::fabs(lines[best] - line) <= 0.01F) out.push_back(s);
  }
  return out;
}

void drop_digit_marker_rows(std::vector<TableRow>& rows) {
  std::erase_if(rows, [](const TableRow& row) {
    bool digit = false;
    for (const TableCell& cell : row.cells) {
      const std::string_view t = trim_white_space(cell.text);
      if (is_digit_1_to_9(t))
        digit = true;
      else if (!t.empty())
        return false;
    }
    // A row without any text stays, since it marks the border between two blocks.
    return digit;
  });
}

std::vector<ExtractedTable> fill_ruled_grid(const RuledGrid& grid, std::span<const TextSpan> spans,
                                            const SpanCentreIndex& index, const TableDetectionConfig& config) {
  const auto& ce = grid.column_edges;
  const auto& re = grid.row_edges;
  if (ce.size() < 2 || re.size() < 2) return {};
  const std::size_t rows = re.size() - 1;
  // Both bounds are needed: the slot index must stay inside the column edges as well as inside the
  // declared column count.
  const std::size_t cols = std::min<std::size_t>(grid.col_count, ce.size() - 1);
  if (cols == 0) return {};
  // Occupied slots, and for the other slots of a cell spanning several the
  // slot where that cell begins: text centred there belongs to the cell.
  std::vector<std::size_t> owner(rows * cols, kNone);
  std::vector<bool> occupied(rows * cols, false);
  struct Span2 {
    std::size_t r0, r1, c0, c1;
  };
  std::vector<Span2> covers;
  for (const CellRect& cell : grid.cells) {
    const std::size_t c = edge_at(ce, cell.x0, cols);
    const std::size_t r = edge_at(re, cell.y0, rows);
    if (c == kNone || r == kNone) continue;
    // A cell occupies only the slot where it begins; the others it covers are recorded in covers
    // and resolved later.
    occupied[r * cols + c] = true;
    // The far edge may be the last one, so the limit is one higher than for the near edge.
    const std::size_t c_end = edge_at(ce, cell.x1, cols + 1);
    const std::size_t r_end = edge_at(re, cell.y1, rows + 1);
    if (c_end != kNone && r_end != kNone && c_end > c && r_end > r) covers.push_back({r, r_end, c, c_end});
  }
  // Runs after all cells are placed, so a spanning cell never claims a slot where another cell
  // begins; among overlapping covers the first wins. With 3 columns, a cell over columns 0 and 1
  // of row 1 begins in slot 3 and becomes owner of slot 4.
  for (std::size_t k = 0; k < covers.size(); ++k) {
    const Span2& s = covers[k];
    for (std::size_t r = s.r0; r < s.r1; ++r)
      for (std::size_t c = s.c0; c < s.c1; ++c) {
        const std::size_t slot = r * cols + c;
        if (!occupied[slot] && owner[slot] == kNone) owner[slot] = s.r0 * cols + s.c0;
      }
  }
  std::vector<std::vector<std::uint64_t>> slot_spans(rows * cols);
  for (std::uint64_t s : index.in_band(re.front() - kEdgeReach, re.back() + kEdgeReach)) {
    const std::size_t c = slot_of(ce, centre_x_of(spans[s]));
    const std::size_t r = slot_of(re, centre_y_of(spans[s]));
    // slot_of works on all column edges, which may be more than cols allows for.
    if (c == kNone || r == kNone || c >= cols) continue;
    std::size_t slot = r * cols + c;
    // A slot that no cell covers has no owner, and text centred there is left out of the table.
    if (!occupied[slot]) slot = owner[slot];
    if (slot != kNone) slot_spans[slot].push_back(s);
  }
  std::vector<std::size_t> order(rows);
  for (std::size_t r = 0; r < rows; ++r) order[r] = r;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return less_nan_last(re[b], re[a]); });
  std::vector<TableRow> table_rows;
  for (std::size_t r : order) {
    WorkRow work;
    for (std::size_t c = 0; c < cols; ++c) {
      const std::size_t slot = r * cols + c;
      // An unoccupied slot still yields an empty cell, which keeps the columns aligned.
      TableCell cell = occupied[slot] ? make_cell(slot_spans[slot], spans) : TableCell{};
      float x = ce[c], y = re[r], w = ce[c + 1] - ce[c], h = re[r + 1] - re[r];
      // Turns a box with descending edges around: x 200 with width -100 becomes x 100 with width
      // 100.
      if (w < 0) x += w, w = -w;
      if (h < 0) y += h, h = -h;
      cell.bbox = Rect{x, y, w, h};
      work.row.cells.push_back(std::move(cell));
      work.members.push_back(occupied[slot] ? slot_spans[slot] : std::vector<std::uint64_t>{});
    }
    for (WorkRow& line_row : split_by_lines(std::move(work), spans, config.row_tolerance))
      table_rows.push_back(std::move(line_row.row));
  }
  // Markers go before dashes are blanked: a row of "3" and "-" survives because the dash still
  // counts as text here, whereas blanking first would have it deleted.
  drop_digit_marker_rows(table_rows);
  strip_list_markers(table_rows);
  blank_placeholder_cells(table_rows);
  std::vector<ExtractedTable> out;
  std::size_t i = 0;
  auto filled = [](const TableRow& row) {
    return std::any_of(row.cells.begin(), row.cells.end(), [](const TableCell& c) { return !c.text.empty(); });
  };
  while (i < table_rows.size()) {
    if (!filled(table_rows[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    std::uint64_t count = 0;
    while (end < table_rows.size() && filled(table_rows[end])) {
      for (const TableCell& c : table_rows[end].cells) count += !c.text.empty();
      ++end;
    }
    // Counts cells with text over the whole block: with a minimum of 4, two rows holding 2 and 1
    // texts reach 3 and give no table.
    if (count >= config.min_filled_cells) {
      ExtractedTable table;
      table.rows.assign(std::make_move_iterator(table_rows.begin() + static_cast<std::ptrdiff_t>(i)),
                        std::make_move_iterator(table_rows.begin() + static_cast<std::ptrdiff_t>(end)));
      table.col_count = grid.col_count;
      table.bbox = enclose_cells(table.rows);
      out.push_back(std::move(table));
    }
    // Continues at the row that ended the block, so rows moved into a table are not read again.
    i = end;
  }
  return out;
}

}  // namespace pdf_kolim
