#pragma once
// Whether bytes are exactly one complete, strictly valid JSON document.
#include <cstddef>
#include <string_view>

namespace krel {

inline constexpr std::size_t kJsonValidityMaxDepth = 1024;

// Never fails and never allocates: every invalid input answers false.
bool json_is_valid_core(std::string_view bytes);

}  // namespace krel
