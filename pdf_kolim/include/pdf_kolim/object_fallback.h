#pragma once
// A lookup that may fail where an object already in hand serves instead.
#include "pdf_kolim/error.h"
#include "pdf_kolim/object.h"

namespace pdf_kolim {

// A copy of `fallback`; the failure is dropped.
inline Object object_or_fallback(const Object& fallback, PdfError failure) {
  (void)failure;
  return fallback;
}

}  // namespace pdf_kolim
