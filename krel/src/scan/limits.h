#pragma once
// Limits of the scanning and scrubbing operations.
#include <cstddef>

namespace krel {

// Largest output of replace_many, in UTF-8 bytes (32 MiB): short keys with
// long values cannot amplify a text without bound.
inline constexpr std::size_t kMaxReplaceOutputBytes = 33'554'432;

}  // namespace krel
