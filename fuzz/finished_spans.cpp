// Fuzz target: the finished spans of the first pages as every text output
// asks for them (crop, rotation, reading order, annotation texts, margin
// analysis, repairs, glyph positions), then once more from the cache.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "pdf_kolim/document.h"
#include "pdf_kolim/text_span.h"
#include "pdf_kolim/warnings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto doc = pdf_kolim::PdfDocument::from_bytes(std::string(reinterpret_cast<const char*>(data), size));
  if (doc) {
    pdf_kolim::PdfDocument& d = **doc;
    (void)d.authenticate("");
    const std::uint64_t pages = std::min<std::uint64_t>(d.page_count_or_zero(), 4);
    for (std::uint64_t i = 0; i < pages; ++i) (void)d.extract_spans(i);
    for (std::uint64_t i = 0; i < pages; ++i) (void)d.extract_spans(i);
  }
  (void)pdf_kolim::take_thread_warnings();
  return 0;
}
