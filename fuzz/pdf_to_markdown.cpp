// Fuzz target: a whole document to Markdown, first with the default
// options, then with running-header removal, embedded images, the XY-cut
// order and region options, with the warnings taken after each round.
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
    pdf_kolim::ConversionOptions options;
    (void)d.to_markdown_all(options);
    (void)d.take_structured_warnings();
    options.remove_headers_footers = true;
    options.include_images = true;
    options.max_image_pixels = 1'000'000;
    options.reading_order = pdf_kolim::ReadingOrderChoice::XYCut;
    options.exclude_regions.push_back(pdf_kolim::Rect{0, 0, 100, 100});
    options.include_region = pdf_kolim::RegionSelection{{0, 0, 600, 800}, pdf_kolim::RegionMatch::MinOverlap, 0.5F};
    (void)d.to_markdown_all(options);
    (void)d.take_structured_warnings();
  }
  (void)pdf_kolim::take_thread_warnings();
  return 0;
}
