/*
 * Decodes `_xHHHH_` escapes in one left-to-right pass: at each position either a complete
 * seven-byte escape is decoded and skipped whole, or one byte is copied unchanged. Decoded output
 * is not scanned again, so "_x005F_x000D_" yields the literal text "_x000D_".
 */
#include "formats/sheet/xstring.h"

#include <optional>

#include "platform/utf8.h"

namespace dovrel::sheet {
namespace {

constexpr std::size_t kEscapeLength = 7;  // "_x" + four hex digits + "_"

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<char16_t> escape_at(std::string_view text, std::size_t pos) {
  // The length test must come first: `pos` may equal the text's size when a second surrogate is
  // sought at the very end.
  if (text.size() - pos < kEscapeLength || text[pos] != '_' || text[pos + 1] != 'x' || text[pos + 6] != '_') {
    return std::nullopt;
  }
  unsigned unit = 0;
  for (std::size_t i = pos + 2; i < pos + 6; ++i) {
    const int digit = hex_value(text[i]);
    if (digit < 0) return std::nullopt;
    unit = unit * 16 + static_cast<unsigned>(digit);
  }
  return static_cast<char16_t>(unit);
}

}  // namespace

std::string decode_xstring_escapes(std::string_view text) {
  if (text.find("_x") == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::optional<char16_t> unit = escape_at(text, pos);
    if (!unit) {
      out += text[pos++];
      continue;
    }
    pos += kEscapeLength;
    char32_t cp = *unit;
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      const std::optional<char16_t> low = escape_at(text, pos);
      if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
        // D83D then DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
        cp = 0x10000 + ((cp - 0xD800) << 10) + (*low - 0xDC00);
        pos += kEscapeLength;
      } else {
        // Only the first escape is consumed here; one that follows is decoded on its own in the
        // next turn.
        cp = 0xFFFD;
      }
    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    platform::utf8::append_code_point(out, cp);
  }
  return out;
}

}  // namespace dovrel::sheet
