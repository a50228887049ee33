#pragma once
// Named simple-font encodings (StandardEncoding, MacRomanEncoding,
// WinAnsiEncoding, PDFDocEncoding) and the code-order glyph names used
// to guess glyphs of fonts whose order follows the code.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pdf_kolim {

// The character of a one-byte code under a named encoding; any other name
// gives 0x20-0x7F as themselves and nothing else.
std::optional<char32_t> base_encoding_char(std::string_view encoding_name, std::uint8_t code);
// The same as UTF-8 text.
std::optional<std::string> base_encoding_text(std::string_view encoding_name, std::uint8_t code);

// Glyph name of a code 0x20-0xFF: StandardEncoding names below 0x7F,
// WinAnsiEncoding names from 0x80 ("euro", "uni00AD", "middot"); none for
// 0x7F, the five undefined WinAnsi codes and codes outside the range.
std::optional<std::string_view> code_glyph_name(std::uint16_t code);

}  // namespace pdf_kolim
