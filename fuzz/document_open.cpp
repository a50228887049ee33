// Fuzz target: opening a whole document from bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "pdf_kolim/document.h"
#include "pdf_kolim/warnings.h"

// Success leads to a lock query and a trailer lookup that may give null, failure to building the
// error's display text, so both outcomes of opening are exercised.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto doc = pdf_kolim::PdfDocument::from_bytes(std::string(reinterpret_cast<const char*>(data), size));
  if (doc) {
    (void)(*doc)->is_locked();
    if (const auto* trailer = (*doc)->trailer_dict()) (void)trailer->size();
  } else {
    (void)doc.error().display();
  }
  (void)pdf_kolim::take_thread_warnings();
  return 0;
}
