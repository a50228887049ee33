// Fuzz target: ASCII85Decode and ASCIIHexDecode; neither can expand its
// input much, so output beyond that bound is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "pdf_kolim/filters.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto a85 = pdf_kolim::decode_ascii85({data, size});
  if (a85 && a85->size() > size * 4) std::abort();
  auto hex = pdf_kolim::decode_ascii_hex({data, size});
  if (hex && hex->size() > size / 2 + 1) std::abort();
  return 0;
}
