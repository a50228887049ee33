#pragma once
// First occurrence of a needle that no odd run of backslashes escapes.
#include <cstddef>
#include <optional>
#include <string_view>

namespace krel {

// `needle` must not be empty.
std::optional<std::size_t> find_unescaped_offset(std::string_view haystack, std::string_view needle);

}  // namespace krel
