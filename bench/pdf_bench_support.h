#pragma once
// Page set-up the PDF timing binaries share: an extractor for one page with
// its index, document, resources and fonts, as the text road sets it up.
#include <cstdint>
#include <optional>
#include <utility>

#include "pdf_kolim/document.h"
#include "pdf_kolim/extractors/text_extractor.h"
#include "pdf_kolim/fonts/font_cache.h"

namespace bench {

// get_page fills in inherited attributes, /Resources among them.
inline std::optional<pdf_kolim::Object> page_resources(pdf_kolim::PdfDocument& doc, const pdf_kolim::Object& page) {
  const pdf_kolim::Object* r = page.dict() ? page.dict()->get("Resources") : nullptr;
  if (!r) return std::nullopt;
  auto ref = r->as_reference();
  if (!ref) return *r;
  auto loaded = doc.load_object(*ref);
  return loaded ? std::optional<pdf_kolim::Object>(std::move(*loaded)) : std::nullopt;
}

inline void prepare_page_extractor(pdf_kolim::PdfDocument& doc, std::uint64_t index, const pdf_kolim::Object& page,
                                   pdf_kolim::TextExtractor& ex) {
  ex.set_page_index(static_cast<std::uint32_t>(index));
  ex.set_document(&doc);
  if (auto resources = page_resources(doc, page)) {
    if (auto fonts = pdf_kolim::load_resource_fonts(doc, *resources)) {
      for (auto& [name, font] : *fonts) ex.add_font(name, font);
    }
    ex.set_resources(std::move(*resources));
  }
}

}  // namespace bench
