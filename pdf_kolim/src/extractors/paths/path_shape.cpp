// Shape tests of a painted path: rectangles and the box its stroke covers.
#include <array>
#include <cmath>

#include "pdf_kolim/extractors/path_extractor.h"

namespace pdf_kolim {
namespace {

using Kind = PathSegment::Kind;
constexpr float kCornerSlack = 0.1f;

bool near(float a, float b) { return std::fabs(a - b) <= kCornerSlack; }

}  // namespace

// Besides a single Rectangle operation this takes a MoveTo with three LineTo, which may stop there
// or end in a ClosePath or a fourth LineTo back to the start.
bool ExtractedPath::is_rectangle() const {
  const auto& ops = operations;
  if (ops.size() == 1) return ops[0].kind == Kind::Rectangle;
  if (ops.size() < 4 || ops.size() > 5 || ops[0].kind != Kind::MoveTo) return false;
  for (std::size_t i = 1; i < 4; ++i)
    if (ops[i].kind != Kind::LineTo) return false;
  if (ops.size() == 5) {
    if (ops[4].kind == Kind::LineTo) {
      if (!near(ops[4].values[0], ops[0].values[0]) || !near(ops[4].values[1], ops[0].values[1])) return false;
    } else if (ops[4].kind != Kind::ClosePath) {
      return false;
    }
  }
  std::array<std::array<float, 2>, 4> p;
  for (std::size_t i = 0; i < 4; ++i) p[i] = {ops[i].values[0], ops[i].values[1]};
  // Edges alternate horizontal and vertical, starting with either.
  const bool h_first = near(p[0][1], p[1][1]) && near(p[1][0], p[2][0]) && near(p[2][1], p[3][1]) &&
                       near(p[3][0], p[0][0]);
  // For (0,0), (0,5), (10,5), (10,0) the first edge keeps x and the second keeps y, so this order
  // holds and h_first fails.
  const bool v_first = near(p[0][0], p[1][0]) && near(p[1][1], p[2][1]) && near(p[2][0], p[3][0]) &&
                       near(p[3][1], p[0][1]);
  return h_first || v_first;
}

Rect ExtractedPath::rendered_bbox() const {
  if (!stroke_color) return bbox;
  const float half = stroke_width / 2;
  float grow_x = half;
  float grow_y = half;
  const bool straight = (operations.size() == 2 || (operations.size() == 3 && operations[2].kind == Kind::ClosePath)) &&
                        operations[0].kind == Kind::MoveTo && operations[1].kind == Kind::LineTo;
  if (straight) {
    const float dx = operations[1].values[0] - operations[0].values[0];
    const float dy = operations[1].values[1] - operations[0].values[1];
    const float length = std::hypot(dx, dy);
    // A segment of no length has no direction to divide by, so it keeps half the stroke width on
    // every side.
    if (length > 0) {
      // A straight segment grows only across its direction: with width 2, dx 3 and dy 4 the length
      // is 5, giving 0.8 in x and 0.6 in y.
      grow_x = half * std::fabs(dy) / length;
      grow_y = half * std::fabs(dx) / length;
    }
  }
  return Rect{bbox.x - grow_x, bbox.y - grow_y, bbox.width + 2 * grow_x, bbox.height + 2 * grow_y};
}

}  // namespace pdf_kolim
