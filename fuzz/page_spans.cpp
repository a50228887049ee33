// Fuzz target: document bytes to every page's spans and characters through
// the text extraction entries (fonts, interpretation, the span steps).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "pdf_kolim/document.h"
#include "pdf_kolim/extractors/page_text.h"
#include "pdf_kolim/warnings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto doc = pdf_kolim::PdfDocument::from_bytes(std::string(reinterpret_cast<const char*>(data), size));
  if (doc) {
    pdf_kolim::PdfDocument& d = **doc;
    // Four pages at most, which bounds the work for a document that claims a huge page count.
    const std::uint64_t pages = std::min<std::uint64_t>(d.page_count_or_zero(), 4);
    for (std::uint64_t i = 0; i < pages; ++i) {
      auto page = d.get_page(i);
      auto content = d.page_content_data(i);
      // A page that fails either lookup is skipped, and the later ones are still tried.
      if (!page || !content) continue;
      // Each mode gets its own extractor, so the character pass starts without fonts or state left
      // by the span pass.
      for (bool spans : {true, false}) {
        pdf_kolim::TextExtractor ex;
        ex.set_page_index(static_cast<std::uint32_t>(i));
        ex.set_document(&d);
        // A page that is not a dictionary, or has no such entry, goes on without resources being
        // set.
        if (const pdf_kolim::Object* r = page->dict() ? page->dict()->get("Resources") : nullptr) ex.set_resources(*r);
        if (!d.load_page_fonts(i, ex)) continue;
        if (spans) (void)pdf_kolim::extract_page_spans(ex, *content);
        else (void)pdf_kolim::extract_page_chars(ex, *content);
      }
    }
  }
  (void)pdf_kolim::take_thread_warnings();
  return 0;
}
