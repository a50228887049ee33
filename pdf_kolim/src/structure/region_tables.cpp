/*
 * Builds ruled tables from one path region and the page's text spans. The region's strokes are
 * clustered into row lines, sorted descending, and column lines, sorted ascending, and each span
 * is placed in the cell that holds its centre. Consecutive non-empty rows form a block, and each
 * plausible block becomes its own table. Missing strokes between cells then yield merged cells,
 * first across columns and then down rows, and wide strokes or merged cells near the top mark
 * header rows. Row and column numbers refer to the intervals between neighbouring lines, so n
 * lines give n - 1 of them.
 */
#include "structure/region_tables.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "structure/rulings.h"
#include "structure/spatial_table_detector.h"

namespace pdf_kolim {
namespace {

constexpr std::size_t kNone = SIZE_MAX;
constexpr float kThin = 2.0F;
constexpr float kStrokeReach = 2.0F;

// A member stroke: its centre across its direction and its painted extent
// along it.
struct Stroke {
  float position;
  float low;
  float high;
};

bool any_nan(std::span<const float> v) {
  return std::any_of(v.begin(), v.end(), [](float x) { return std::isnan(x); });
}

// The first i with lines[i] >= v >= lines[i + 1] (lines descending).
std::size_t row_of(const std::vector<float>& lines, float v) {
  // Fewer than two lines enclose no interval, and a NaN value lies in none.
  if (lines.size() < 2 || std::isnan(v)) return kNone;
  // A NaN line breaks the ordering that the bisection below relies on, so the intervals are then
  // tried one by one.
  if (any_nan(lines)) {
    for (std::size_t i = 0; i + 1 < lines.size(); ++i)
      if (lines[i] >= v && v >= lines[i + 1]) return i;
    return kNone;
  }
  const auto t = static_cast<std::size_t>(
      std::partition_point(lines.begin(), lines.end(), [v](float r) { return r > v; }) - lines.begin());
  if (t == lines.size()) return kNone;
  const std::size_t i = t == 0 ? 0 : t - 1;
  return i + 1 < lines.size() && lines[i] >= v && v >= lines[i + 1] ? i : kNone;
}

// The first j with lines[j] <= v <= lines[j + 1] (lines ascending).
std::size_t column_of(const std::vector<float>& lines, float v) {
  if (lines.size() < 2 || std::isnan(v)) return kNone;
  if (any_nan(lines)) {
    for (std::size_t j = 0; j + 1 < lines.size(); ++j)
      if (lines[j] <= v && v <= lines[j + 1]) return j;
    return kNone;
  }
  const auto t = static_cast<std::size_t>(
      std::partition_point(lines.begin(), lines.end(), [v](float c) { return c < v; }) - lines.begin());
  if (t == lines.size()) return kNone;
  // Mirrors the row lookup for ascending lines, so a value on a shared line goes to the left
  // column: with 0, 50, 100, the value 50 returns 0.
  const std::size_t j = t == 0 ? 0 : t - 1;
  return j + 1 < lines.size() && lines[j] <= v && v <= lines[j + 1] ? j : kNone;
}

// Strokes sorted by position; any within `reach` of `at` whose extent
// overlaps (low, high) strictly.
bool stroke_near(const std::vector<Stroke>& strokes, float at, float low, float high) {
  // Needs the strokes sorted by position. The strict overlap test in the loop means a stroke that
  // only meets the end of the interval does not count: for a row from 60 to 80, a vertical stroke
  // from 80 to 120 separates nothing.
  auto it = std::lower_bound(strokes.begin(), strokes.end(), at - kStrokeReach,
                             [](const Stroke& s, float v) { return s.position < v; });
  for (; it != strokes.end() && it->position <= at + kStrokeReach; ++it)
    if (std::fabs(it->position - at) <= kStrokeReach && high > it->low && low < it->high) return true;
  return false;
}

// The two position lists hold only strokes painted longer than 5 and supply the grid lines. The
// stroke lists also keep shorter pieces, which can still separate two cells.
struct MemberStrokes {
  std::vector<float> horizontal_positions;  // in member order
  std::vector<float> vertical_positions;
  std::vector<Stroke> horizontal;  // sorted by position: centre y, extent x
  std::vector<Stroke> vertical;    // sorted by position: centre x, extent y
  std::vector<std::pair<float, float>> wide_horizontal;  // (centre y, painted width)
};

MemberStrokes member_strokes(std::span<const ExtractedPath> paths, const PathRegion& region) {
  MemberStrokes m;
  for (std::uint64_t i : region.path_indices) {
    if (i >= paths.size() || !is_line_like(paths[i])) continue;
    const ExtractedPath& path = paths[i];
    const Rect p = path.rendered_bbox();
    const float pw = std::fabs(p.width), ph = std::fabs(p.height);
    const Rect n = normalized_rect(p);
    // Thinness comes from the path's own box and direction from the painted one. The two tests are
    // not exclusive: a tiny mark painted equally wide and high is recorded in both directions.
    if (std::fabs(path.bbox.height) < kThin && pw >= ph) {
      const float cy = p.y + 0.5F * p.height;
      if (pw > 5.0F) m.horizontal_positions.push_back(cy);
      m.horizontal.push_back({cy, n.x, n.x + n.width});
      m.wide_horizontal.emplace_back(cy, pw);
    }
    if (std::fabs(path.bbox.width) < kThin && ph >= pw) {
      const float cx = p.x + 0.5F * p.width;
      if (ph > 5.0F) m.vertical_positions.push_back(cx);
      m.vertical.push_back({cx, n.y, n.y + n.height});
    }
  }
  auto by_position = [](const Stroke& a, const Stroke& b) { return less_nan_last(a.position, b.position); };
  std::stable_sort(m.horizontal.begin(), m.horizontal.end(), by_position);
  std::stable_sort(m.vertical.begin(), m.vertical.end(), by_position);
  return m;
}

// Uses fmax so that a NaN width is ignored instead of spreading; a cell without spans gives 0.
float widest_span(std::span<const std::uint64_t> members, std::span<const TextSpan> spans) {
  float t = 0;
  for (std::uint64_t s : members)
    if (s < spans.size()) t = std::fmax(t, spans[s].bbox.width);
  return t;
}

}  // namespace

// Each value joins the first centre closer than the tolerance and pulls it to the running mean, so
// the result depends on input order. With tolerance 3, the values 100, 101, 103 move one centre
// from 100 to 100.5 and then to about 101.33. Centres come back in order of first appearance, so a
// caller that needs them sorted must do that itself.
std::vector<float> cluster_positions(std::span<const float> values, float tolerance) {
  std::vector<float> centres;
  std::vector<std::uint64_t> counts;
  for (float v : values) {
    bool joined = false;
    for (std::size_t k = 0; k < centres.size(); ++k)
      if (std::fabs(centres[k] - v) < tolerance) {
        ++counts[k];
        centres[k] += (v - centres[k]) / static_cast<float>(counts[k]);
        joined = true;
        break;
      }
    if (!joined) centres.push_back(v), counts.push_back(1);
  }
  return centres;
}

std::vector<ExtractedTable> build_region_table(std::span<const TextSpan> spans, std::span<const ExtractedPath> paths,
                                               const PathRegion& region, const TableDetectionConfig& config,
                                               const SpanCentreIndex& index) {
  const MemberStrokes strokes = member_strokes(paths, region);
  std::vector<float> rows = cluster_positions(strokes.horizontal_positions, config.row_tolerance);
  std::vector<float> cols = cluster_positions(strokes.vertical_positions, config.column_tolerance);
  // The arguments are swapped to sort rows from the top down, as the row lookup requires.
  std::stable_sort(rows.begin(), rows.end(), [](float a, float b) { return less_nan_last(b, a); });
  std::stable_sort(cols.begin(), cols.end(), less_nan_last);
  if (rows.size() < 2 || cols.size() < 2) return {};
  Rect box = normalized_rect(region.bbox);
  bool header_band = false;
  // Header words above the top line, in two columns or more.
  const float width = cols.back() - cols.front();
  if (!(width <= 0)) {
    std::vector<float> gaps;
    for (std::size_t i = 0; i + 1 < rows.size(); ++i) gaps.push_back(std::fabs(rows[i] - rows[i + 1]));
    std::stable_sort(gaps.begin(), gaps.end(), less_nan_last);
    const float m = gaps[gaps.size() / 2];
    if (!(m <= 0)) {
      std::set<std::size_t> hit;
      float min_x = std::numeric_limits<float>::infinity(), max_x = -min_x;
      float min_y = min_x, max_y = -min_x, top = -min_x;
      // The returned indices are used on the spans without a bounds check, so the index must have
      // been built over this same span list.
      for (std::uint64_t s : index.in_band(rows[0], rows[0] + 1.5F * m)) {
        const float cx = centre_x_of(spans[s]), cy = centre_y_of(spans[s]);
        if (!(cy > rows[0] && cy <= rows[0] + 1.5F * m)) continue;
        if (!(cols.front() <= cx && cx <= cols.back())) continue;
        const std::size_t j = column_of(cols, cx);
        if (j == kNone) continue;
        hit.insert(j);
        min_x = std::min(min_x, cx), max_x = std::max(max_x, cx);
        min_y = std::min(min_y, cy), max_y = std::max(max_y, cy);
        top = std::fmax(top, spans[s].bbox.y + spans[s].bbox.height);
      }
      // The words must reach two columns, spread over at least half the grid width and sit within
      // one typical row height. On a grid 200 wide, centres at 40 and 150 spread 110 and pass the
      // width test.
      if (hit.size() >= 2 && max_x - min_x >= 0.5F * width && max_y - min_y <= m) {
        // Adds a line just above the tallest header word, which makes the header row 0 and shifts
        // the others down by one. The box has to grow as well, or the overlap test during
        // placement could reject those words.
        rows.insert(rows.begin(), top + 1.0F);
        box.height = std::max(box.height, rows[0] - box.y);
        header_band = true;
      }
    }
  }
  const std::size_t n_cols = cols.size() - 1;
  if (n_cols < config.min_columns || n_cols > config.max_columns) return {};
  const std::size_t n_rows = rows.size() - 1;
  // Placement in page order.
  std::vector<std::vector<std::vector<std::uint64_t>>> cells(n_rows, std::vector<std::vector<std::uint64_t>>(n_cols));
  std::size_t placed = 0;
  for (std::uint64_t s : index.in_band(rows.back(), rows.front())) {
    const Rect& b = spans[s].bbox;
    // A span must overlap the region's box as well as have its centre in a cell; spans that fail
    // either test stay out of the table.
    if (!(box.x < b.x + b.width && b.x < box.x + box.width && box.y < b.y + b.height && b.y < box.y + box.height))
      continue;
    const std::size_t i = row_of(rows, centre_y_of(spans[s]));
    const std::size_t j = column_of(cols, centre_x_of(spans[s]));
    if (i == kNone || j == kNone) continue;
    cells[i][j].push_back(s);
    ++placed;
  }
  if (placed == 0) return {};
  std::vector<ExtractedTable> out;
  auto row_filled = [&](std::size_t i) {
    return std::any_of(cells[i].begin(), cells[i].end(), [](const auto& c) { return !c.empty(); });
  };
  std::size_t i = 0;
  // An empty row ends a block, so one region can give several tables: with rows filled, filled,
  // empty, filled, the blocks are rows 0 to 1 and row 3.
  while (i < n_rows) {
    if (!row_filled(i)) {
      ++i;
      continue;
    }
    const std::size_t first = i;
    while (i < n_rows && row_filled(i)) ++i;
    const std::size_t last = i;  // exclusive
    // Columns of the block.
    std::vector<bool> used(n_cols, false);
    for (std::size_t r = first; r < last; ++r)
      for (std::size_t j = 0; j < n_cols; ++j) used[j] = used[j] || !cells[r][j].empty();
    // Empty columns at either edge of the block are trimmed, judged by this block's rows alone.
    std::size_t left = 0, right = n_cols;
    while (left < n_cols && !used[left]) ++left;
    while (right > left && !used[right - 1]) --right;
    // Holds original column numbers. An empty inner column is kept as a real blank column unless
    // it is narrower than 2, as between the lines of a double rule: with lines at 0, 50, 51, 100,
    // the empty middle one goes.
    std::vector<std::size_t> kept;
    for (std::size_t j = left; j < right; ++j)
      if (used[j] || !(cols[j + 1] - cols[j] < 2.0F)) kept.push_back(j);
    CellGrid grid;
    for (std::size_t j : kept)
      grid.column_bands.push_back(SpanBand{{}, (cols[j] + cols[j + 1]) / 2, cols[j], cols[j + 1]});
    for (std::size_t r = first; r < last; ++r) {
      // Rows descend, so the lower line r + 1 is the band's minimum and line r its maximum.
      grid.row_bands.push_back(SpanBand{{}, (rows[r] + rows[r + 1]) / 2, rows[r + 1], rows[r]});
      std::vector<std::vector<std::uint64_t>> row_cells;
      for (std::size_t j : kept) row_cells.push_back(cells[r][j]);
      grid.cell_span_indices.push_back(std::move(row_cells));
    }
    // The row counter already stands past this block, so skipping it still lets later blocks be
    // tried.
    if (!grid.is_plausible(config.min_filled_cells, config.min_row_consistency)) continue;
    const std::size_t br = last - first, bc = kept.size();
    CellSpanMap map(br, std::vector<CellSpan>(bc));
    // Column spans: a cell runs on while no stroke separates it from the
    // next column, or its text is wider than the merged width.
    for (std::size_t r = 0; r < br; ++r) {
      // The header band lies above the ruled grid, where missing strokes say nothing about
      // merging; without this its cells could all run together.
      if (header_band && first + r == 0) continue;
      const float row_top = rows[first + r], row_bottom = rows[first + r + 1];
      for (std::size_t j = 0; j < bc; ++j) {
        if (map[r][j].covered) continue;
        const float t = widest_span(grid.cell_span_indices[r][j], spans);
        float w = cols[kept[j] + 1] - cols[kept[j]];
        std::size_t d = 1;
        for (std::size_t k = j + 1; k < bc; ++k) {
          const bool stroke = stroke_near(strokes.vertical, cols[kept[k]], row_bottom, row_top);
          // A stroke ends the cell only if the text fits the width so far, with 2 to spare. For
          // columns 40 wide and text 70 wide, the first stroke is passed because 42 < 70, and the
          // next one stops the cell at 80 with a colspan of 2.
          if (stroke && w + 2.0F >= t) break;
          ++d;
          w += cols[kept[k] + 1] - cols[kept[k]];
        }
        if (d >= 2) {
          map[r][j].colspan = static_cast<std::uint32_t>(d);
          for (std::size_t k = j + 1; k < j + d; ++k) map[r][k].covered = true;
          // Together with the loop's increment this lands on the first column after the merged
          // cell.
          j += d - 1;
        }
      }
    }
    // Row spans: a cell runs down while no stroke closes it below.
    for (std::size_t j = 0; j < bc; ++j) {
      for (std::size_t r = 0; r + 1 < br; ++r) {
        if (map[r][j].covered) continue;
        // The column pass must have finished, because the colspan decides how wide an edge is
        // searched for a closing stroke.
        const std::size_t span_cols = map[r][j].colspan;
        const float cell_left = cols[kept[j]];
        const float cell_right = cols[kept[std::min(bc - 1, j + span_cols - 1)] + 1];
        std::size_t e = 1;
        for (std::size_t k = r + 1; k < br; ++k) {
          // A stroke overlapping any part of the cell's width closes it, even if it does not run
          // the whole way across.
          if (stroke_near(strokes.horizontal, rows[first + k], cell_left, cell_right)) break;
          ++e;
        }
        if (e >= 2) {
          map[r][j].rowspan = static_cast<std::uint32_t>(e);
          // Covers the full width of the merged cell in every lower row, so those positions start
          // no row span of their own.
          for (std::size_t k = r + 1; k < r + e; ++k)
            for (std::size_t c = j; c < std::min(bc, j + span_cols); ++c) map[k][c].covered = true;
          r += e - 1;
        }
      }
    }
    ExtractedTable table = build_table_from_grid(grid, spans, map);
    float bottom = std::numeric_limits<float>::infinity(), top = -bottom;
    for (const SpanBand& band : grid.row_bands) bottom = std::min(bottom, band.min_centre), top = std::max(top, band.max_centre);
    // The vertical extent comes from this block's rows, while the horizontal one stays that of the
    // whole region even where edge columns were trimmed.
    table.bbox = Rect{box.x, bottom, box.width, top - bottom};
    // Header rows: full-width strokes under the first rows.
    std::size_t headers = 0;
    // At most the first three rows can be headers, and the run stops at the first that does not
    // qualify, so headers are contiguous from the top.
    for (std::size_t r = 0; r < std::min<std::size_t>(table.rows.size(), 3); ++r) {
      const float lower = grid.row_bands[r].min_centre;
      bool qualifies = std::any_of(strokes.wide_horizontal.begin(), strokes.wide_horizontal.end(), [&](const auto& s) {
        // A single stroke must exceed 80 percent of the box width, more than 400 for a box of 500.
        // Widths of separate pieces are not added up.
        return s.second > 0.8F * box.width && std::fabs(s.first - lower) < config.row_tolerance;
      });
      // The first row also counts when it has a cell merged across columns, even with no wide
      // stroke beneath it.
      if (r == 0)
        qualifies = qualifies || std::any_of(table.rows[0].cells.begin(), table.rows[0].cells.end(),
                                             [](const TableCell& c) { return c.colspan > 1; });
      if (!qualifies) break;
      ++headers;
    }
    if (headers > 0) {
      table.has_header = true;
      for (std::size_t r = 0; r < headers; ++r) {
        table.rows[r].is_header = true;
        for (TableCell& c : table.rows[r].cells) c.is_header = true;
      }
    }
    out.push_back(std::move(table));
  }
  return out;
}

}  // namespace pdf_kolim
