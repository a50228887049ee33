// Fuzz target: what a font record draws lazily from its embedded program:
// the TrueType cmap and the glyph names by glyph id (post, CFF charset).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "pdf_kolim/fonts/lazy_program_data.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  pdf_kolim::FontInfo font;
  font.base_font = "Fuzz";
  font.has_truetype_program = true;
  font.font_program = platform::SharedBytes(std::string(reinterpret_cast<const char*>(data), size));
  if (const auto& cmap = font.embedded_truetype_cmap()) {
    if (cmap->glyph_to_unicode.empty()) std::abort();
  }
  if (const auto& names = font.embedded_glyph_names()) {
    if (names->size() > 65535) std::abort();
    bool any = false;
    for (const auto& name : *names) {
      if (name && (name->empty() || *name == ".notdef")) std::abort();
      any = any || name.has_value();
    }
    if (!any) std::abort();
  }
  (void)font.glyph_name_for_gid(0);
  (void)font.glyph_name_for_gid(65535);
  return 0;
}
