/*
 * Recognises bullets, numbers, single letters and short Roman numerals at the start of a text.
 * HtmlWriter uses the results to find list items, and is_value_line uses them to rule out values.
 * The text tests skip leading white space themselves; is_markdown_list_line applies looser rules
 * of its own to numbers.
 */
#include "pipeline/converters/list_markers.h"

#include "platform/unicode_props.h"
#include "platform/utf8.h"

namespace pdf_kolim {

namespace {

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_roman_letter(char c) { return c == 'I' || c == 'V' || c == 'X' || c == 'i' || c == 'v' || c == 'x'; }
bool closes_marker(char c) { return c == '.' || c == ')'; }

}  // namespace

bool is_bullet_char(char32_t c) {
  switch (c) {
    case 0x007F: case 0x2022: case 0x2023: case 0x25A0: case 0x25A1: case 0x25AA:
    case 0x25B8: case 0x25BA: case 0x25C6: case 0x25CB: case 0x25CF: case 0x25E6:
    case 0x2713: case 0x2714: case 0x274D: case 0x2756: case 0x27A2: case 0x27A4:
      return true;
    default:
      return false;
  }
}

bool is_bullet_only(std::string_view text) {
  const std::string_view t = platform::unicode::trim_white_space(text);
  if (t.empty()) return false;
  std::size_t pos = 0;
  const char32_t c = platform::utf8::next_code_point(t, pos);
  // Decoding one character must reach the end, so a bullet followed by text fails here but passes
  // starts_with_bullet.
  return pos == t.size() && is_bullet_char(c);
}

bool starts_with_bullet(std::string_view text) {
  const std::string_view t = platform::unicode::trim_white_space_start(text);
  if (t.empty()) return false;
  std::size_t pos = 0;
  return is_bullet_char(platform::utf8::next_code_point(t, pos));
}

ListMarker parse_list_marker(std::string_view text) {
  const std::string_view s = platform::unicode::trim_white_space_start(text);
  const std::size_t len = s.size();
  if (len == 0) return {};
  if (s[0] >= '0' && s[0] <= '9') {
    std::size_t k = 0;
    std::uint32_t number = 0;
    // Reads three digits at most: "2024. " stops before the 4, which closes nothing, so a year is
    // no marker.
    while (k < len && k < 3 && s[k] >= '0' && s[k] <= '9') {
      number = number * 10 + static_cast<std::uint32_t>(s[k] - '0');
      ++k;
    }
    // The space is required, so "3.14" is no marker. The number is returned even then; callers
    // have to check the flag.
    const bool marker = k + 1 < len && closes_marker(s[k]) && s[k + 1] == ' ';
    return {marker, number};
  }
  if (is_ascii_letter(s[0]) && len >= 2) {
    std::size_t r = 0;
    const std::size_t cap = len < 4 ? len : 4;
    while (r < cap && is_roman_letter(s[r])) ++r;
    // Takes up to four Roman letters, so "viii. " passes. The number is 1 whatever the numeral.
    if (r >= 1 && r < len && closes_marker(s[r]) && r + 1 < len && s[r + 1] == ' ') return {true, 1};
    // A single letter needs the space as well: "b) x" is a marker, "e.g." is not.
    if (len >= 3 && closes_marker(s[1])) return {s[2] == ' ', 1};
  }
  return {};
}

bool is_markdown_list_line(std::string_view line) {
  const std::string_view s = platform::unicode::trim_white_space_start(line);
  if (s.size() >= 2 && (s[0] == '-' || s[0] == '*' || s[0] == '+') && s[1] == ' ') {
    const std::string_view rest = s.substr(2);
    // "- " alone counts as an empty item, but a dash followed by several blanks does not.
    return rest.empty() || !platform::unicode::trim_white_space(rest).empty();
  }
  std::size_t k = 0;
  while (k < s.size() && s[k] >= '0' && s[k] <= '9') ++k;
  // Any count of digits will do here, so "2024. x" passes, unlike in parse_list_marker.
  return k > 0 && k + 1 < s.size() && closes_marker(s[k]) && s[k + 1] == ' ';
}

}  // namespace pdf_kolim
