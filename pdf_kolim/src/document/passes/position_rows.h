#pragma once
// The rows of a page's boxes as the sidebar detector reads them: the boxes
// in position order (top down, then left to right), cut into rows wherever
// a box's top lies further below the row's first top than the box reaches.
#include <cstddef>
#include <limits>
#include <span>
#include <vector>

#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

// A row's boxes are the slice [first, last) of the position order.
struct PositionRow {
  std::size_t first = 0;
  std::size_t last = 0;
  float top = 0;
  float left = std::numeric_limits<float>::infinity();    // NaN x ignored
  float right = -std::numeric_limits<float>::infinity();  // NaN right ignored
};

struct PositionRows {
  std::vector<std::size_t> order;  // box indices by position
  std::vector<PositionRow> rows;
  std::span<const std::size_t> spans_of(const PositionRow& row) const {
    return std::span<const std::size_t>(order).subspan(row.first, row.last - row.first);
  }
};

PositionRows build_position_rows(std::span<const Rect> boxes);

// True only when build_position_rows would leave at most `limit` rows with
// a left above `threshold` (every box right of it or of NaN x), decided
// without the position sort; false when it cannot tell so cheaply.
bool at_most_far_row_starts(std::span<const Rect> boxes, float threshold, std::size_t limit);

}  // namespace pdf_kolim
