// URIs of a page's link annotations attached to the ordered elements their
// rectangles overlap. URIs are attached as written; which schemes become
// links is the writers' decision.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "pdf_kolim/document.h"
#include "pdf_kolim/reading_order.h"
#include "pdf_kolim/rotated_frame.h"
#include "platform/utf8.h"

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

const Dictionary* loaded_dict(PdfDocument& doc, const Object& value, Object& holder) {
  if (auto ref = value.as_reference()) {
    auto loaded = doc.load_object(*ref);
    if (!loaded) return nullptr;
    holder = std::move(*loaded);
    return holder.dict();
  }
  return value.dict();
}

// Link annotations with a non-empty URI action and a /Rect, in /Annots
// order. Direct dictionaries in /Annots are passed over, as every reader
// of the page's annotations does.
std::vector<LinkTarget> page_link_targets(PdfDocument& doc, std::uint64_t index) {
  std::vector<LinkTarget> out;
  auto page = doc.get_page(index);
  if (!page || !page->dict()) return out;
  const Object* entry = page->dict()->get("Annots");
  if (!entry) return out;
  Object annots = *entry;
  if (auto ref = annots.as_reference()) {
    auto loaded = doc.load_object(*ref);
    if (!loaded) return out;
    annots = std::move(*loaded);
  }
  const Array* list = annots.as_array();
  if (!list) return out;
  for (const Object& element : *list) {
    auto ref = element.as_reference();
    if (!ref) continue;
    auto loaded = doc.load_object(*ref);
    if (!loaded || !loaded->dict()) continue;
    const Dictionary& annot = *loaded->dict();
    const Object* subtype = annot.get("Subtype");
    const std::string* subtype_name = subtype ? subtype->as_name() : nullptr;
    if (!subtype_name || *subtype_name != "Link") continue;
    const Object* rect_value = annot.get("Rect");
    const Array* rect = rect_value ? rect_value->as_array() : nullptr;
    if (!rect || rect->size() != 4) continue;
    const Object* action_value = annot.get("A");
    if (!action_value) continue;
    Object holder;
    const Dictionary* action = loaded_dict(doc, *action_value, holder);
    if (!action) continue;
    const Object* kind = action->get("S");
    const std::string* kind_name = kind ? kind->as_name() : nullptr;
    const Object* uri_value = action->get("URI");
    const std::string* uri = uri_value ? uri_value->as_string() : nullptr;
    if (!kind_name || *kind_name != "URI" || !uri || uri->empty()) continue;
    float c[4];
    for (int i = 0; i < 4; ++i) c[i] = static_cast<float>((*rect)[i].as_number().value_or(0.0));
    LinkTarget t{c[0], c[1], c[2], c[3], std::make_shared<const std::string>(platform::utf8::decode_lossy(*uri))};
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
