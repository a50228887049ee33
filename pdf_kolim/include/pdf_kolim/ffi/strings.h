#pragma once
// Release of the strings the C exports return. Every returned `char*` is a
// new NUL-terminated UTF-8 copy owned by the caller until it is given back
// here, unchanged.
#include "pdf_kolim/ffi/export.h"

#ifdef __cplusplus
extern "C" {
#endif

// Null does nothing.
PDF_KOLIM_C_EXPORT void free_string(char* text);
PDF_KOLIM_C_EXPORT void FreeString(char* text);
// The Office interface's name for the same release.
PDF_KOLIM_C_EXPORT void office_kolim_free_string(char* text);

#ifdef __cplusplus
}
#endif
