// Fuzz target: the PDF object parser, and the printed forms and size
// estimate of whatever it returns.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pdf_kolim/parser.h"
#include "pdf_kolim/warnings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  // Parse successive objects the way a content stream is read.
  std::string_view rest = input;
  for (int i = 0; i < 64 && !rest.empty(); ++i) {
    auto r = pdf_kolim::parse_pdf_object(rest);
    if (!r) {
      (void)r.error().to_error(input).display();
      break;
    }
    (void)r->object.debug();
    (void)r->object.estimated_size(8);
    if (r->rest.size() >= rest.size()) break;
    rest = r->rest;
  }
  (void)pdf_kolim::take_thread_warnings();
  return 0;
}
