// The vector paths of a page: its content walked with its resources, forms
// followed through the document.
#include "pdf_kolim/document.h"
#include "pdf_kolim/extractors/path_extractor.h"

namespace pdf_kolim {

PdfResult<std::vector<ExtractedPath>> PdfDocument::extract_paths(std::uint64_t index) {
  auto page = get_page(index);
  if (!page) return std::unexpected(std::move(page.error()));
  auto content = page_content_data(index);
  if (!content) return std::unexpected(std::move(content.error()));
  std::optional<Object> resources;
  if (const Dictionary* pd = page->dict()) {
    if (const Object* r = pd->get("Resources")) resources = *r;
  }
  return extract_content_paths(*content, std::move(resources), this);
}

}  // namespace pdf_kolim
