// A page's raw text spans: pages that cannot show text are skipped without
// interpreting their content, the rest run through the text extractor with
// the page's fonts bound.
#include <map>

#include "document/conversion_access.h"
#include "document/resolve.h"
#include "pdf_kolim/document.h"
#include "pdf_kolim/extractors/page_text.h"
#include "pdf_kolim/extractors/text_extractor.h"
#include "pdf_kolim/extractors/text_presence.h"
#include "platform/log.h"

namespace pdf_kolim {

using document_detail::kDocumentTarget;

namespace {

// Page index to the MCIDs whose marked content carries /ActualText.
struct ActualTextIds {
  platform::PoisonMutex<std::map<std::uint64_t, std::set<std::uint32_t>>> by_page;
};

// A reference loaded (none on failure); any other value as it is.
std::optional<Object> resolved(PdfDocument& doc, const Object& value) {
  auto ref = value.as_reference();
  if (!ref) return value;
  auto loaded = doc.load_object(*ref);
  if (!loaded) return std::nullopt;
  return std::move(*loaded);
}

}  // namespace

bool PdfDocument::page_lacks_text_resources(const Object& page) {
  const Dictionary* d = page.dict();
  if (!d || d->empty()) return true;
  const Object* resources_value = d->get("Resources");
  if (!resources_value) return true;
  auto resources = resolved(*this, *resources_value);
  if (!resources || !resources->dict()) return false;
  const Dictionary* r = resources->dict();
  if (r->empty()) return true;
  if (const Object* font_value = r->get("Font")) {
    auto fonts = resolved(*this, *font_value);
    if (fonts && fonts->dict() && !fonts->dict()->empty()) return false;
  }
  const Object* xobject_value = r->get("XObject");
  if (!xobject_value) return true;
  auto xobjects = resolved(*this, *xobject_value);
  if (!xobjects || !xobjects->dict() || xobjects->dict()->empty()) return true;
  for (const auto& [name, value] : *xobjects->dict()) {
    if (const Dictionary* x = value.dict(); x && !x->empty()) {
      if (const Object* subtype = x->get("Subtype"); subtype && subtype->is_name("Form")) return false;
    } else if (auto ref = value.as_reference(); ref && xobject_may_be_form(*ref)) {
      return false;
    }
  }
  return true;
}

PdfResult<std::vector<TextSpan>> PdfDocument::extract_raw_spans(std::uint64_t index,
                                                                const TextExtractionConfig& config,
                                                                std::set<std::string> hidden_layers,
                                                                std::set<std::string> colorants) {
  if (conversion_locked(*this)) {
    LOG_WARN(kDocumentTarget, "PDF is encrypted and could not be decrypted; returning no spans");
    return std::vector<TextSpan>{};
  }
  auto page = get_page(index);
  if (!page) return std::unexpected(std::move(page.error()));
  if (!page->dict()) return std::unexpected(PdfError::parse(0, "Page is not a dictionary"));
  if (page_lacks_text_resources(*page)) return std::vector<TextSpan>{};
  auto content = page_content_data(index);
  if (!content) {
    LOG_WARN(kDocumentTarget, "Failed to decode content stream for page {}: {}, returning empty", index,
             content.error().display());
    return std::vector<TextSpan>{};
  }
  if (!content_has_bt_or_do(*content)) return std::vector<TextSpan>{};

  TextExtractor extractor(config);
  extractor.set_page_index(static_cast<std::uint32_t>(index));
  extractor.set_document(this);
  if (!hidden_layers.empty()) extractor.set_hidden_ocg_names(std::move(hidden_layers));
  if (!colorants.empty()) extractor.set_excluded_inks(std::move(colorants));
  if (const Object* resources = page->dict()->get("Resources")) {
    extractor.set_resources(*resources);
    if (auto fonts = load_page_fonts(*resources, extractor); !fonts)
      LOG_WARN(kDocumentTarget, "Failed to load fonts for page {}: {}, continuing with defaults", index,
               fonts.error().display());
  }
  auto spans = extract_page_spans(extractor, *content);
  if (!spans) return spans;
  {
    auto ids = lock_or_recover(state<ActualTextIds>().by_page);
    if (extractor.actual_text_mcids().empty()) {
      ids->erase(index);
    } else {
      (*ids)[index] = extractor.actual_text_mcids();
    }
  }
  return spans;
}

std::set<std::uint32_t> PdfDocument::actual_text_ids(std::uint64_t index) {
  auto ids = lock_or_recover(state<ActualTextIds>().by_page);
  auto it = ids->find(index);
  return it == ids->end() ? std::set<std::uint32_t>{} : it->second;
}

}  // namespace pdf_kolim
