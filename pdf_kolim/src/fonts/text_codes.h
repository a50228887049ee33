#pragma once
// Small code-point and hex helpers shared by the CMap parser and the
// glyph-name lookup.
#include <cstdint>
#include <optional>
#include <string_view>

namespace pdf_kolim::fonts {

// A code point that UTF-8 can carry: at most U+10FFFF and no surrogate.
constexpr bool is_scalar_value(std::uint64_t cp) { return cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF); }

constexpr int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// An optional "+", then at least one hex digit and nothing else; the value
// must fit in 32 bits (leading zeros are free).
constexpr std::optional<std::uint32_t> parse_hex_u32(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    const int d = hex_digit_value(c);
    if (d < 0) return std::nullopt;
    value = value * 16 + static_cast<unsigned>(d);
    if (value > 0xFFFFFFFFu) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace pdf_kolim::fonts
