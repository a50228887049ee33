// URIs of a page's link annotations attached to the ordered elements their
// rectangles overlap. URIs are attached as written; which schemes become
// links is the writers' decision.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "pdf_kolim/annotations.h"
#include "pdf_kolim/document.h"
#include "pdf_kolim/reading_order.h"
#include "pdf_kolim/rotated_frame.h"

namespace pdf_kolim {

namespace {

struct LinkTarget {
  float x0, y0, x1, y1;
  std::shared_ptr<const std::string> uri;
};

// The smaller of two values, a NaN giving way to the other.
float low(float a, float b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::fmin(a, b); }
float high(float a, float b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::fmax(a, b); }

void order_corners(LinkTarget& t) {
  const float x0 = low(t.x0, t.x1), x1 = high(t.x0, t.x1);
  const float y0 = low(t.y0, t.y1), y1 = high(t.y0, t.y1);
  t.x0 = x0, t.x1 = x1, t.y0 = y0, t.y1 = y1;
}

// (x, y) in the upright frame of a sideways page.
void turn_point(const RotatedFrame& f, float& x, float& y) {
  const float ox = f.origin_x, oy = f.origin_y, w = f.width, h = f.height;
  const float px = x, py = y;
  switch (f.rotation) {
    case 90: x = ox + (py - oy), y = oy + w - (px - ox); break;
    case 180: x = ox + w - (px - ox), y = oy + h - (py - oy); break;
    case 270: x = ox + h - (py - oy), y = oy + (px - ox); break;
    default: break;
  }
}

// Link annotations with a non-empty URI action and a /Rect, in /Annots
// order.
std::vector<LinkTarget> page_link_targets(PdfDocument& doc, std::uint64_t index) {
  std::vector<LinkTarget> out;
  auto annotations = doc.get_annotations(index);
  if (!annotations) return out;
  for (PageAnnotation& a : *annotations) {
    if (a.subtype != AnnotationSubtype::Link || !a.rect || !a.action) continue;
    const std::string* uri = a.action->uri();
    if (!uri || uri->empty()) continue;
    const auto& c = *a.rect;
    LinkTarget t{static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2]),
                 static_cast<float>(c[3]), std::make_shared<const std::string>(*uri)};
    order_corners(t);
    out.push_back(std::move(t));
  }
  return out;
}

}  // namespace

void PdfDocument::attach_link_annotations(std::uint64_t index, std::vector<OrderedSpan>& elements,
                                          const std::optional<RotatedFrame>& frame) {
  if (elements.empty()) return;
  std::vector<LinkTarget> links = page_link_targets(*this, index);
  if (links.empty()) return;
  if (frame) {
    for (LinkTarget& t : links) {
      turn_point(*frame, t.x0, t.y0);
      turn_point(*frame, t.x1, t.y1);
      order_corners(t);
    }
  }
  for (OrderedSpan& e : elements) {
    const Rect& b = e.span.bbox;
    for (const LinkTarget& t : links) {
      if (t.x0 < b.x + b.width && b.x < t.x1 && t.y0 < b.y + b.height && b.y < t.y1) {
        e.link_annotation = t.uri;
        break;
      }
    }
  }
}

}  // namespace pdf_kolim
