/*
 * Passes a C flag to the engine, any nonzero value meaning true.
 */
#include "pdf_kolim/ffi/settings.h"

#include "pdf_kolim/fonts/unicode_decode.h"

extern "C" bool pdf_kolim_set_preserve_unmapped_glyphs(int flag) {
  return pdf_kolim::set_preserve_unmapped_glyphs(flag != 0);
}
