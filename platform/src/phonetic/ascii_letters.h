#pragma once
// Letter handling shared by the phonetic encoders.
#include <string>
#include <string_view>

namespace platform::phonetic::detail {

inline bool is_ascii_letter(char c) { return static_cast<unsigned char>((c | 0x20) - 'a') < 26; }
inline char upper(char c) { return static_cast<char>(c & ~0x20); }

// The ASCII letters of `text` in upper case.
inline std::string upper_letters(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (is_ascii_letter(c)) out.push_back(upper(c));
  return out;
}

}  // namespace platform::phonetic::detail
