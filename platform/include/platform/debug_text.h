#pragma once
#include <string>
#include <string_view>

namespace platform {

// Text written as a debug string: double quotes, backslash escapes for the
// quote, the backslash, \n \t \r \0, and \u{hex} for other non-printable
// characters (see debug_printable). Combining marks are escaped too, so a
// mark never attaches to the quote or the escape before it.
std::string debug_quoted(std::string_view utf8);

// Whether a debug string shows `cp` as itself: the space, and no control,
// format, unassigned, surrogate, private-use or separator character, nor a
// Grapheme_Extend one.
bool debug_printable(char32_t cp);

}  // namespace platform
