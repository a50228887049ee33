#pragma once
// UTF-16 decoding to UTF-8, strict (with the position and reason of the
// first fault) and replacing (each fault one U+FFFD), and validation. One
// decoder for the toolkit and the document readers.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace platform::encoding {

// `native` reads a byte-order mark (FF FE little, FE FF big) and skips it;
// without one it decodes little-endian. `little` and `big` never look for one.
enum class Utf16ByteOrder { native, little, big };

struct Utf16DecodeError {
  std::uint8_t reason;  // 0 truncated data, 1 unexpected end, 2 illegal surrogate, 3 illegal encoding
  std::size_t start;    // offsets in the whole input, a skipped mark included
  std::size_t end;
  const char* encoding;  // "utf-16-le" / "utf-16-be"
};
const char* utf16_reason_text(std::uint8_t reason);

std::expected<std::string, Utf16DecodeError> decode_utf16_core(std::string_view bytes, Utf16ByteOrder order);
// Each fault becomes one U+FFFD: a lone low surrogate, a high surrogate not
// followed by a low one (the next unit is then decoded afresh), a high
// surrogate cut off by the end (with whatever follows it), a final odd byte.
std::string decode_utf16_replace(std::string_view bytes, Utf16ByteOrder order);
bool validate_utf16(std::string_view bytes, Utf16ByteOrder order);

}  // namespace platform::encoding
