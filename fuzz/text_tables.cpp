// Fuzz target: bytes become positioned spans (raw float bits, so NaN and
// infinite boxes occur), then the text-table routines run over them: bands,
// cell grid, plausibility, table assembly, the filled-grid test, the
// plain-text rendering, the layout columns with their aligned-text tables,
// and structure-tree cells over the same spans.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "pdf_kolim/table.h"
#include "pdf_kolim/text_span.h"
#include "structure/aligned_text_tables.h"
#include "structure/page_columns.h"
#include "structure/position_counts.h"
#include "structure/span_bands.h"
#include "structure/spatial_table_detector.h"
#include "structure/structure_tables.h"
#include "structure/table_extractor.h"

namespace {

constexpr std::size_t kRecord = 18;
constexpr std::size_t kMaxSpans = 2048;
const char* const kTexts[] = {"12.50", "Apple", "价", "＝", " ", "", "(12)", "7%", "1,234", "n/a", "x ", "3.14e2"};

float float_at(const std::uint8_t* p) {
  float f;
  std::memcpy(&f, p, sizeof f);
  return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pdf_kolim;
  std::vector<TextSpan> spans;
  for (std::size_t at = 0; at + kRecord <= size && spans.size() < kMaxSpans; at += kRecord) {
    TextSpan s;
    s.bbox = Rect{float_at(data + at), float_at(data + at + 4), float_at(data + at + 8), float_at(data + at + 12)};
    s.font_size = static_cast<float>(data[at + 16] % 24);
    s.font_weight = (data[at + 16] & 0x80) ? FontWeight::Bold : FontWeight::Normal;
    s.text = kTexts[data[at + 17] % (sizeof kTexts / sizeof kTexts[0])];
    if (data[at + 17] & 0x80) s.mcid = data[at + 17];
    if (data[at + 16] & 0x40) s.char_widths.assign(data[at + 16] % 6, 3.0F);
    spans.push_back(std::move(s));
  }
  const TableDetectionConfig config;
  const auto cols = cluster_columns(spans, config.column_tolerance, config.column_merge_distance, &config);
  const auto rows = cluster_rows(spans, config.row_tolerance);
  if (!cols.empty()) (void)count_band_rows(cols.front().span_indices, spans, rows);
  const CellGrid grid = build_cell_grid(spans, cols, rows);
  (void)grid.is_plausible(config.min_filled_cells, config.min_row_consistency);
  const ExtractedTable table = build_table_from_grid(grid, spans);
  (void)table.is_filled_grid();
  (void)render_table_text(table);
  for (const ExtractedTable& t : detect_page_columns(spans, config)) (void)render_table_text(t);
  // A table whose cells name the MCIDs the bytes gave, some twice.
  StructElem cells;
  cells.struct_type = StructType(StructType::Kind::TD);
  for (const TextSpan& s : spans)
    if (s.mcid) cells.kids.emplace_back(MarkedContentRef{McrScope{McrScope::Page{}}, *s.mcid, 0});
  StructElem row;
  row.struct_type = StructType(StructType::Kind::TR);
  row.kids.emplace_back(cells);
  row.kids.emplace_back(cells);
  StructElem structure_table;
  structure_table.struct_type = StructType(StructType::Kind::Table);
  structure_table.kids.emplace_back(std::move(row));
  (void)render_table_text(extract_structure_table(structure_table, spans, true, 0));
  return 0;
}
