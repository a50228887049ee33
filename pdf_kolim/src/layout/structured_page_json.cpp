// The JSON form of a structured page; spans use the span writer's form.
#include "pdf_kolim/structured_page.h"

#include "platform/float_json.h"
#include "platform/json_text.h"

namespace pdf_kolim {
namespace {

std::string_view role_name(PageRegionRole role) {
  switch (role) {
    case PageRegionRole::BodyBlock: return "BodyBlock";
    case PageRegionRole::StructuralHeading: return "StructuralHeading";
    case PageRegionRole::MarginalLabel: return "MarginalLabel";
    case PageRegionRole::Header: return "Header";
    case PageRegionRole::Footer: return "Footer";
    case PageRegionRole::PageNumber: return "PageNumber";
    case PageRegionRole::Artifact: return "Artifact";
  }
  // A role without a case is written as a body block, so the output still holds a name from the
  // list above.
  return "BodyBlock";
}

}  // namespace

std::string page_region_kind_json(const PageRegionKind& kind) {
  // A heading is the one role that carries a level, so it becomes an object while the others are
  // plain strings: level 2 gives {"StructuralHeading":{"level":2}}, a footer gives "Footer".
  if (kind.role == PageRegionRole::StructuralHeading)
    return "{\"StructuralHeading\":{\"level\":" + std::to_string(kind.level) + "}}";
  return "\"" + std::string(role_name(kind.role)) + "\"";
}

// Appends everything to one string in a fixed key order. Regions and spans keep the order they
// have in the page, and an empty list gives [].
std::string structured_page_json(const StructuredPage& page) {
  std::string out = "{\"page_index\":" + std::to_string(page.page_index) + ",\"page_width\":";
  platform::append_f32_json(out, page.page_width);
  out += ",\"page_height\":";
  platform::append_f32_json(out, page.page_height);
  out += ",\"regions\":[";
  for (std::size_t i = 0; i < page.regions.size(); ++i) {
    const StructuredBlock& b = page.regions[i];
    if (i) out += ',';
    out += "{\"kind\":";
    out += page_region_kind_json(b.kind);
    out += ",\"text\":";
    platform::json::append_string(out, b.text);
    out += ",\"bbox\":";
    append_rect_json(out, b.bbox);
    out += ",\"spans\":[";
    for (std::size_t k = 0; k < b.spans.size(); ++k) {
      if (k) out += ',';
      out += text_span_json(b.spans[k]);
    }
    out += "],\"column_index\":";
    // A missing column is still written, as null, whereas a missing section_id on the next line
    // drops its key altogether, so a reader has to handle both forms.
    out += b.column_index ? std::to_string(*b.column_index) : std::string("null");
    if (b.section_id) out += ",\"section_id\":" + std::to_string(*b.section_id);
    out += '}';
  }
  out += "]}";
  return out;
}

}  // namespace pdf_kolim
