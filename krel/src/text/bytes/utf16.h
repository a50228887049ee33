#pragma once
// UTF-16 decoding (strict and replacing), validation, and the UTF-16 length
// of UTF-8 text: the answers of the host's utf-16 codecs without building
// Python objects.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace krel {

enum class Utf16ByteOrder { native, little, big };

struct Utf16DecodeError {
  std::uint8_t reason;  // 0 truncated data, 1 unexpected end, 2 illegal surrogate, 3 illegal encoding
  std::size_t start;
  std::size_t end;
  const char* encoding;  // "utf-16-le" / "utf-16-be"
};
const char* utf16_reason_text(std::uint8_t reason);

std::expected<std::string, Utf16DecodeError> decode_utf16_core(std::string_view bytes, Utf16ByteOrder order);
std::string decode_utf16_replace(std::string_view bytes, Utf16ByteOrder order);
bool validate_utf16(std::string_view bytes, Utf16ByteOrder order);
// 2 bytes per code point plus 2 per code point above U+FFFF; nothing when
// the unit count does not fit a signed 64-bit value.
std::optional<std::uint64_t> utf16_len_of_utf8(std::string_view utf8);

}  // namespace krel
