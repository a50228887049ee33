#pragma once
// The positioned characters of a page as a result list: count, per-field
// accessors and release. Accessors take the list, an index and the error
// out-parameter last: a null list or negative index writes 1, an index at
// or past the count 6, and the failure value (0, 0.0 or null) is returned.
#include <stdint.h>

#include "pdf_kolim/ffi/document.h"
#include "pdf_kolim/ffi/export.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct PdfKolimCharList PdfKolimCharList;

// A copy of the page's characters, top to bottom, left to right; null on
// failure. Release with pdf_kolim_char_list_free.
PDF_KOLIM_C_EXPORT PdfKolimCharList* pdf_document_extract_chars(PdfKolimDocument* document, int page, int* error);

// 0 for null.
PDF_KOLIM_C_EXPORT int pdf_kolim_char_count(const PdfKolimCharList* list);
// The Unicode scalar value.
PDF_KOLIM_C_EXPORT uint32_t pdf_kolim_char_get_char(const PdfKolimCharList* list, int index, int* error);
// Release with free_string.
PDF_KOLIM_C_EXPORT char* pdf_kolim_char_get_font_name(const PdfKolimCharList* list, int index, int* error);
PDF_KOLIM_C_EXPORT float pdf_kolim_char_get_font_size(const PdfKolimCharList* list, int index, int* error);
// `x` is required; `y`, `width` and `height` are written when not null.
// Nothing is written on failure.
PDF_KOLIM_C_EXPORT void pdf_kolim_char_get_bbox(const PdfKolimCharList* list, int index, float* x, float* y,
                                                float* width, float* height, int* error);
// Null does nothing.
PDF_KOLIM_C_EXPORT void pdf_kolim_char_list_free(PdfKolimCharList* list);

#ifdef __cplusplus
}
#endif
