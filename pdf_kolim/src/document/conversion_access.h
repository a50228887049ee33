#pragma once
// The access check of the text conversions: the security handler is set up
// (its failure is not fatal: the state after it decides) and a document
// that has a handler but no working key converts to nothing.
#include "pdf_kolim/document.h"

namespace pdf_kolim {

bool conversion_locked(PdfDocument& doc);

}  // namespace pdf_kolim
