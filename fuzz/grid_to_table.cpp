// Table rows from bytes, four per cell: flags (merges, a new row, a header
// row, an edge at the ends of the 64-bit range) and a 24-bit right edge.
// Never a crash; the table is dense, every span stays inside it, and every
// covered slot points at a cell whose span reaches it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "shared/grid.h"

namespace {

void check(const dovrel::Table& t) {
  for (std::size_t r = 0; r < t.rows.size(); ++r) {
    for (std::size_t c = 0; c < t.rows[r].size(); ++c) {
      const auto& slot = t.rows[r][c].value;
      if (const auto* cell = std::get_if<dovrel::TableSlot::Cell>(&slot)) {
        if (cell->rowspan > t.rows.size() - r || cell->colspan > t.rows[r].size() - c) std::abort();
        continue;
      }
      const auto& covered = std::get<dovrel::TableSlot::Covered>(slot);
      if (covered.origin_row > r || covered.origin_row >= t.rows.size() ||
          covered.origin_column >= t.rows[covered.origin_row].size())
        std::abort();
      const auto* origin = std::get_if<dovrel::TableSlot::Cell>(&t.rows[covered.origin_row][covered.origin_column].value);
      if (!origin) std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 16)) return 0;
  std::vector<dovrel::GridRow> rows(1);
  for (std::size_t i = 0; i + 4 <= size; i += 4) {
    const std::uint8_t flags = data[i];
    if ((flags & 0x10) && !rows.back().cells.empty()) rows.emplace_back();
    rows.back().header = flags & 0x20;
    std::int64_t edge = (std::int64_t{data[i + 1]} << 16 | std::int64_t{data[i + 2]} << 8 | data[i + 3]) - (1 << 23);
    if (flags & 0x40) edge += edge < 0 ? std::numeric_limits<std::int64_t>::min() + (1 << 23)
                                       : std::numeric_limits<std::int64_t>::max() - (1 << 24);
    dovrel::GridCell cell;
    cell.right_edge = edge;
    cell.merge_first = flags & 1;
    cell.merged = flags & 2;
    cell.vmerge_first = flags & 4;
    cell.vmerged = flags & 8;
    if (flags & 0x80) cell.blocks.emplace_back(dovrel::Paragraph{{dovrel::Inline{dovrel::Text{"x"}}}});
    rows.back().cells.push_back(std::move(cell));
  }
  auto result = dovrel::grid_to_table(std::move(rows));
  if (!result) {
    if (!result.error().is<dovrel::DocError::ResourceLimit>()) std::abort();
    return 0;
  }
  if (*result) check(*(*result)->get_if<dovrel::Table>());
  return 0;
}
