#pragma once
// The converters' tests for list items: bullet characters and numbered,
// lettered or roman markers at the start of a text.
#include <cstdint>
#include <string_view>

namespace pdf_kolim {

// The 18 characters the converters read as bullets.
bool is_bullet_char(char32_t c);

// The trimmed text is exactly one bullet character.
bool is_bullet_only(std::string_view text);
// The first character after leading white space is a bullet.
bool starts_with_bullet(std::string_view text);

struct ListMarker {
  bool is_marker = false;
  std::uint32_t number = 0;  // the digits' value; 1 for a letter or roman marker
  friend bool operator==(const ListMarker&, const ListMarker&) = default;
};
// "1. x", "12) x", "iv. x", "a) x" (leading white space skipped); a fourth
// digit, "1.x" and "1." are not markers.
ListMarker parse_list_marker(std::string_view text);

// A written Markdown list line: "- ", "* " or "+ " followed by nothing or by
// text that is not blank, or digits, '.' or ')' and a space.
bool is_markdown_list_line(std::string_view line);

}  // namespace pdf_kolim
