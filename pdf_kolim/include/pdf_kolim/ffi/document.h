#pragma once
// The document handle of the C interface: open from a path, from bytes or
// from a path with a password; release; state queries.
//
// Error codes written through the trailing `int*` (which may be null):
// 0 success, 1 invalid argument (null, empty, not UTF-8), 2 input/output
// failure, 3 malformed document, 4 layout analysis failure, 5 any other
// failure, 6 list index past the end, 8 unsupported.
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "pdf_kolim/ffi/export.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct PdfKolimDocument PdfKolimDocument;

// Reads the whole file (a regular file) and parses it; null on failure.
PDF_KOLIM_C_EXPORT PdfKolimDocument* pdf_document_open(const char* path, int* error);
PDF_KOLIM_C_EXPORT PdfKolimDocument* PdfDocumentOpen(const char* path, int* error);
// Copies `length` bytes; the caller keeps its buffer.
PDF_KOLIM_C_EXPORT PdfKolimDocument* pdf_document_open_from_bytes(const uint8_t* data, size_t length, int* error);
// Opens the path, then tries `password` (skipped when null or not UTF-8).
// Whether it unlocks the document does not change the result.
PDF_KOLIM_C_EXPORT PdfKolimDocument* pdf_document_open_with_password(const char* path, const char* password,
                                                                     int* error);
// Null does nothing.
PDF_KOLIM_C_EXPORT void pdf_document_free(PdfKolimDocument* document);
PDF_KOLIM_C_EXPORT void PdfDocumentFree(PdfKolimDocument* document);

// Whether the file names an /Encrypt dictionary (also after it was
// unlocked); false for null.
PDF_KOLIM_C_EXPORT bool pdf_document_is_encrypted(const PdfKolimDocument* document);

// The document's structured warnings, oldest first, as a JSON array (those
// raised on the calling thread are taken in first; the list is kept).
// Release with free_string.
PDF_KOLIM_C_EXPORT char* pdf_document_structured_warnings(PdfKolimDocument* document, int* error);

#ifdef __cplusplus
}
#endif
