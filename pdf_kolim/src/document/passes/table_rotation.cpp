/*
 * Carries table geometry into the upright frame, working in place on the by-value list from tables
 * down to cell spans. Boxes go through two mapped corners, span origins through a single point.
 * Nothing records that a table was mapped, so a second call would turn it again.
 */
#include "document/passes/table_rotation.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace pdf_kolim {

namespace {

// The point mapping of the frame; the same one the spans went through.
std::pair<float, float> map_point(float x, float y, const RotatedFrame& f) {
  const float X = x - f.origin_x, Y = y - f.origin_y;
  float mx = X, my = Y;
  switch (f.rotation) {
    case 90:
      mx = Y, my = f.width - X;
      break;
    case 180:
      mx = f.width - X, my = f.height - Y;
      break;
    case 270:
      mx = f.height - Y, my = X;
      break;
    default:
      break;
  }
  return {mx + f.origin_x, my + f.origin_y};
}

Rect map_box(const Rect& r, const RotatedFrame& f) {
  const auto [ax, ay] = map_point(r.x, r.y, f);
  // A turn can swap which corner is lowest, hence the minima and absolute differences. At 90 with
  // origin 0 and width 600, box (100, 50, 20, 10) has corners (50, 500) and (60, 480), giving (50,
  // 480, 10, 20).
  const auto [bx, by] = map_point(r.x + r.width, r.y + r.height, f);
  return {std::min(ax, bx), std::min(ay, by), std::fabs(bx - ax), std::fabs(by - ay)};
}

}  // namespace

std::vector<ExtractedTable> apply_page_rotation(std::vector<ExtractedTable> tables,
                                                const std::optional<RotatedFrame>& frame) {
  if (!frame || tables.empty()) return tables;
  for (ExtractedTable& table : tables) {
    if (table.bbox) table.bbox = map_box(*table.bbox, *frame);
    for (TableRow& row : table.rows) {
      for (TableCell& cell : row.cells) {
        if (cell.bbox) cell.bbox = map_box(*cell.bbox, *frame);
        for (TextSpan& span : cell.spans) {
          // Both results are computed before either coordinate is overwritten, since each may
          // depend on both inputs.
          const auto [x, y] = map_point(span.bbox.x, span.bbox.y, *frame);
          span.bbox.x = x;
          span.bbox.y = y;
          span.rotation_degrees = 0;
        }
      }
    }
  }
  return tables;
}

}  // namespace pdf_kolim
