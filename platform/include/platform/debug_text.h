#pragma once
#include <string>
#include <string_view>

namespace platform {

// Text written as a debug string: double quotes, backslash escapes for the
// quote, the backslash, \n \t \r \0, and \u{hex} for other non-printable
// characters.
std::string debug_quoted(std::string_view utf8);

}  // namespace platform
