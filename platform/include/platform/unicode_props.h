#pragma once
// Unicode character properties from the character database (ICU).
namespace platform::unicode {

// White_Space property.
bool is_white_space(char32_t c);
// Alphabetic property.
bool is_alphabetic(char32_t c);
// General category Number (Nd, Nl, No).
bool is_numeric(char32_t c);
inline bool is_alphanumeric(char32_t c) { return is_alphabetic(c) || is_numeric(c); }

}  // namespace platform::unicode
