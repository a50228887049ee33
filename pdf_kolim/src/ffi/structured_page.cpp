/*
 * Exports a page's structured content as JSON and erases its header and footer bands. The three
 * erase exports differ only in the bands they pass to one helper, which reports a single error
 * code for them all.
 */
#include "pdf_kolim/ffi/structured_page.h"

#include <initializer_list>
#include <string>

#include "ffi/frame.h"
#include "pdf_kolim/document.h"
#include "pdf_kolim/structured_page.h"

namespace pdf_kolim::ffi {
namespace {

void erase_bands(PdfKolimDocument* document, int page, int* error, std::initializer_list<PageBand> bands) {
  guarded_void(error, [&] {
    if (!document) return set_code(error, kInvalidArgument);
    // Bands are erased in the order given, and the first failure ends the loop. Erasing both bands
    // therefore leaves the bottom one alone if the top one fails, and nothing here undoes a band
    // already done.
    for (PageBand band : bands)
      if (auto done = document_of(document)->erase_page_band(widen_page(page), band); !done)
        return set_code(error, error_code_of(done.error()));
    set_code(error, kOk);
  });
}

}  // namespace
}  // namespace pdf_kolim::ffi

using namespace pdf_kolim::ffi;

extern "C" char* pdf_document_extract_structured_to_json(PdfKolimDocument* document, int page, int* error) {
  return guarded<char*>(error, nullptr, [&]() -> char* {
    if (!document) return set_code(error, kInvalidArgument), nullptr;
    auto structured = document_of(document)->extract_structured(widen_page(page), false);
    if (!structured) return set_code(error, error_code_of(structured.error())), nullptr;
    set_code(error, kOk);
    // The caller releases this string with free_string. An exception while it is built turns the
    // code set above into 5.
    return to_c_string(pdf_kolim::structured_page_json(*structured));
  });
}

extern "C" void pdf_document_erase_header(PdfKolimDocument* document, int page, int* error) {
  erase_bands(document, page, error, {pdf_kolim::PageBand::Top});
}

extern "C" void pdf_document_erase_footer(PdfKolimDocument* document, int page, int* error) {
  erase_bands(document, page, error, {pdf_kolim::PageBand::Bottom});
}

extern "C" void pdf_document_erase_artifacts(PdfKolimDocument* document, int page, int* error) {
  erase_bands(document, page, error, {pdf_kolim::PageBand::Top, pdf_kolim::PageBand::Bottom});
}
