// Fuzz target: a whole document's object resolution, page tree and page
// count, as the page-count lane drives them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "pdf_kolim/document.h"
#include "pdf_kolim/warnings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto doc = pdf_kolim::PdfDocument::from_bytes(std::string(reinterpret_cast<const char*>(data), size));
  if (doc) {
    pdf_kolim::PdfDocument& d = **doc;
    (void)d.authenticate("");
    auto count = d.page_count();
    const std::uint64_t pages = count ? std::min<std::uint64_t>(*count, 8) : 1;
    for (std::uint64_t i = 0; i < pages; ++i) (void)d.get_page(i);
    (void)d.mark_info();
    for (const auto& [id, entry] : d.xref()) (void)d.load_object(pdf_kolim::ObjectRef{id, 0});
    d.sweep_object_streams();
  }
  (void)pdf_kolim::take_thread_warnings();
  return 0;
}
