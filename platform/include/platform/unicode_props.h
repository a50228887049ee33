#pragma once
// Unicode character properties from the character database (ICU).
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::unicode {

// White_Space property.
bool is_white_space(char32_t c);
// Alphabetic property.
bool is_alphabetic(char32_t c);
// Lowercase property.
bool is_lowercase(char32_t c);
// Uppercase property.
bool is_uppercase(char32_t c);
// General category Number (Nd, Nl, No).
bool is_numeric(char32_t c);
inline bool is_alphanumeric(char32_t c) { return is_alphabetic(c) || is_numeric(c); }

// The ASCII White_Space bytes: tab to carriage return, and space, told by
// one bit test rather than a chain of compares.
inline bool is_ascii_white_space(unsigned char b) {
  constexpr std::uint64_t kWhite = std::uint64_t{1} << 0x20 | std::uint64_t{0x1F} << 0x09;
  return b <= 0x20 && (kWhite >> b & 1) != 0;
}

// Valid UTF-8 `text` without its leading / trailing / both runs of
// White_Space characters.
std::string_view trim_white_space_start(std::string_view text);
std::string_view trim_white_space_end(std::string_view text);
inline std::string_view trim_white_space(std::string_view text) {
  // Text that starts and ends with an ASCII byte other than white space (a
  // word's) is its own trim: no call for it.
  const auto solid = [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b < 0x80 && !is_ascii_white_space(b);
  };
  if (!text.empty() && solid(text.front()) && solid(text.back())) return text;
  return trim_white_space_end(trim_white_space_start(text));
}
// trim_white_space(text).empty(), ASCII bytes decided without the call.
inline bool is_white_space_only(std::string_view text) {
  for (const char ch : text) {
    const auto b = static_cast<unsigned char>(ch);
    if (b >= 0x80) return trim_white_space_start(text).empty();
    if (!is_ascii_white_space(b)) return false;
  }
  return true;
}

// Full (root locale) lower case of valid UTF-8 text; ASCII-only text is
// mapped byte by byte.
std::string to_lowercase(std::string_view text);

}  // namespace platform::unicode
