// Fuzz target: a document's annotation records (links with their
// destinations and actions, widgets with their field hierarchy), the spans
// of form-field widgets and the text annotations add to a page.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "pdf_kolim/annotations.h"
#include "pdf_kolim/document.h"
#include "pdf_kolim/rotated_frame.h"
#include "pdf_kolim/warnings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto doc = pdf_kolim::PdfDocument::from_bytes(std::string(reinterpret_cast<const char*>(data), size));
  if (doc) {
    pdf_kolim::PdfDocument& d = **doc;
    const std::uint64_t pages = std::min<std::uint64_t>(d.page_count_or_zero(), 4);
    for (std::uint64_t i = 0; i < pages; ++i) {
      if (auto list = d.get_annotations(i)) {
        for (const pdf_kolim::PageAnnotation& a : *list) {
          if (const pdf_kolim::Object* dest = a.dictionary.get("D")) (void)d.read_destination(*dest);
        }
      }
      (void)d.form_field_texts(i, std::nullopt);
      (void)d.form_field_texts(i, pdf_kolim::RotatedFrame{0, 0, 612, 792, 90});
      std::string text;
      d.append_annotation_text(i, text);
    }
  }
  (void)pdf_kolim::take_thread_warnings();
  return 0;
}
