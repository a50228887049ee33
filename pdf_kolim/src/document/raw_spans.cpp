// A page's raw text spans: pages that cannot show text are skipped without
// interpreting their content, the rest run through the text extractor with
// the page's fonts bound.
#include <algorithm>
#include <map>

#include "document/conversion_access.h"
#include "document/page_chars.h"
#include "document/raw_spans.h"
#include "document/resolve.h"
#include "pdf_kolim/document.h"
#include "pdf_kolim/extractors/page_text.h"
#include "pdf_kolim/extractors/text_extractor.h"
#include "pdf_kolim/extractors/text_presence.h"
#include "platform/log.h"

namespace pdf_kolim {

using document_detail::kDocumentTarget;

namespace {

// The most placed characters reserved ahead (2 MiB of records).
constexpr std::size_t kReservedPlacedChars = 65536;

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

namespace {

void note_actual_text_ids(PdfDocument& document, std::uint64_t index, const TextExtractor& extractor);

// Page, resources and content of a text-bearing page, or the list to
// return without reading (an empty one; an error for a missing page).
struct PageToRead {
  Object page;
  std::shared_ptr<const std::string> bytes;  // never null
  std::string_view content;                  // empty when nothing is drawn
};

PdfResult<std::optional<PageToRead>> page_to_read(PdfDocument& document, std::uint64_t index) {
  if (locked_for_conversion(document, "PDF is encrypted and could not be decrypted; returning no spans"))
    return std::nullopt;
  auto page = document.get_page(index);
  if (!page) return std::unexpected(std::move(page.error()));
  if (!page->dict()) return std::unexpected(PdfError::parse(0, "Page is not a dictionary"));
  if (document.page_lacks_text_resources(*page)) return std::nullopt;
  auto content = document.page_content_shared(index);
  if (!content) {
    LOG_WARN(kDocumentTarget, "Failed to decode content stream for page {}: {}, returning empty", index,
             content.error().display());
    return std::nullopt;
  }
  const std::string_view bytes = **content;
  if (!content_has_bt_or_do(bytes)) return PageToRead{std::move(*page), std::move(*content), std::string_view()};
  return PageToRead{std::move(*page), std::move(*content), bytes};
}

void prepare(PdfDocument& document, std::uint64_t index, const Object& page, TextExtractor& extractor) {
  extractor.set_page_index(static_cast<std::uint32_t>(index));
  extractor.set_document(&document);
  if (const Object* resources = page.dict()->get("Resources")) {
    extractor.set_resources(*resources);
    if (auto fonts = document.load_page_fonts(*resources, extractor); !fonts)
      LOG_WARN(kDocumentTarget, "Failed to load fonts for page {}: {}, continuing with defaults", index,
               fonts.error().display());
  }
}

}  // namespace

PdfResult<std::vector<TextSpan>> PdfDocument::extract_raw_spans(std::uint64_t index,
                                                                const TextExtractionConfig& config,
                                                                std::set<std::string> hidden_layers,
                                                                std::set<std::string> colorants) {
  auto to_read = page_to_read(*this, index);
  if (!to_read) return std::unexpected(std::move(to_read.error()));
  if (!*to_read || (*to_read)->content.empty()) return std::vector<TextSpan>{};
  TextExtractor extractor(config);
  if (!hidden_layers.empty()) extractor.set_hidden_ocg_names(std::move(hidden_layers));
  if (!colorants.empty()) extractor.set_excluded_inks(std::move(colorants));
  prepare(*this, index, (*to_read)->page, extractor);
  auto spans = extract_page_spans(extractor, (*to_read)->content);
  if (!spans) return spans;
  note_actual_text_ids(*this, index, extractor);
  return spans;
}

PdfResult<RawPageText> read_raw_page_text(PdfDocument& document, std::uint64_t index) {
  auto to_read = page_to_read(document, index);
  if (!to_read) return std::unexpected(std::move(to_read.error()));
  // Pages that are not read leave their characters to be read apart.
  if (!*to_read) return RawPageText{};
  if ((*to_read)->content.empty()) return RawPageText{{}, std::vector<GlyphOrigin>{}};
  TextExtractor extractor;
  TextExtractor chars;
  chars.set_char_positions_only(true);
  // A page's own characters each take a content byte or more: room for that
  // many small records (capped) spares the list its moves at every doubling.
  chars.mutable_placed_chars().reserve(std::min((*to_read)->content.size(), kReservedPlacedChars));
  prepare(document, index, (*to_read)->page, extractor);
  prepare(document, index, (*to_read)->page, chars);
  bool chars_read = false;
  auto spans = extract_page_spans_and_chars(extractor, chars, (*to_read)->content, chars_read);
  if (!spans) return std::unexpected(std::move(spans.error()));
  note_actual_text_ids(document, index, extractor);
  RawPageText out{std::move(*spans), std::vector<GlyphOrigin>{}};
  // The origins are read from the stretches the characters keep, not from
  // a sorted copy of the characters.
  if (chars_read) {
    bool read_in_order = false;
    const std::vector<CharStretch> kept = finish_char_run_in_stretches(chars, &read_in_order);
    *out.glyph_origins = glyph_origins_top_down(chars.mutable_placed_chars(), kept, read_in_order);
  }
  return out;
}

namespace {

void note_actual_text_ids(PdfDocument& document, std::uint64_t index, const TextExtractor& extractor) {
  auto ids = lock_or_recover(document.state<ActualTextIds>().by_page);
  if (extractor.actual_text_mcids().empty()) {
    ids->erase(index);
  } else {
    (*ids)[index] = extractor.actual_text_mcids();
  }
}

}  // namespace

std::set<std::uint32_t> PdfDocument::actual_text_ids(std::uint64_t index) {
  auto ids = lock_or_recover(state<ActualTextIds>().by_page);
  auto it = ids->find(index);
  return it == ids->end() ? std::set<std::uint32_t>{} : it->second;
}

}  // namespace pdf_kolim
