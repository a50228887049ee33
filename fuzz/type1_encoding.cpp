// Fuzz target: the built-in encoding scan of Type 1 programs. It never reads
// past its window and gives either nothing or a non-empty map of valid
// characters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "pdf_kolim/fonts/type1_encoding.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto map = pdf_kolim::parse_type1_builtin_encoding(input);
  if (!map) return 0;
  if (map->empty()) std::abort();
  for (const auto& [code, cp] : *map) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) std::abort();
  }
  return 0;
}
