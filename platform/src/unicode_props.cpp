#include "platform/unicode_props.h"

#include <unicode/uchar.h>

namespace platform::unicode {

namespace {
inline bool ascii(char32_t c) { return c < 0x80; }
}  // namespace

bool is_white_space(char32_t c) {
  if (ascii(c)) return c == ' ' || (c >= 0x09 && c <= 0x0D);
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

bool is_alphabetic(char32_t c) {
  if (ascii(c)) return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

bool is_numeric(char32_t c) {
  if (ascii(c)) return c >= '0' && c <= '9';
  return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_N_MASK) != 0;
}

}  // namespace platform::unicode
