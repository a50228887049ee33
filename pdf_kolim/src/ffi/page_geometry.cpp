/*
 * Gives C callers a page's width and height through one shared helper that looks up the media box.
 * A failure returns 0 and sets the error code.
 */
#include "pdf_kolim/ffi/page_geometry.h"

#include <cstddef>

#include "ffi/frame.h"
#include "pdf_kolim/document.h"

namespace pdf_kolim::ffi {
namespace {

// One corner coordinate of the page's normalised media box (x0, y0, x1, y1).
float media_box_edge(PdfKolimDocument* document, int page, int* error, std::size_t edge) {
  return guarded<float>(error, 0.0f, [&]() -> float {
    if (!document) return set_code(error, kInvalidArgument), 0.0f;
    auto box = document_of(document)->page_media_box(widen_page(page));
    if (!box) return set_code(error, error_code_of(box.error())), 0.0f;
    set_code(error, kOk);
    // The index is not checked, so callers must pass 0 to 3; the exports below pass 2 and 3.
    return (*box)[edge];
  });
}

}  // namespace
}  // namespace pdf_kolim::ffi

extern "C" float pdf_page_get_width(PdfKolimDocument* document, int page, int* error) {
  return pdf_kolim::ffi::media_box_edge(document, page, error, 2);
}

extern "C" float pdf_page_get_height(PdfKolimDocument* document, int page, int* error) {
  return pdf_kolim::ffi::media_box_edge(document, page, error, 3);
}
