#pragma once
// Full Unicode lower-case mapping of UTF-8 text (final-sigma rule included).
#include <string>
#include <string_view>

namespace krel {

std::string lower_case_full(std::string_view utf8);

}  // namespace krel
