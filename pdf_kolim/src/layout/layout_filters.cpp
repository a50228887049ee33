#include "layout/layout_filters.h"

#include <algorithm>
#include <cmath>

namespace pdf_kolim {

namespace {

std::array<float, 2> centre(const LayoutShape& shape) {
  if (const auto* line = std::get_if<ShapeLine>(&shape)) {
    return {(line->x1 + line->x2) / 2, (line->y1 + line->y2) / 2};
  }
  const Rect& r = std::get<ShapeRect>(shape).box;
  return {r.x + r.width / 2, r.y + r.height / 2};
}

bool is_background(const ShapeRect& r, float page_width, float page_height) {
  if (r.box.width > 1.2f * page_width || r.box.height > 1.2f * page_height) return true;
  const float page_area = page_width * page_height;
  if (!(page_area > 0) || !r.filled) return false;
  const float share = r.box.width * r.box.height / page_area;
  constexpr std::array<std::uint8_t, 3> kBlack{0, 0, 0}, kWhite{255, 255, 255};
  return (share > 0.25f && r.color == kBlack) || (share > 0.5f && r.color == kWhite);
}

}  // namespace

std::vector<const RulingRecord*> rulings_in_x_range(std::span<const RulingRecord> rulings, float lo, float hi) {
  std::vector<const RulingRecord*> out;
  for (const RulingRecord& r : rulings) {
    if (r.position >= lo - 3 && r.position <= hi + 3) out.push_back(&r);
  }
  return out;
}

std::vector<const RulingRecord*> long_segments(std::span<const RulingRecord> segments) {
  std::vector<const RulingRecord*> out;
  for (const RulingRecord& s : segments) {
    if (s.end - s.start >= 100) out.push_back(&s);
  }
  return out;
}

std::vector<LayoutShape> drop_background_shapes(std::span<const LayoutShape> shapes, float page_width,
                                                float page_height) {
  std::vector<LayoutShape> out;
  for (const LayoutShape& shape : shapes) {
    const auto* rect = std::get_if<ShapeRect>(&shape);
    if (rect && is_background(*rect, page_width, page_height)) continue;
    out.push_back(shape);
  }
  return out;
}

std::vector<LayoutShape> drop_shapes_in_rects(std::span<const LayoutShape> shapes, std::span<const Rect> rects) {
  std::vector<LayoutShape> out;
  for (const LayoutShape& shape : shapes) {
    const auto [cx, cy] = centre(shape);
    const bool inside = std::any_of(rects.begin(), rects.end(), [&](const Rect& r) {
      return cx >= r.x && cx <= r.x + r.width && cy >= r.y && cy <= r.y + r.height;
    });
    if (!inside) out.push_back(shape);
  }
  return out;
}

std::vector<TextSpan> drop_margin_spans(std::span<const TextSpan> spans, float page_height) {
  std::vector<TextSpan> out;
  for (const TextSpan& s : spans) {
    if (s.artifact_type && *s.artifact_type != ArtifactType::Layout) continue;
    if (page_height > 0 && s.font_size < 8 &&
        (s.bbox.y > page_height - 0.05f * page_height || s.bbox.y < 0.05f * page_height)) {
      continue;
    }
    out.push_back(s);
  }
  return out;
}

std::vector<Rect> row_bands(std::span<const LayoutRowRun> runs) {
  std::vector<Rect> out;
  out.reserve(runs.size());
  for (const LayoutRowRun& r : runs) {
    out.push_back({std::min(r.low_x, r.high_x), std::min(r.low_y - 25, r.high_y + 25), std::fabs(r.high_x - r.low_x),
                   std::fabs(r.high_y - r.low_y + 50)});
  }
  return out;
}

}  // namespace pdf_kolim
