// Fuzz target: LZWDecode with either code-width switch first, and
// RunLengthDecode over the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "pdf_kolim/filters.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::uint64_t kCap = 8 * 1024 * 1024;
  for (int early : {0, 1}) {
    auto r = pdf_kolim::decode_lzw({data, size}, kCap, early);
    if (r && r->size() >= kCap) std::abort();
  }
  auto rl = pdf_kolim::decode_run_length({data, size}, kCap);
  if (rl && rl->size() >= kCap) std::abort();
  return 0;
}
