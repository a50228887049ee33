// Fuzz target: predictors. The first 8 bytes choose the parameters (any
// signed values, negative and huge ones included); the rest is the data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "pdf_kolim/filters.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 8) return 0;
  auto s16 = [&](std::size_t i) { return static_cast<std::int16_t>((data[i] << 8) | data[i + 1]); };
  pdf_kolim::DecodeParams p;
  p.predictor = s16(0);
  p.columns = s16(2);
  p.colors = s16(4);
  p.bits_per_component = s16(6);
  if (data[0] & 0x80) p.columns = static_cast<std::int64_t>(p.columns) << 48;  // reach the overflow checks
  auto r = pdf_kolim::apply_predictor({data + 8, size - 8}, p);
  if (r && r->size() > size - 8) std::abort();
  return 0;
}
