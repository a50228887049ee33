/*
 * Two jobs on rotated text: turning single boxes into the frame in which a turned page is read,
 * and sorting runs of rotated text by angle behind the upright ones. turn_span_box does not check
 * whether a box should turn, so callers ask box_turns_with_page first. move_rotated_runs_last
 * takes the rotated spans out of the list and appends what order_rotated_spans makes of them.
 */
#include "document/assembly/page_rotation_passes.h"

#include <algorithm>
#include <cmath>

#include "document/spans/span_filters.h"
#include "layout/span_compare.h"

namespace pdf_kolim {
namespace {

// min / max that keep the first operand when the comparison fails (NaN).
float min_first(float a, float b) { return b < a ? b : a; }

}  // namespace

bool box_turns_with_page(const TextSpan& span, std::uint32_t rotation) {
  return rotation == 180 || span.rotation_degrees != 0.0f;
}

void turn_span_box(TextSpan& span, const std::array<float, 4>& media_box, std::uint32_t rotation) {
  const auto [llx, lly, urx, ury] = media_box;
  const float page_w = urx - llx, page_h = ury - lly;
  const Rect& b = span.bbox;
  // Folds a negative width or height, so that (x0, y0) is the lower left corner, counted from the
  // media box's own corner.
  const float x0 = b.width < 0 ? b.x + b.width - llx : b.x - llx;
  const float y0 = b.height < 0 ? b.y + b.height - lly : b.y - lly;
  const std::array<float, 2> c1{x0, y0}, c2{x0 + std::fabs(b.width), y0 + std::fabs(b.height)};
  // On a page 600 wide and 800 high, the point (100, 700) goes to (700, 500) at 90 degrees. The
  // default branch serves 270.
  auto map = [&](const std::array<float, 2>& p) -> std::array<float, 2> {
    switch (rotation) {
      case 90: return {p[1], page_w - p[0]};
      case 180: return {page_w - p[0], page_h - p[1]};
      default: return {page_h - p[1], p[0]};
    }
  };
  const auto m1 = map(c1), m2 = map(c2);
  // The turn changes which corner is the lower left one, so the new box is rebuilt from the
  // minimum and the distance of both mapped corners.
  span.bbox = Rect{min_first(m1[0], m2[0]) + llx, min_first(m1[1], m2[1]) + lly, std::fabs(m1[0] - m2[0]),
                   std::fabs(m1[1] - m2[1])};
  span.page_rotation_applied = rotation;
}

std::vector<TextSpan> order_rotated_spans(std::vector<TextSpan> spans) {
  std::vector<float> angles;
  std::vector<std::vector<TextSpan>> groups;
  for (TextSpan& span : spans) {
    const float a = span.rotation_degrees;
    // The negated test lets a NaN angle match no group, so each such span gets a group of its own.
    std::size_t g = 0;
    while (g < angles.size() && !(std::fabs(angles[g] - a) < 0.5f)) ++g;
    if (g == angles.size()) {
      angles.push_back(a);
      groups.emplace_back();
    }
    groups[g].push_back(std::move(span));
  }
  std::vector<TextSpan> out;
  // The spans have been moved from, but the vector still has its full length.
  out.reserve(spans.size());
  for (std::size_t g = 0; g < groups.size(); ++g) {
    std::vector<TextSpan>& group = groups[g];
    if (group.size() >= 2) {
      // Turning positions back by the group's angle makes its lines horizontal. At 90 degrees the
      // point (10, 200) gets rx = 200 and ry = -10, so text running up the page is ordered along
      // its y.
      const float theta = -angles[g] * 0.017453292f;
      const float c = std::cos(theta), s = std::sin(theta);
      struct Keyed {
        float rx, ry;
        std::size_t index;
      };
      // Small keys are sorted in place of the spans, and each span is then moved just once.
      std::vector<Keyed> keys;
      keys.reserve(group.size());
      for (std::size_t i = 0; i < group.size(); ++i) {
        const float x = group[i].bbox.x, y = group[i].bbox.y;
        keys.push_back({x * c - y * s, x * s + y * c, i});
      }
      std::stable_sort(keys.begin(), keys.end(), [](const Keyed& a, const Keyed& b) {
        return compare_positions_reading_order(a.ry, a.rx, b.ry, b.rx) < 0;
      });
      for (const Keyed& k : keys) out.push_back(std::move(group[k.index]));
    } else {
      for (TextSpan& span : group) out.push_back(std::move(span));
    }
  }
  return out;
}

void move_rotated_runs_last(std::vector<TextSpan>& spans) {
  std::vector<TextSpan> rotated;
  for (const TextSpan& span : spans)
    if (span.rotation_degrees != 0.0f) rotated.push_back(span);
  if (rotated.empty()) return;
  keep_upright_spans(spans);
  std::vector<TextSpan> ordered = order_rotated_spans(std::move(rotated));
  spans.insert(spans.end(), std::make_move_iterator(ordered.begin()), std::make_move_iterator(ordered.end()));
}

}  // namespace pdf_kolim
