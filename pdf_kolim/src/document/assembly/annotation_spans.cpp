/*
 * Walks the page's annotation slots, drops those that are hidden or of another subtype, and pairs
 * the remaining text with a normalised box. Text comes from the annotation's own entry first and
 * from its drawn appearance second. A step that yields nothing skips that one annotation and the
 * loop goes on. The sequence base ties the two public functions together: the spans are numbered
 * from it, and the test looks at nothing else.
 */
#include "document/assembly/annotation_spans.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "document/annotations/annotation_slots.h"
#include "pdf_kolim/document.h"
#include "pdf_kolim/text_string.h"
#include "platform/unicode_props.h"

namespace pdf_kolim {
namespace {

constexpr std::int64_t kHiddenFlags = 0x23;  // Invisible, Hidden, NoView
constexpr std::uint64_t kAnnotationSequenceBase = 2'000'000;
constexpr float kAnnotationFontSize = 12.0f;

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// A direct value comes back as it is, a reference is loaded once; nullopt means that load failed.
std::optional<Object> loaded(PdfDocument& document, const Object& value) {
  const auto ref = value.as_reference();
  if (!ref) return value;
  auto object = document.load_object(*ref);
  if (!object) return std::nullopt;
  return std::move(*object);
}

std::optional<Rect> annotation_box(PdfDocument& document, const Dictionary& annotation) {
  const Object* entry = annotation.get("Rect");
  if (!entry) return std::nullopt;
  // Held in a local because `corners` points into it.
  const auto value = loaded(document, *entry);
  const Array* corners = value ? value->as_array() : nullptr;
  if (!corners || corners->size() != 4) return std::nullopt;
  float v[4];
  for (std::size_t i = 0; i < 4; ++i) {
    const Object& o = (*corners)[i];
    if (!o.as_integer() && !o.as_real()) return std::nullopt;
    v[i] = static_cast<float>(*o.as_number());
  }
  // The corners may come in any order and a flat box still gets an extent: [100 50 40 50] becomes
  // x 40, y 50, width 60, height 1.
  return Rect{std::min(v[0], v[2]), std::min(v[1], v[3]), std::max(std::fabs(v[2] - v[0]), 1.0f),
              std::max(std::fabs(v[3] - v[1]), 1.0f)};
}

std::string annotation_text(PdfDocument& document, const Dictionary& annotation) {
  if (const Object* contents = annotation.get("Contents")) {
    if (const std::string* bytes = contents->as_string()) {
      std::string text(platform::unicode::trim_white_space(decode_text_string(*bytes)));
      if (!text.empty()) return text;
    }
  }
  // Reached also when the contents are only white space, so a blank entry does not hide drawn
  // text.
  if (auto drawn = document.appearance_stream_spans(annotation))
    return std::string(platform::unicode::trim_white_space(*drawn));
  return {};
}

TextSpan annotation_span(std::string text, const Rect& box, std::uint64_t position) {
  TextSpan span;
  span.text = std::move(text);
  span.bbox = box;
  span.font_size = kAnnotationFontSize;
  span.sequence = kAnnotationSequenceBase + position;
  return span;
}

}  // namespace

void append_annotation_spans(PdfDocument& document, std::uint64_t page_index, std::vector<TextSpan>& spans) {
  auto slots = page_annotation_slots(document, page_index);
  if (!slots) return;
  for (const AnnotationSlot& slot : *slots) {
    auto object = document.load_object(slot.ref);
    if (!object || !object->dict() || object->dict()->empty()) continue;
    // Refers into `object`, which lives until the end of this iteration.
    const Dictionary& annotation = *object->dict();
    const Object* subtype_entry = annotation.get("Subtype");
    const std::string* name = subtype_entry ? subtype_entry->as_name() : nullptr;
    if (!name) continue;
    const std::string subtype = ascii_lower(*name);
    if (subtype == "popup" || subtype == "widget") continue;
    if (const Object* flags = annotation.get("F")) {
      // Flags 6 & 0x23 leaves 2, so it is skipped; flags 4 leaves 0 and passes, as does a missing
      // or non-integer entry.
      if (auto f = flags->as_integer(); f && (*f & kHiddenFlags) != 0) continue;
    }
    if (subtype != "freetext" && subtype != "stamp") continue;
    std::string text = annotation_text(document, annotation);
    if (text.empty()) continue;
    const auto box = annotation_box(document, annotation);
    if (!box) continue;
    spans.push_back(annotation_span(std::move(text), *box, slot.position));
  }
}

// Holds only while page content is numbered below the base.
bool is_annotation_span(const TextSpan& span) { return span.sequence >= kAnnotationSequenceBase; }

}  // namespace pdf_kolim
