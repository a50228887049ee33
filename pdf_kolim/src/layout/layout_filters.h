#pragma once
// Geometric filters applied to rulings, drawn shapes and spans before a
// page is laid out as a table grid or an Office page. None fails; each
// keeps the order of what it keeps.
#include <array>
#include <cstdint>
#include <span>
#include <variant>
#include <vector>

#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

// A ruling line or segment: its position across and its extent along.
struct RulingRecord {
  float position = 0;
  float start = 0;
  float end = 0;
};

// A drawn shape of an Office page: a line segment or a rectangle.
struct ShapeLine {
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};
struct ShapeRect {
  Rect box;
  bool filled = false;
  std::array<std::uint8_t, 3> color{0, 0, 0};
};
using LayoutShape = std::variant<ShapeLine, ShapeRect>;

// Items of a page joined into one row: their count and y and x extents.
struct LayoutRowRun {
  std::size_t items = 0;
  float low_y = 0, high_y = 0;
  float low_x = 0, high_x = 0;
};

// Rulings whose position lies within [lo - 3, hi + 3].
std::vector<const RulingRecord*> rulings_in_x_range(std::span<const RulingRecord> rulings, float lo, float hi);
// Segments at least 100 long.
std::vector<const RulingRecord*> long_segments(std::span<const RulingRecord> segments);
// Lines stay; rectangles far larger than the page, or filled and covering
// a quarter of it in black or half of it in white, go.
std::vector<LayoutShape> drop_background_shapes(std::span<const LayoutShape> shapes, float page_width,
                                                float page_height);
// Shapes whose centre lies inside any rectangle (edges included) go.
std::vector<LayoutShape> drop_shapes_in_rects(std::span<const LayoutShape> shapes, std::span<const Rect> rects);
// Artifacts other than Layout go; with a page height, so does small type
// (under 8 points) in the top or bottom 5 % of the page.
std::vector<TextSpan> drop_margin_spans(std::span<const TextSpan> spans, float page_height);
// Each run's extent grown by 25 units above and below.
std::vector<Rect> row_bands(std::span<const LayoutRowRun> runs);

}  // namespace pdf_kolim
