/*
 * Joins a document's structured warnings into one JSON array for C callers, who release the string
 * with free_string; a document without warnings gives "[]".
 */
#include <string>

#include "ffi/frame.h"
#include "pdf_kolim/document.h"
#include "pdf_kolim/ffi/document.h"
#include "pdf_kolim/warnings.h"

using namespace pdf_kolim::ffi;

extern "C" char* pdf_document_structured_warnings(PdfKolimDocument* document, int* error) {
  return guarded<char*>(error, nullptr, [&]() -> char* {
    if (!document) return set_code(error, kInvalidArgument), nullptr;
    std::string json = "[";
    bool first = true;
    for (const auto& w : document_of(document)->structured_warnings()) {
      // The comma goes before every entry but the first, so none trails at the end.
      if (!first) json += ',';
      first = false;
      json += w.to_json();
    }
    json += ']';
    set_code(error, kOk);
    return to_c_string(json);
  });
}
