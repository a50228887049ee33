// Fuzz target: the structured page of the first pages with its JSON, then
// header and footer erasing and the page again.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "pdf_kolim/document.h"
#include "pdf_kolim/extractors/appearance_font_size.h"
#include "pdf_kolim/structured_page.h"
#include "pdf_kolim/warnings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  (void)pdf_kolim::appearance_font_size(bytes);
  auto doc = pdf_kolim::PdfDocument::from_bytes(platform::SharedBytes(bytes));
  if (doc) {
    pdf_kolim::PdfDocument& d = **doc;
    (void)d.authenticate("");
    const std::uint64_t pages = std::min<std::uint64_t>(d.page_count_or_zero(), 3);
    for (std::uint64_t i = 0; i < pages; ++i) {
      if (auto page = d.extract_structured(i, false)) (void)pdf_kolim::structured_page_json(*page);
      (void)d.erase_page_band(i, pdf_kolim::PageBand::Top);
      (void)d.erase_page_band(i, pdf_kolim::PageBand::Bottom);
      (void)d.extract_structured(i, false);
    }
  }
  (void)pdf_kolim::take_thread_warnings();
  return 0;
}
