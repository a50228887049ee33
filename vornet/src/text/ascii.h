#pragma once
// ASCII character tests and case folding of the raw-HTML passes and the
// tag tests: only A-Z and a-z fold; every other byte compares exactly.
#include <cstddef>
#include <string_view>

namespace vornet::ascii {

inline bool is_letter(unsigned char c) { return ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'); }
inline bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
inline bool is_upper(unsigned char c) { return c >= 'A' && c <= 'Z'; }
inline char to_lower(char c) { return is_upper(static_cast<unsigned char>(c)) ? static_cast<char>(c | 0x20) : c; }

// Tab, line feed, form feed, carriage return, space.
inline bool is_html_space(unsigned char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

inline bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (to_lower(a[i]) != to_lower(b[i])) return false;
  return true;
}

// Whether `text` holds `pattern` at `pos`, ASCII case-insensitively;
// `pattern` must be lower-case.
inline bool matches_at(std::string_view text, std::size_t pos, std::string_view pattern) {
  if (pos > text.size() || text.size() - pos < pattern.size()) return false;
  const char* t = text.data() + pos;
  for (std::size_t i = 0; i < pattern.size(); ++i)
    if (t[i] != pattern[i] && to_lower(t[i]) != pattern[i]) return false;
  return true;
}

// As matches_at for a pattern in any case.
inline bool iequals_at(std::string_view text, std::size_t pos, std::string_view pattern) {
  return pos <= text.size() && text.size() - pos >= pattern.size() && iequals(text.substr(pos, pattern.size()), pattern);
}

}  // namespace vornet::ascii
