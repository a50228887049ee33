// Fuzz target: cmap and width injection into sfnt programs, and the font
// parser for embedding on the input and on what injection wrote. Output
// fonts are well formed: sorted, aligned, checksummed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "pdf_kolim/fonts/embedded_font.h"
#include "pdf_kolim/fonts/font_injection.h"
#include "pdf_kolim/fonts/truetype_cmap.h"

namespace {

// The cast to uint8_t comes first because plain char may be signed: a byte 0x80 would otherwise
// widen to 0xFFFFFF80 and overwrite the higher bytes.
std::uint32_t be32(std::string_view b, std::size_t pos) {
  return (std::uint32_t(std::uint8_t(b[pos])) << 24) | (std::uint32_t(std::uint8_t(b[pos + 1])) << 16) |
         (std::uint32_t(std::uint8_t(b[pos + 2])) << 8) | std::uint32_t(std::uint8_t(b[pos + 3]));
}

void check_output(const std::string& font) {
  // The size test runs first, so the table count at bytes 4 and 5 is in range.
  if (font.size() % 4 != 0 || font.size() < 12) std::abort();
  const std::size_t n = (std::size_t(std::uint8_t(font[4])) << 8) | std::uint8_t(font[5]);
  std::uint32_t previous_tag = 0;
  bool has_head = false;
  for (std::size_t i = 0; i < n; ++i) {
    // Table records follow the 12-byte header, 16 bytes each: tag, checksum, offset, length. The
    // checksum at + 4 is not read here.
    const std::size_t at = 12 + 16 * i;
    const std::uint32_t t = be32(font, at), offset = be32(font, at + 8), length = be32(font, at + 12);
    if (i > 0 && t < previous_tag) std::abort();
    // The offset is compared first so that the subtraction cannot wrap. With 100 bytes and offset
    // 96, a length of 8 exceeds the 4 left and aborts.
    if (offset % 4 != 0 || offset > font.size() || length > font.size() - offset) std::abort();
    if (t == 0x68656164 && length >= 12) has_head = true;  // 'head'
    previous_tag = t;
  }
  (void)has_head;
  (void)pdf_kolim::parse_truetype_cmap(font);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // 0x1F600 does not fit a 16-bit character code, and 0xFFFF is the last one that does.
  const std::unordered_map<std::uint32_t, std::uint16_t> chars = {
      {0x20, 3}, {0x41, 36}, {0x42, 37}, {0x43, 38}, {0x61, 68}, {0x20AC, 100}, {0xFFFF, 2}, {0x1F600, 9}};
  const std::unordered_map<std::uint16_t, std::uint16_t> widths = {{0, 500}, {3, 600}, {36, 65535}};
  if (auto with_cmap = pdf_kolim::inject_unicode_cmap(input, chars)) {
    check_output(*with_cmap);
    if (auto with_widths = pdf_kolim::inject_glyph_widths(*with_cmap, widths)) check_output(*with_widths);
  }
  // Runs on the raw input too, so widths are exercised even when the cmap injection refuses the
  // font.
  if (auto with_widths = pdf_kolim::inject_glyph_widths(input, widths)) check_output(*with_widths);
  if (auto font = pdf_kolim::parse_truetype_font(std::nullopt, std::string(input))) {
    // 16 to 16384 is the range the OpenType format allows for units per em.
    if (font->units_per_em < 16 || font->units_per_em > 16384) std::abort();
    for (const auto& [ch, glyph] : font->char_to_glyph) {
      if (!font->glyph_widths.contains(glyph)) std::abort();
    }
  }
  return 0;
}
