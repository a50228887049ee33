// Fuzz target: a whole document to HTML, semantic with the defaults, then
// positioned with embedded images and the XY-cut order; every '<' of page
// text must come out escaped, so the output never holds "<<".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "pdf_kolim/conversion_options.h"
#include "pdf_kolim/document.h"
#include "pdf_kolim/warnings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto doc = pdf_kolim::PdfDocument::from_bytes(std::string(reinterpret_cast<const char*>(data), size));
  if (doc) {
    pdf_kolim::PdfDocument& d = **doc;
    pdf_kolim::ConversionOptions options;
    if (auto html = d.to_html_all(options); html && html->find("<<") != std::string::npos) std::abort();
    options.preserve_layout = true;
    options.include_images = true;
    options.max_image_pixels = 1'000'000;
    options.reading_order = pdf_kolim::ReadingOrderChoice::XYCut;
    if (auto html = d.to_html_all(options); html && html->find("<<") != std::string::npos) std::abort();
    (void)d.take_structured_warnings();
  }
  (void)pdf_kolim::take_thread_warnings();
  return 0;
}
