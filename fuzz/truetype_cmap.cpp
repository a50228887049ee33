// Fuzz target: the TrueType cmap reader. It gives a map of scalar values
// and single-byte symbol codes, or an error text; never a read past the end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "pdf_kolim/fonts/truetype_cmap.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto cmap = pdf_kolim::parse_truetype_cmap(input);
  if (!cmap) {
    if (cmap.error().empty()) std::abort();
    return 0;
  }
  for (const auto& [glyph, cp] : cmap->glyph_to_unicode) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) std::abort();
  }
  for (const auto& [code, glyph] : cmap->symbol_code_to_glyph) {
    if (code > 0xFF) std::abort();
  }
  return 0;
}
