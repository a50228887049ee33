// Widgets show the values of filled-in form fields, which the page content
// does not draw; each visible widget with text becomes one span at its
// rectangle so that the converters can merge it with the page's text.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

#include "document/annotations/annotation_slots.h"
#include "document/resolve.h"
#include "pdf_kolim/document.h"
#include "pdf_kolim/extractors/appearance_font_size.h"
#include "pdf_kolim/form_fields.h"
#include "pdf_kolim/rotated_frame.h"
#include "pdf_kolim/text_helpers.h"
#include "pdf_kolim/text_span.h"
#include "pdf_kolim/text_string.h"

namespace pdf_kolim {
namespace {

constexpr int kMaxParentLevels = 10;
constexpr std::int64_t kHiddenFlags = 0x23;  // Invisible, Hidden, NoView
constexpr std::uint32_t kPasswordFlag = 0x2000;
constexpr std::uint32_t kPushButtonFlag = 0x10000;
constexpr std::uint64_t kFieldSequenceBase = 1'000'000;
constexpr float kMinWidgetExtent = 0.1f;

bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string ascii_lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// The first value `pick` finds on the /Parent chain (references only, at
// most 10 levels); a parent that cannot be loaded or is no dictionary ends
// the walk.
template <typename T>
std::optional<T> from_parents(PdfDocument& doc, const Dictionary& widget,
                              const std::function<std::optional<T>(const Dictionary&)>& pick) {
  const Object* parent = widget.get("Parent");
  std::optional<ObjectRef> next = parent ? parent->as_reference() : std::nullopt;
  for (int level = 0; next && level < kMaxParentLevels; ++level) {
    auto node = doc.load_object(*next);
    if (!node || !node->dict()) return std::nullopt;
    if (auto found = pick(*node->dict())) return found;
    const Object* up = node->dict()->get("Parent");
    next = up ? up->as_reference() : std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::string> name_entry(const Dictionary& d, std::string_view key) {
  const Object* v = d.get(key);
  const std::string* n = v ? v->as_name() : nullptr;
  return n ? std::optional<std::string>(*n) : std::nullopt;
}

std::optional<std::uint32_t> flags_entry(const Dictionary& d) {
  const Object* v = d.get("Ff");
  auto i = v ? v->as_integer() : std::nullopt;
  return i ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(*i)) : std::nullopt;
}

std::optional<std::string> text_entry(const Dictionary& d, std::string_view key) {
  const Object* v = d.get(key);
  const std::string* s = v ? v->as_string() : nullptr;
  return s ? std::optional<std::string>(decode_text_string(*s)) : std::nullopt;
}

std::optional<Object> loaded(PdfDocument& doc, const Object& value) {
  const auto ref = value.as_reference();
  if (!ref) return value;
  auto object = doc.load_object(*ref);
  if (!object) return std::nullopt;
  return std::move(*object);
}

// x, y, width, height of a /Rect of exactly four numbers.
std::optional<Rect> widget_box(PdfDocument& doc, const Dictionary& widget) {
  const Object* entry = widget.get("Rect");
  if (!entry) return std::nullopt;
  const auto value = loaded(doc, *entry);
  const Array* corners = value ? value->as_array() : nullptr;
  if (!corners || corners->size() != 4) return std::nullopt;
  float v[4];
  for (std::size_t i = 0; i < 4; ++i) {
    auto n = (*corners)[i].as_number();
    if (!n) return std::nullopt;
    v[i] = static_cast<float>(*n);
  }
  return Rect{std::min(v[0], v[2]), std::min(v[1], v[3]), std::fabs(v[2] - v[0]), std::fabs(v[3] - v[1])};
}

// The texts of a multi-select value, joined.
std::optional<std::string> choice_list_text(const Array& values) {
  std::string joined;
  bool any = false;
  for (const Object& v : values) {
    auto t = form_value_text(&v);
    if (!t) continue;
    if (any) joined += ", ";
    joined += *t;
    any = true;
  }
  return any ? std::optional<std::string>(std::move(joined)) : std::nullopt;
}

void turn_into_frame(const RotatedFrame& f, Rect& box) {
  const float x = box.x - f.origin_x, y = box.y - f.origin_y;
  float mx = x, my = y;
  switch (f.rotation) {
    case 90: mx = y, my = f.width - x; break;
    case 180: mx = f.width - x, my = f.height - y; break;
    case 270: mx = f.height - y, my = x; break;
    default: break;
  }
  box.x = mx + f.origin_x;
  box.y = my + f.origin_y;
}

}  // namespace

std::optional<std::string> PdfDocument::inherited_field_type(std::optional<std::string> own,
                                                             const Dictionary& widget) {
  if (own) return own;
  return from_parents<std::string>(*this, widget, [](const Dictionary& d) { return name_entry(d, "FT"); });
}

std::optional<std::uint32_t> PdfDocument::inherited_field_flags(std::optional<std::uint32_t> own,
                                                                const Dictionary& widget) {
  if (own) return own;
  return from_parents<std::uint32_t>(*this, widget, flags_entry);
}

std::optional<std::string> PdfDocument::inherited_default_appearance(std::optional<std::string> own,
                                                                     const Dictionary& widget) {
  if (own) return own;
  if (auto found = from_parents<std::string>(*this, widget, [](const Dictionary& d) { return text_entry(d, "DA"); }))
    return found;
  auto root = catalog();
  const Dictionary* cat = root ? root->dict() : nullptr;
  const Object* form_entry = cat ? cat->get("AcroForm") : nullptr;
  if (!form_entry) return std::nullopt;
  auto form = loaded(*this, *form_entry);
  const Dictionary* fd = form ? form->dict() : nullptr;
  return fd ? text_entry(*fd, "DA") : std::nullopt;
}

std::vector<TextSpan> PdfDocument::form_field_texts(std::uint64_t page, const std::optional<RotatedFrame>& frame) {
  std::vector<TextSpan> spans;
  auto slots = page_annotation_slots(*this, page);
  if (!slots) return spans;
  for (const AnnotationSlot& slot : *slots) {
    auto object = load_object(slot.ref);
    if (!object || !object->dict()) continue;
    const Dictionary& widget = *object->dict();
    auto subtype = name_entry(widget, "Subtype");
    if (!subtype || !ascii_iequal(*subtype, "widget")) continue;
    if (const Object* f = widget.get("F")) {
      if (auto flags = f->as_integer(); flags && (*flags & kHiddenFlags) != 0) continue;
    }
    const auto box = widget_box(*this, widget);
    if (!box || !(box->width >= kMinWidgetExtent) || !(box->height >= kMinWidgetExtent)) continue;

    const auto type = inherited_field_type(name_entry(widget, "FT"), widget);
    const std::uint32_t flags = inherited_field_flags(flags_entry(widget), widget).value_or(0);
    const Object* own_value = widget.get("V");
    std::optional<std::string> value = form_value_text(own_value);
    if (!value) value = document_detail::inherited_field_value(*this, *object);

    // The appearance stream is interpreted at most once, and only when the
    // field's value shows nothing.
    std::optional<std::optional<std::string>> drawn_text;
    auto drawn = [&]() -> const std::optional<std::string>& {
      if (!drawn_text) drawn_text = appearance_stream_spans(widget);
      return *drawn_text;
    };
    std::optional<std::string> shown;
    const std::string_view kind = type ? std::string_view(*type) : std::string_view();
    if (kind == "Btn" && (flags & kPushButtonFlag) != 0) {
      const Object* mk = widget.get("MK");
      if (mk && mk->as_dictionary()) {
        if (auto caption = widget_caption(*mk->as_dictionary())) shown = trimmed_text(*caption);
      }
    } else if (kind == "Btn") {
      if (value) {
        const std::string state = ascii_lower(*value);
        if (!state.empty() && state != "off") shown = "[x]";
      }
    } else if (kind == "Tx" && (flags & kPasswordFlag) != 0) {
      shown = "********";
    } else if (kind == "Tx") {
      if (auto t = value ? trimmed_text(*value) : std::nullopt) {
        shown = clamp_text_for_area(std::move(*t), box->width, box->height);
      } else if (drawn()) {
        shown = clamped_field_text(*drawn(), box->width, box->height);
      }
    } else if (kind == "Ch" && own_value && own_value->as_array()) {
      shown = choice_list_text(*own_value->as_array());
    } else if (kind != "Sig") {
      if (value) shown = trimmed_text(*value);
    }
    if (!shown || shown->empty()) {
      shown = drawn() ? trimmed_text(*drawn()) : std::nullopt;
      if (!shown) continue;
    }

    TextSpan span;
    span.text = std::move(*shown);
    span.bbox = *box;
    if (auto da = inherited_default_appearance(text_entry(widget, "DA"), widget)) {
      span.font_size = appearance_font_size(*da);
    } else {
      span.font_size = std::min(24.0f, std::max(6.0f, 0.7f * box->height));
    }
    span.sequence = kFieldSequenceBase + slot.position;
    if (frame) turn_into_frame(*frame, span.bbox);
    spans.push_back(std::move(span));
  }
  return spans;
}

}  // namespace pdf_kolim
