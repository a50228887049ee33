#pragma once
// Page size queries of the C interface. A page index is a 0-based `int`; a
// negative one fails like an index past the last page.
#include "pdf_kolim/ffi/document.h"
#include "pdf_kolim/ffi/export.h"

#ifdef __cplusplus
extern "C" {
#endif

// The right (x1) and upper (y1) edge of the page's normalised /MediaBox:
// its width and height when the box starts at the origin. 0.0 on failure.
PDF_KOLIM_C_EXPORT float pdf_page_get_width(PdfKolimDocument* document, int page, int* error);
PDF_KOLIM_C_EXPORT float pdf_page_get_height(PdfKolimDocument* document, int page, int* error);

#ifdef __cplusplus
}
#endif
