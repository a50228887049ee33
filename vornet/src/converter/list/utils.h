#pragma once
// Tests on list output shared by the list, block and code handlers.
#include <string_view>

namespace vornet {

// Whether the last line, after its leading spaces and tabs, is nothing but
// list markers ("- ", "* ", "+ ", "1. "), so content may follow on it.
bool ends_with_bare_marker(std::string_view text);

}  // namespace vornet
