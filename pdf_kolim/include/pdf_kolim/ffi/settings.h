#pragma once
// C exports that change process-wide settings of the PDF engine. They take
// no document, never throw, and are exported from the shared library.
#include <stdbool.h>

#include "pdf_kolim/ffi/export.h"

#ifdef __cplusplus
extern "C" {
#endif

// Keep U+FFFD in extracted text for glyphs without a Unicode mapping when
// `flag` is non-zero, drop them when it is zero. Returns the previous
// setting; the exchange is atomic.
PDF_KOLIM_C_EXPORT bool pdf_kolim_set_preserve_unmapped_glyphs(int flag);

#ifdef __cplusplus
}
#endif
