/*
 * Opens documents from a path or from memory for C callers, frees them and tells whether they are
 * encrypted. Each way of opening ends in hand_over, which turns the engine's result into a handle
 * and an error code. The caller owns that handle and must give it to pdf_document_free once.
 */
#include "pdf_kolim/ffi/document.h"

#include <memory>
#include <string>

#include "ffi/frame.h"
#include "pdf_kolim/document.h"

namespace pdf_kolim::ffi {
namespace {

PdfKolimDocument* hand_over(PdfResult<std::unique_ptr<PdfDocument>> opened, int* error) {
  if (!opened) {
    set_code(error, error_code_of(opened.error()));
    return nullptr;
  }
  set_code(error, kOk);
  // Ownership leaves the unique_ptr here; from now on nothing but the caller's free call destroys
  // the document.
  return handle_of(opened->release());
}

}  // namespace
}  // namespace pdf_kolim::ffi

using namespace pdf_kolim::ffi;

extern "C" PdfKolimDocument* pdf_document_open(const char* path, int* error) {
  return guarded<PdfKolimDocument*>(error, nullptr, [&]() -> PdfKolimDocument* {
    auto text = c_text(path);
    // A null path or one that is not valid UTF-8 gives code 1 before any file is opened.
    if (!text) return set_code(error, kInvalidArgument), nullptr;
    return hand_over(pdf_kolim::PdfDocument::open(std::string(*text)), error);
  });
}

extern "C" PdfKolimDocument* PdfDocumentOpen(const char* path, int* error) { return pdf_document_open(path, error); }

extern "C" PdfKolimDocument* pdf_document_open_from_bytes(const uint8_t* data, size_t length, int* error) {
  return guarded<PdfKolimDocument*>(error, nullptr, [&]() -> PdfKolimDocument* {
    // An empty buffer is refused as a bad argument and never reaches the parser.
    if (!data || length == 0) return set_code(error, kInvalidArgument), nullptr;
    // The document keeps its own copy; the caller's buffer stays the caller's.
    std::string bytes(reinterpret_cast<const char*>(data), length);
    return hand_over(pdf_kolim::PdfDocument::from_bytes(std::move(bytes)), error);
  });
}

extern "C" PdfKolimDocument* pdf_document_open_with_password(const char* path, const char* password, int* error) {
  return guarded<PdfKolimDocument*>(error, nullptr, [&]() -> PdfKolimDocument* {
    auto text = c_text(path);
    if (!text) return set_code(error, kInvalidArgument), nullptr;
    auto opened = pdf_kolim::PdfDocument::open(std::string(*text));
    if (opened) {
      // The outcome of the attempt is learned later, from the document.
      if (auto secret = c_text(password)) (void)(*opened)->authenticate(*secret);
    }
    return hand_over(std::move(opened), error);
  });
}

extern "C" void pdf_document_free(PdfKolimDocument* document) {
  // Destruction releases memory only; nothing in it is expected to throw.
  delete document_of(document);
}

extern "C" void PdfDocumentFree(PdfKolimDocument* document) { pdf_document_free(document); }

extern "C" bool pdf_document_is_encrypted(const PdfKolimDocument* document) {
  // There is no error argument, so a null document and an internal failure both read as false.
  return guarded<bool>(nullptr, false, [&] { return document && document_of(document)->is_encrypted(); });
}
