#pragma once
// Straight rules of a page and the lattice records of ruled tables: rulings
// collected from painted paths, their cleaning (snapping, joining, dashed
// lines), the close-value merge of positions, and the cells and grids of
// ruled-table detection. PDF user space, y up.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "document/spans/table_helpers.h"
#include "pdf_kolim/extractors/path_extractor.h"

namespace pdf_kolim {

// Log target of the table detector's limit warnings.
inline constexpr std::string_view kTableDetectorTarget = "pdf_kolim::structure::spatial_table_detector";

// One candidate cell: lower-left (x0, y0), upper-right (x1, y1).
struct CellRect {
  float x0 = 0;
  float y0 = 0;
  float x1 = 0;
  float y1 = 0;
};

// One accepted group of touching cells.
struct RuledGrid {
  std::vector<CellRect> cells;      // ascending index in the page's cell list
  std::vector<float> column_edges;  // every x0 and x1, close-value merged
  std::vector<float> row_edges;     // every y0 and y1, close-value merged
  std::uint64_t col_count = 0;      // column edges minus one
};

struct PageRulings {
  std::vector<Ruling> horizontal;
  std::vector<Ruling> vertical;
};

// A move and a line, optionally closed.
bool is_straight_segment(const ExtractedPath& path);
// A straight segment or an axis-aligned rectangle.
bool is_line_like(const ExtractedPath& path);
// Line-like, own box thinner than `limit` across, painted box at least as
// long as thick.
bool is_horizontal_rule(const ExtractedPath& path, float limit);
bool is_vertical_rule(const ExtractedPath& path, float limit);

// Thin lines and bars as rulings at their painted centre line; any other
// rectangle as its four edges. In path order.
PageRulings collect_rulings(std::span<const ExtractedPath> paths);

// Sorts, snaps positions within 3 pt, joins overlapping rulings, and keeps
// rulings of 5 pt or more plus dash lines (three dashes over 50 pt or more)
// joined into one. Serves either orientation.
void normalize_horizontal_rulings(std::vector<Ruling>& rulings);

// Ascending (NaN last), keeping a value only when it lies more than 3 pt
// from the last one kept.
std::vector<float> merge_close_values(std::vector<float> values);

// Rulings whose position lies within [left - 3, right + 3], in list order.
std::vector<const Ruling*> vertical_rulings_in_band(std::span<const Ruling> rulings, float left, float right);
// Rulings at least 100 pt long, in list order.
std::vector<const Ruling*> long_rulings(std::span<const Ruling> rulings);

// Stable NaN-last ascending order of floats.
bool less_nan_last(float a, float b);

}  // namespace pdf_kolim
