#pragma once
// Writing JSON text by hand where the layout must be exact.
#include <string>
#include <string_view>

namespace platform::json {

// Appends `s` as a JSON string literal: quote, backslash, \n \r \t \b \f
// escaped by name, other control characters as \u00XX, everything else as is.
void append_string(std::string& out, std::string_view s);

}  // namespace platform::json
