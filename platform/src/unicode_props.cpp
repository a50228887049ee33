#include "platform/unicode_props.h"

#include <cstdint>
#include <cstring>

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "platform/utf8.h"

namespace platform::unicode {

namespace {
inline bool ascii(char32_t c) { return c < 0x80; }
}  // namespace

bool is_white_space(char32_t c) {
  if (ascii(c)) return c == ' ' || (c >= 0x09 && c <= 0x0D);
  // The White_Space characters past ASCII, a set closed since Unicode 6.3
  // (checked against ICU over every code point by the tests): the en spaces
  // of form fields are common, and a property look-up each is not cheap.
  switch (c) {
    case 0x0085: case 0x00A0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

bool is_alphabetic(char32_t c) {
  if (ascii(c)) return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

bool is_lowercase(char32_t c) {
  if (ascii(c)) return c >= 'a' && c <= 'z';
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_LOWERCASE);
}

bool is_uppercase(char32_t c) {
  if (ascii(c)) return c >= 'A' && c <= 'Z';
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_UPPERCASE);
}

bool is_numeric(char32_t c) {
  if (ascii(c)) return c >= '0' && c <= '9';
  return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_N_MASK) != 0;
}

std::string_view trim_white_space_start(std::string_view text) {
  std::size_t i = 0;
  // Runs of spaces (the padding of forms and tables) eight at a time.
  constexpr std::uint64_t kSpaces = 0x2020202020202020ULL;
  for (std::uint64_t word; text.size() - i >= 8 && (std::memcpy(&word, text.data() + i, 8), word == kSpaces);) i += 8;
  while (i < text.size()) {
    // ASCII bytes are whole characters: no decoding for them.
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      if (!is_ascii_white_space(b)) break;
      ++i;
      continue;
    }
    // The spaces U+2000 to U+200A (en spaces fill form fields) are taken
    // as their bytes; any other sequence is decoded.
    if (b == 0xE2 && text.size() - i >= 3 && text[i + 1] == '\x80' &&
        static_cast<unsigned char>(text[i + 2]) - 0x80u <= 0x0Au) {
      i += 3;
      continue;
    }
    std::size_t j = i;
    if (!is_white_space(utf8::next_code_point(text, j))) break;
    i = j;
  }
  return text.substr(i);
}

std::string_view trim_white_space_end(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    const auto b = static_cast<unsigned char>(text[end - 1]);
    if (b < 0x80) {
      if (!is_ascii_white_space(b)) break;
      --end;
      continue;
    }
    const std::size_t s = utf8::previous_boundary(text, end);
    std::size_t j = s;
    if (!is_white_space(utf8::next_code_point(text, j))) break;
    end = s;
  }
  return text.substr(0, end);
}

std::string to_lowercase(std::string_view text) {
  std::string out(text);
  bool ascii_only = true;
  for (char& c : out) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x80) {
      ascii_only = false;
      break;
    }
    if (b >= 'A' && b <= 'Z') c = static_cast<char>(b - 'A' + 'a');
  }
  // ICU strings index with int32_t: text beyond that keeps its non-ASCII
  // characters as they are.
  if (ascii_only || text.size() > static_cast<std::size_t>(INT32_MAX)) {
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  u.toLower(icu::Locale::getRoot());
  out.clear();
  u.toUTF8String(out);
  return out;
}

}  // namespace platform::unicode
