// Fuzz target: the plain text of the first pages as the document entries
// ask for it (structure tree, ActualText, geometric or structure order,
// clean-up), twice, with the warnings taken after each round.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "pdf_kolim/conversion_options.h"
#include "pdf_kolim/document.h"
#include "pdf_kolim/warnings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto doc = pdf_kolim::PdfDocument::from_bytes(std::string(reinterpret_cast<const char*>(data), size));
  if (doc) {
    pdf_kolim::PdfDocument& d = **doc;
    (void)d.authenticate("");
    const std::uint64_t pages = std::min<std::uint64_t>(d.page_count_or_zero(), 4);
    pdf_kolim::ConversionOptions options;
    for (int round = 0; round < 2; ++round) {
      for (std::uint64_t i = 0; i < pages; ++i) (void)d.extract_text(i, options);
      (void)d.take_structured_warnings();
      options.include_artifacts = false;
      options.expand_ligatures = true;
    }
  }
  (void)pdf_kolim::take_thread_warnings();
  return 0;
}
