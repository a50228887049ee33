// Fuzz target: a page's lookups and text as every text consumer asks for
// them: reference, rotation, boxes, /Info text, fonts, raw spans and
// characters; and the text test of content bytes on the raw input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "pdf_kolim/document.h"
#include "pdf_kolim/extractors/text_extractor.h"
#include "pdf_kolim/extractors/text_presence.h"
#include "pdf_kolim/text_span.h"
#include "pdf_kolim/warnings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  (void)pdf_kolim::content_has_bt_or_do(bytes);
  auto doc = pdf_kolim::PdfDocument::from_bytes(bytes);
  if (doc) {
    pdf_kolim::PdfDocument& d = **doc;
    (void)d.authenticate("");
    const std::uint64_t pages = std::min<std::uint64_t>(d.page_count_or_zero(), 4);
    for (std::uint64_t i = 0; i < pages; ++i) {
      (void)d.page_ref(i);
      (void)d.page_rotation(i);
      (void)d.page_crop_box(i);
      (void)d.extract_raw_spans(i, {}, {}, {});
      (void)d.extract_chars(i);
      pdf_kolim::TextExtractor extractor;
      (void)d.load_page_fonts(i, extractor);
    }
    (void)d.page_refs();
    (void)d.info_string("Producer");
    (void)d.structured_warnings();
  }
  (void)pdf_kolim::take_thread_warnings();
  return 0;
}
