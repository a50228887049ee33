// Fuzz target: a whole document through the plain-text entries, the joined
// page texts, header and footer removal and search preparation.
#include <cstddef>
#include <cstdint>
#include <string>

#include "pdf_kolim/conversion_options.h"
#include "pdf_kolim/document.h"
#include "pdf_kolim/search_index.h"
#include "pdf_kolim/warnings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto doc = pdf_kolim::PdfDocument::from_bytes(std::string(reinterpret_cast<const char*>(data), size));
  if (doc) {
    pdf_kolim::PdfDocument& d = **doc;
    (void)d.authenticate("");
    (void)d.to_plain_text_all(pdf_kolim::ConversionOptions{});
    (void)d.extract_all_text();
    (void)d.prepare_search(0);
    (void)d.remove_artifacts(0.5F);
    (void)d.to_plain_text(0, pdf_kolim::ConversionOptions{});
    (void)d.prepare_search(0);
  }
  (void)pdf_kolim::take_thread_warnings();
  return 0;
}
