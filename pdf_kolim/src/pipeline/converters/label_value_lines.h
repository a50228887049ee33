#pragma once
// A label line ("Total:") whose value was printed on the next line
// ("$1,234") is joined with it.
#include <string>
#include <string_view>

namespace pdf_kolim {

// 1 to 30 bytes trimmed, no list marker or bullet, starting with a digit,
// '$', '(', a pound, yen or euro sign, or a '-' or '.' not followed by a space.
bool is_value_line(std::string_view line);

// Not empty, not a value, ending in a letter, digit, ')' or ':'.
bool is_label_line(std::string_view line);

// Each label followed by a value (directly or after one blank line) becomes
// "label value"; the result ends with as many "\n" as the text. One pass.
std::string join_label_value_lines(std::string_view text);
// The same pass writing into `out` (not the storage of `text`); false, with
// `out` holding anything, when the text would come back unchanged.
bool join_label_value_lines_into(std::string_view text, std::string& out);

}  // namespace pdf_kolim
