#pragma once
// The access check of the text conversions: the security handler is set up
// (its failure is not fatal: the state after it decides) and a document
// that has a handler but no working key converts to nothing.
#include <string_view>

#include "pdf_kolim/document.h"

namespace pdf_kolim {

bool conversion_locked(PdfDocument& doc);

// conversion_locked, logging the conversion's own message when the
// document is locked (the conversion then gives empty output).
bool locked_for_conversion(PdfDocument& doc, std::string_view message);

}  // namespace pdf_kolim
