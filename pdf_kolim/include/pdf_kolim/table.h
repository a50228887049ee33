#pragma once
// The records of a detected table: rows from the top of the page down,
// cells left to right, in PDF user space with y up. Plain values: a table
// holds copies of its spans.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

// Which methods the detector runs; any value other than Lines and Text acts
// as Hybrid.
enum class TableStrategy : std::uint8_t { Lines = 0, Text = 1, Hybrid = 2 };

// Options of the spatial table detector. The defaults are those of a whole
// page; `rectangle_table_detection_config` gives those of a clipped area.
struct TableDetectionConfig {
  std::uint64_t min_filled_cells = 4;    // fewest non-blank cells of a candidate grid
  std::uint64_t min_columns = 2;         // fewest columns of a table
  std::uint64_t max_columns = 15;        // most columns of a table
  float column_tolerance = 15.0F;        // pt: x positions within this share a column cluster
  float row_tolerance = 2.8F;            // pt: y positions within this share a row
  float min_row_consistency = 0.3F;      // least share of rows with the most common filled count
  float column_merge_distance = 25.0F;   // pt: neighbouring column clusters closer than this merge
  float region_split_gap = 20.0F;        // pt: vertical gap that splits a path region
  TableStrategy horizontal_strategy = TableStrategy::Hybrid;
  TableStrategy vertical_strategy = TableStrategy::Hybrid;
  bool enabled = true;               // false: no table is returned
  bool text_column_fallback = true;  // allows the text-column stage after the rule stages
};

TableDetectionConfig rectangle_table_detection_config();

struct TableCell {
  std::string text;                  // the cell's spans joined
  std::vector<TextSpan> spans;       // copies of the spans placed in the cell
  std::vector<std::uint32_t> mcids;  // marked-content ids of those spans that carry one
  std::optional<Rect> bbox;          // union of the span boxes; absent for an empty cell
  std::uint32_t colspan = 1;
  std::uint32_t rowspan = 1;
  bool is_header = false;  // equal to the row's flag
};

struct TableRow {
  std::vector<TableCell> cells;  // cells covered by a neighbour's span are not emitted
  bool is_header = false;
};

struct ExtractedTable {
  std::vector<TableRow> rows;
  std::uint64_t col_count = 0;  // columns of the grid the table was built on
  std::optional<Rect> bbox;     // absent when the table has no placed content
  bool has_header = false;

  // False for no rows or no columns, for a blank share of the full grid
  // above 0.6, and, with two columns, for a row whose first of two cells is
  // blank while the second is not.
  bool is_filled_grid() const;
  // Whether the cells read as table data: at most four columns, half or
  // more numeric, or not over 70 % of the texts single words.
  bool has_tabular_content() const;
};

struct ExtractedPath;

// The tables of one page from its spans and its table-primitive paths:
// ruled grids, path regions, text between horizontal rules and aligned
// text columns, chosen by the strategy pair. No state, never fails.
class SpatialTableDetector {
 public:
  static std::vector<ExtractedTable> detect(std::span<const TextSpan> spans, std::span<const ExtractedPath> paths,
                                            const TableDetectionConfig& config);
};

}  // namespace pdf_kolim
