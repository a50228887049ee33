// A page's fonts for text extraction.
#include "pdf_kolim/document.h"
#include "pdf_kolim/extractors/text_extractor.h"
#include "pdf_kolim/fonts/font_cache.h"

namespace pdf_kolim {

PdfResult<void> PdfDocument::load_page_fonts(std::uint64_t index, TextExtractor& extractor) {
  auto page = get_page(index);
  if (!page) return std::unexpected(std::move(page.error()));
  const Object* resources = page->dict() ? page->dict()->get("Resources") : nullptr;
  if (!resources) {
    extractor.share_truetype_cmaps();
    return {};
  }
  return load_resource_fonts_into(*resources, extractor);
}

PdfResult<void> PdfDocument::load_resource_fonts_into(const Object& resources, TextExtractor& extractor) {
  auto fonts = load_resource_fonts(*this, resources);
  if (!fonts) return std::unexpected(std::move(fonts.error()));
  for (auto& [name, font] : *fonts) extractor.add_font(name, font);
  extractor.share_truetype_cmaps();
  return {};
}

}  // namespace pdf_kolim
