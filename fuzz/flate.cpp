// Fuzz target: FlateDecode with its recovery ladder. Whatever the bytes, a
// result stays below the cap and a failure is a decoding error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "pdf_kolim/filters.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::uint64_t kCap = 8 * 1024 * 1024;
  auto r = pdf_kolim::decode_flate(kCap, {data, size});
  if (r && r->size() >= kCap) std::abort();
  if (!r && r.error().kind() != pdf_kolim::PdfError::Kind::Decode) std::abort();
  return 0;
}
