// Annotation dictionaries read into records. The reader tolerates damage:
// an annotation that cannot be read is left out, a value of the wrong kind
// leaves its field empty.
#include <array>
#include <utility>

#include "document/annotations/annotation_slots.h"
#include "pdf_kolim/annotations.h"
#include "pdf_kolim/document.h"
#include "pdf_kolim/form_fields.h"
#include "pdf_kolim/text_string.h"
#include "platform/utf8.h"

namespace pdf_kolim {
namespace {

constexpr int kMaxParentLevels = 10;
constexpr std::uint32_t kPushButtonFlag = 0x10000;
constexpr std::uint32_t kRadioFlag = 0x8000;

struct SubtypeName {
  std::string_view pdf;
  std::string_view text;
};
// In the order of AnnotationSubtype.
constexpr std::array<SubtypeName, 27> kSubtypes{{
    {"Text", "Text"}, {"Link", "Link"}, {"FreeText", "FreeText"}, {"Line", "Line"}, {"Square", "Square"},
    {"Circle", "Circle"}, {"Polygon", "Polygon"}, {"PolyLine", "PolyLine"}, {"Highlight", "Highlight"},
    {"Underline", "Underline"}, {"Squiggly", "Squiggly"}, {"StrikeOut", "StrikeOut"}, {"Stamp", "Stamp"},
    {"Caret", "Caret"}, {"Ink", "Ink"}, {"Popup", "Popup"}, {"FileAttachment", "FileAttachment"},
    {"Sound", "Sound"}, {"Movie", "Movie"}, {"Widget", "Widget"}, {"Screen", "Screen"},
    {"PrinterMark", "PrinterMark"}, {"TrapNet", "TrapNet"}, {"Watermark", "Watermark"}, {"3D", "ThreeD"},
    {"Redact", "Redact"}, {"RichMedia", "RichMedia"},
}};

std::optional<std::string> lossy_entry(const Dictionary& d, std::string_view key) {
  const Object* v = d.get(key);
  const std::string* s = v ? v->as_string() : nullptr;
  return s ? std::optional<std::string>(platform::utf8::decode_lossy(*s)) : std::nullopt;
}

std::optional<std::string> text_entry(const Dictionary& d, std::string_view key) {
  const Object* v = d.get(key);
  const std::string* s = v ? v->as_string() : nullptr;
  return s ? std::optional<std::string>(decode_text_string(*s)) : std::nullopt;
}

std::optional<std::string> name_entry(const Dictionary& d, std::string_view key) {
  const Object* v = d.get(key);
  const std::string* n = v ? v->as_name() : nullptr;
  return n ? std::optional<std::string>(*n) : std::nullopt;
}

std::optional<std::uint32_t> integer_entry(const Dictionary& d, std::string_view key) {
  const Object* v = d.get(key);
  auto i = v ? v->as_integer() : std::nullopt;
  return i ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(*i)) : std::nullopt;
}

double number_or_zero(const Object& o) { return o.as_number().value_or(0.0); }

// The numbers of a non-empty array, others skipped; none when none remain.
std::optional<std::vector<double>> numbers(const Dictionary& d, std::string_view key) {
  const Object* v = d.get(key);
  const Array* items = v ? v->as_array() : nullptr;
  if (!items || items->empty()) return std::nullopt;
  std::vector<double> out;
  for (const Object& o : *items)
    if (auto n = o.as_number()) out.push_back(*n);
  if (out.empty()) return std::nullopt;
  return out;
}

std::optional<std::vector<std::array<double, 8>>> quadrilaterals(const Dictionary& d) {
  const Object* v = d.get("QuadPoints");
  const Array* items = v ? v->as_array() : nullptr;
  if (!items || items->size() < 8) return std::nullopt;
  auto all = numbers(d, "QuadPoints");
  if (!all) return std::nullopt;
  std::vector<std::array<double, 8>> quads;
  for (std::size_t i = 0; i + 8 <= all->size(); i += 8) {
    std::array<double, 8> q;
    for (std::size_t k = 0; k < 8; ++k) q[k] = (*all)[i + k];
    quads.push_back(q);
  }
  if (quads.empty()) return std::nullopt;
  return quads;
}

bool is_text_markup(AnnotationSubtype s) {
  return s == AnnotationSubtype::Highlight || s == AnnotationSubtype::Underline || s == AnnotationSubtype::Squiggly ||
         s == AnnotationSubtype::StrikeOut;
}

struct FieldValues {
  std::optional<std::string> type;
  std::optional<std::uint32_t> flags;
  std::optional<std::string> value;
  std::optional<std::string> default_value;

  bool complete() const { return type && flags && value && default_value; }
  // Fills what is still missing from `d`; found values are never replaced.
  void fill_from(const Dictionary& d) {
    if (!type) type = name_entry(d, "FT");
    if (!flags) flags = integer_entry(d, "Ff");
    if (!value) value = form_value_text(d.get("V"));
    if (!default_value) default_value = form_value_text(d.get("DV"));
  }
};

void read_widget(PdfDocument& doc, const Dictionary& widget, PageAnnotation& a) {
  FieldValues fields;
  fields.fill_from(widget);
  const Object* parent = widget.get("Parent");
  std::optional<ObjectRef> next = parent ? parent->as_reference() : std::nullopt;
  for (int level = 0; next && !fields.complete() && level < kMaxParentLevels; ++level) {
    auto node = doc.load_object(*next);
    if (!node || !node->dict() || node->dict()->empty()) break;
    fields.fill_from(*node->dict());
    const Object* up = node->dict()->get("Parent");
    next = up ? up->as_reference() : std::nullopt;
  }
  a.field_flags = fields.flags;
  a.field_value = fields.value;
  a.default_value = fields.default_value;
  a.field_name = text_entry(widget, "T");
  a.appearance_state = name_entry(widget, "AS");
  if (const Object* opt = widget.get("Opt"); opt && opt->as_array() && !opt->as_array()->empty()) {
    std::vector<std::string> options;
    for (const Object& o : *opt->as_array())
      if (auto t = option_entry_text(o)) options.push_back(std::move(*t));
    if (!options.empty()) a.options = std::move(options);
  }
  if (!fields.type) return;
  const std::string& ft = *fields.type;
  const std::uint32_t f = fields.flags.value_or(0);
  if (ft == "Tx") {
    a.field_kind = WidgetFieldKind{WidgetFieldKind::Text{}};
  } else if (ft == "Btn") {
    if (f & kPushButtonFlag) a.field_kind = WidgetFieldKind{WidgetFieldKind::PushButton{a.appearance_state}};
    else if (f & kRadioFlag) a.field_kind = WidgetFieldKind{WidgetFieldKind::RadioButton{}};
    else
      a.field_kind = WidgetFieldKind{WidgetFieldKind::Checkbox{a.appearance_state && !a.appearance_state->empty() &&
                                                               *a.appearance_state != "Off"}};
  } else if (ft == "Ch") {
    a.field_kind =
        WidgetFieldKind{WidgetFieldKind::Choice{a.options.value_or(std::vector<std::string>{}), a.field_value}};
  } else if (ft == "Sig") {
    a.field_kind = WidgetFieldKind{WidgetFieldKind::Signature{}};
  }
}

}  // namespace

AnnotationSubtype annotation_subtype_from_name(std::string_view name) {
  for (std::size_t i = 0; i < kSubtypes.size(); ++i)
    if (kSubtypes[i].pdf == name) return static_cast<AnnotationSubtype>(i);
  return AnnotationSubtype::Unknown;
}

std::string_view annotation_subtype_text(AnnotationSubtype subtype) {
  const auto i = static_cast<std::size_t>(subtype);
  return i < kSubtypes.size() ? kSubtypes[i].text : std::string_view("Unknown");
}

std::optional<std::string> option_entry_text(const Object& value) {
  if (const std::string* s = value.as_string()) return decode_text_string(*s);
  if (const std::string* n = value.as_name()) return *n;
  if (const Array* pair = value.as_array(); pair && !pair->empty()) {
    if (const std::string* s = (*pair)[0].as_string()) return decode_text_string(*s);
  }
  return std::nullopt;
}

PdfResult<PageAnnotation> PdfDocument::read_annotation(ObjectRef ref) {
  auto object = load_object(ref);
  if (!object) return std::unexpected(std::move(object.error()));
  const Dictionary* d = object->dict();
  if (!d) return std::unexpected(PdfError::invalid_pdf("Annotation is not a dictionary"));
  PageAnnotation a;
  if (auto type = name_entry(*d, "Type")) a.annotation_type = std::move(*type);
  a.subtype_name = name_entry(*d, "Subtype");
  if (a.subtype_name) a.subtype = annotation_subtype_from_name(*a.subtype_name);
  if (const Object* r = d->get("Rect"); r && r->as_array() && r->as_array()->size() == 4) {
    const Array& c = *r->as_array();
    a.rect = {number_or_zero(c[0]), number_or_zero(c[1]), number_or_zero(c[2]), number_or_zero(c[3])};
  }
  a.contents = text_entry(*d, "Contents");
  a.author = text_entry(*d, "T");
  a.creation_date = lossy_entry(*d, "CreationDate");
  a.modification_date = lossy_entry(*d, "M");
  a.subject = text_entry(*d, "Subj");
  a.flags = integer_entry(*d, "F").value_or(0);
  a.color = numbers(*d, "C");
  if (const Object* ca = d->get("CA")) a.opacity = ca->as_number();
  if (const Object* b = d->get("Border"); b && b->as_array() && b->as_array()->size() >= 3) {
    const Array& w = *b->as_array();
    a.border = {number_or_zero(w[0]), number_or_zero(w[1]), number_or_zero(w[2])};
  }
  a.interior_color = numbers(*d, "IC");
  if (is_text_markup(a.subtype)) a.quad_points = quadrilaterals(*d);
  if (a.subtype == AnnotationSubtype::Link) {
    if (const Object* dest = d->get("Dest")) {
      if (auto read = read_destination(*dest)) a.destination = std::move(*read);
    }
    if (const Object* action = d->get("A")) {
      if (auto read = read_link_action(*action)) a.action = std::move(*read);
    }
  }
  if (a.subtype == AnnotationSubtype::Widget) read_widget(*this, *d, a);
  a.dictionary = *d;
  return a;
}

PdfResult<std::vector<PageAnnotation>> PdfDocument::get_annotations(std::uint64_t page) {
  auto slots = page_annotation_slots(*this, page);
  if (!slots) return std::unexpected(std::move(slots.error()));
  std::vector<PageAnnotation> out;
  out.reserve(slots->size());
  for (const AnnotationSlot& slot : *slots) {
    if (auto read = read_annotation(slot.ref)) out.push_back(std::move(*read));
  }
  return out;
}

}  // namespace pdf_kolim
