#pragma once
// The frame every C export follows: guarded writes of the error code, the
// code of an engine failure, text arguments checked as UTF-8, page indices
// widened, returned strings copied out, and no exception crossing the
// boundary.
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "pdf_kolim/document.h"
#include "pdf_kolim/error.h"
#include "pdf_kolim/ffi/document.h"

namespace pdf_kolim::ffi {

enum Code : int {
  kOk = 0,
  kInvalidArgument = 1,
  kIo = 2,
  kMalformed = 3,
  kLayout = 4,
  kOtherFailure = 5,
  kIndexPastEnd = 6,
  kUnsupported = 8,
};

inline void set_code(int* error, int code) {
  if (error) *error = code;
}

inline int error_code_of(const PdfError& e) { return e.c_code(); }

// Sign extension: a negative index lands far past the last page and fails
// as any index past the end does.
inline std::uint64_t widen_page(int page) { return static_cast<std::uint64_t>(static_cast<std::int64_t>(page)); }

// The bytes before the NUL when they are UTF-8; none for null or invalid.
std::optional<std::string_view> c_text(const char* text);

// A new NUL-terminated copy, interior NUL bytes removed; never null.
// Released by free_string.
char* to_c_string(std::string_view text);

inline PdfDocument* document_of(PdfKolimDocument* handle) { return reinterpret_cast<PdfDocument*>(handle); }
inline const PdfDocument* document_of(const PdfKolimDocument* handle) {
  return reinterpret_cast<const PdfDocument*>(handle);
}
inline PdfKolimDocument* handle_of(PdfDocument* document) { return reinterpret_cast<PdfKolimDocument*>(document); }

// Runs an export's body; an exception (an internal fault or exhausted
// memory) becomes code 5 and the failure value instead of unwinding into a
// C caller.
template <typename R, typename Body>
R guarded(int* error, R failure, Body&& body) noexcept {
  try {
    return std::forward<Body>(body)();
  } catch (...) {
    set_code(error, kOtherFailure);
    return failure;
  }
}

template <typename Body>
void guarded_void(int* error, Body&& body) noexcept {
  try {
    std::forward<Body>(body)();
  } catch (...) {
    set_code(error, kOtherFailure);
  }
}

}  // namespace pdf_kolim::ffi
