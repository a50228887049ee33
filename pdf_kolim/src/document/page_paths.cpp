// The vector paths of a page: its content walked with its resources, forms
// followed through the document.
#include "document/resolve.h"
#include "pdf_kolim/document.h"
#include "pdf_kolim/extractors/path_extractor.h"
#include "platform/log.h"

namespace pdf_kolim {

PdfResult<std::vector<ExtractedPath>> PdfDocument::extract_paths(std::uint64_t index) {
  auto page = get_page(index);
  if (!page) return std::unexpected(std::move(page.error()));
  auto content = page_content_shared(index);
  if (!content) {
    // Undecodable content draws nothing; the page itself is still readable.
    LOG_WARN(document_detail::kDocumentTarget, "Failed to decode content stream for page {}: {}, returning empty paths", index,
             content.error().display());
    return std::vector<ExtractedPath>{};
  }
  std::optional<Object> resources;
  if (const Dictionary* pd = page->dict()) {
    if (const Object* r = pd->get("Resources")) resources = *r;
  }
  return extract_content_paths(**content, std::move(resources), this);
}

}  // namespace pdf_kolim
