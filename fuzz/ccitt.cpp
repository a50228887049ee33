// Fuzz target: CCITT fax decoding. The first 6 bytes choose K, the width,
// /Rows and byte alignment; the rest is the coded data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "pdf_kolim/ccitt.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 6) return 0;
  constexpr std::uint64_t kCap = 16 * 1024 * 1024;
  pdf_kolim::CcittParams p;
  p.k = static_cast<std::int8_t>(data[0]);
  p.columns = static_cast<std::uint32_t>((data[1] << 8) | data[2]);
  if (data[3] != 0) p.rows = static_cast<std::uint32_t>((data[3] << 8) | data[4]);
  p.encoded_byte_align = (data[5] & 1) != 0;
  auto r = pdf_kolim::decode_ccitt({data + 6, size - 6}, p, kCap);
  if (r) {
    const std::uint64_t row_bytes = (p.columns + 7) / 8;
    if (r->data.size() >= kCap || r->data.size() % row_bytes != 0) std::abort();
    if (p.rows && r->data.size() != row_bytes * *p.rows) std::abort();
  }
  return 0;
}
