// Text a page shows through its annotations: free text, stamps, links and
// pop-up notes by their /Contents, any other annotation by the text its
// normal appearance draws.
#include <string>
#include <vector>

#include "pdf_kolim/annotations.h"
#include "pdf_kolim/document.h"
#include "pdf_kolim/extractors/page_text.h"
#include "pdf_kolim/page_predicates.h"
#include "pdf_kolim/text_string.h"
#include "platform/unicode_props.h"

namespace pdf_kolim {
namespace {

constexpr std::uint32_t kHiddenFlags = 0x23;  // Invisible, Hidden, NoView

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The decoded, trimmed /Contents of a dictionary; empty when there is none.
std::string contents_text(const Dictionary& dict) {
  const Object* contents = dict.get("Contents");
  const std::string* bytes = contents ? contents->as_string() : nullptr;
  if (!bytes) return {};
  return std::string(platform::unicode::trim_white_space(decode_text_string(*bytes)));
}

bool only_appearance(std::string_view subtype) {
  for (std::string_view s : {"text", "line", "ink", "caret", "circle", "square", "polygon", "polyline", "highlight",
                             "underline", "strikeout", "squiggly", "redact", "fileattachment"}) {
    if (subtype == s) return true;
  }
  return false;
}

std::string trimmed(const std::optional<std::string>& text) {
  return text ? std::string(platform::unicode::trim_white_space(*text)) : std::string();
}

}  // namespace

std::optional<std::string> PdfDocument::appearance_stream_spans(const Dictionary& annotation) {
  if (annotation.empty()) return std::nullopt;
  const Object* ap_entry = annotation.get("AP");
  if (!ap_entry) return std::nullopt;
  Object ap = *ap_entry;
  if (auto ref = ap.as_reference()) {
    auto loaded = load_object(*ref);
    if (!loaded) return std::nullopt;
    ap = std::move(*loaded);
  }
  const Dictionary* ap_dict = ap.dict();
  if (!ap_dict || ap_dict->empty()) return std::nullopt;
  const Object* n = ap_dict->get("N");
  const auto n_ref = n ? n->as_reference() : std::nullopt;
  if (!n_ref) return std::nullopt;
  auto normal = load_object(*n_ref);
  if (!normal || !normal->dict()) return std::nullopt;
  auto bytes = decode_stream(*normal, n_ref->id, n_ref->gen);
  if (!bytes) return std::nullopt;
  const std::string_view content(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  if (!content_has_do_operator(content)) return std::nullopt;
  TextExtractor ex;
  const Object* res_entry = normal->dict()->get("Resources");
  if (!res_entry) return std::nullopt;
  Object resources = *res_entry;
  if (auto ref = resources.as_reference()) {
    if (auto loaded = load_object(*ref)) resources = std::move(*loaded);
  }
  ex.set_resources(resources);
  ex.set_document(this);
  (void)load_resource_fonts_into(resources, ex);
  auto spans = extract_page_spans(ex, content);
  if (!spans) return std::nullopt;
  std::string joined;
  for (std::size_t i = 0; i < spans->size(); ++i) {
    if (i) joined.push_back(' ');
    joined += (*spans)[i].text;
  }
  if (platform::unicode::trim_white_space(joined).empty()) return std::nullopt;
  return joined;
}

void PdfDocument::append_annotation_text(std::uint64_t page_index, std::string& text) {
  auto annotations = get_annotations(page_index);
  if (!annotations) return;
  std::vector<std::string> texts;
  for (const PageAnnotation& annot : *annotations) {
    if (annot.dictionary.empty() || (annot.flags & kHiddenFlags) != 0) continue;
    if (!annot.dictionary.contains("Subtype")) continue;
    // A /Subtype that is no name still shows its /Contents.
    const std::string subtype = annot.subtype_name ? ascii_lower(*annot.subtype_name) : std::string();
    if (subtype == "widget") continue;
    const std::size_t before = texts.size();
    auto add = [&](std::string t) {
      if (!t.empty()) texts.push_back(std::move(t));
    };
    if (subtype == "popup") {
      std::string parent_text;
      if (const Object* parent = annot.dictionary.get("Parent")) {
        if (auto parent_ref = parent->as_reference()) {
          if (auto p = load_object(*parent_ref); p && p->dict()) parent_text = contents_text(*p->dict());
        }
      }
      add(parent_text.empty() ? trimmed(annot.contents) : std::move(parent_text));
    } else if (!only_appearance(subtype)) {
      add(trimmed(annot.contents));
    }
    if (texts.size() == before) {
      if (auto drawn = appearance_stream_spans(annot.dictionary)) {
        add(std::string(platform::unicode::trim_white_space(*drawn)));
      }
    }
  }
  if (texts.empty()) return;
  if (!text.empty() && text.back() != '\n') text.push_back('\n');
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i) text.push_back('\n');
    text += texts[i];
  }
}

}  // namespace pdf_kolim
