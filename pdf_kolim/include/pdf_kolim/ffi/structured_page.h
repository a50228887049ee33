#pragma once
// Structured page output and header/footer erasing of the C interface. A
// page index is a 0-based `int`; a negative one fails like an index past
// the last page.
#include "pdf_kolim/ffi/document.h"
#include "pdf_kolim/ffi/export.h"

#ifdef __cplusplus
extern "C" {
#endif

// The page as JSON regions; released by free_string; null on failure.
PDF_KOLIM_C_EXPORT char* pdf_document_extract_structured_to_json(PdfKolimDocument* document, int page, int* error);
// Erase the spans of the top band, the bottom band, or both (top first,
// stopping at the first failure) from later output of the page.
PDF_KOLIM_C_EXPORT void pdf_document_erase_header(PdfKolimDocument* document, int page, int* error);
PDF_KOLIM_C_EXPORT void pdf_document_erase_footer(PdfKolimDocument* document, int page, int* error);
PDF_KOLIM_C_EXPORT void pdf_document_erase_artifacts(PdfKolimDocument* document, int page, int* error);

#ifdef __cplusplus
}
#endif
