/*
 * Encodes UTF-8 text as the bytes of a PDF text string, one byte per character where each fits and
 * big-endian UTF-16 behind a marker otherwise.
 */
#include "pdf_kolim/text_string.h"

#include "platform/utf8.h"

namespace pdf_kolim {

// Keeps the low eight bits of each code point, so it is exact only up to U+00FF; U+0141 would
// become 0x41.
std::string text_to_latin1_bytes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();)
    out.push_back(static_cast<char>(platform::utf8::next_code_point(text, pos) & 0xFF));
  return out;
}

std::string encode_pdf_text_string(std::string_view text) {
  bool latin1 = true;
  for (std::size_t pos = 0; pos < text.size() && latin1;) latin1 = platform::utf8::next_code_point(text, pos) <= 0xFF;
  if (latin1) {
    std::string bytes = text_to_latin1_bytes(text);
    // Text whose first two characters encode to FE FF or FF FE would be read back as marked
    // UTF-16, so it takes the UTF-16 path.
    const bool looks_marked = bytes.size() >= 2 && ((bytes[0] == '\xFE' && bytes[1] == '\xFF') ||
                                                    (bytes[0] == '\xFF' && bytes[1] == '\xFE'));
    if (!looks_marked) return bytes;
  }
  std::string out;
  out.reserve(2 + text.size() * 2);
  out += "\xFE\xFF";
  auto unit = [&](char32_t u) {
    out.push_back(static_cast<char>(u >> 8));
    out.push_back(static_cast<char>(u & 0xFF));
  };
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t c = platform::utf8::next_code_point(text, pos);
    if (c >= 0x10000) {
      // Splits twenty bits into two tens: U+1F600 leaves 0xF600, giving D83D and DE00.
      const char32_t v = c - 0x10000;
      unit(0xD800 + (v >> 10));
      unit(0xDC00 + (v & 0x3FF));
    } else {
      unit(c);
    }
  }
  return out;
}

}  // namespace pdf_kolim
