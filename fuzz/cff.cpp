// Fuzz target: the CFF charset and encoding readers and the OpenType
// wrapper of bare CFF programs. Every operation is total: a result or none.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "pdf_kolim/fonts/cff_encoding.h"
#include "pdf_kolim/fonts/opentype_wrapper.h"

namespace {

// Runs the readers over one program and aborts when a checked result breaks its rule. The entry
// point calls it on the raw input and, when that starts with byte 1, again on the wrapped form, so
// bare and wrapped programs meet the same checks.
void read_all(std::string_view program) {
  using namespace pdf_kolim;
  if (auto map = parse_cff_encoding(program)) {
    if (map->empty()) std::abort();
    for (const auto& [code, cp] : *map) {
      if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) std::abort();
    }
  }
  const std::unordered_map<std::uint8_t, std::string> differences = {{27, "ff"}, {28, "fi"}, {128, "Euro"}};
  (void)read_cff_code_to_gid(program, font_encoding::Standard{"WinAnsiEncoding"}, differences);
  (void)read_cff_code_to_gid(program, font_encoding::Standard{"MacRomanEncoding"}, {});
  (void)read_cff_code_to_gid(program, font_encoding::Identity{}, {});
  (void)read_cff_cid_to_gid(program);
  const CffFontMatrixScale m = cff_font_matrix_scale(program);
  // Negating scale > 0 also catches NaN, which a test for scale <= 0 would let through.
  if (m.uniform && !(m.scale > 0)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  read_all(input);
  const std::string wrapped = pdf_kolim::wrap_raw_cff_in_opentype(input);
  // The size must grow by exactly 176 bytes for every input, so an empty program still gives 176.
  if (wrapped.size() != 176 + size) std::abort();
  if (!input.empty() && input[0] == 1) read_all(wrapped);
  return 0;
}
