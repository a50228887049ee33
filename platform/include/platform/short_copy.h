#pragma once
// Copying a short text (up to 32 bytes) by a few fixed-size loads and
// stores that may overlap (never past either end), where a copy of
// variable length would be a library call.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace platform {

// `n` at most 32.
[[gnu::always_inline]] inline void copy_short_bytes(char* to, const char* from, std::size_t n) noexcept {
  if (n >= 16) {
    char a[16], b[16];
    std::memcpy(a, from, 16);
    std::memcpy(b, from + n - 16, 16);
    std::memcpy(to, a, 16);
    std::memcpy(to + n - 16, b, 16);
  } else if (n >= 8) {
    std::uint64_t a, b;
    std::memcpy(&a, from, 8);
    std::memcpy(&b, from + n - 8, 8);
    std::memcpy(to, &a, 8);
    std::memcpy(to + n - 8, &b, 8);
  } else if (n >= 4) {
    std::uint32_t a, b;
    std::memcpy(&a, from, 4);
    std::memcpy(&b, from + n - 4, 4);
    std::memcpy(to, &a, 4);
    std::memcpy(to + n - 4, &b, 4);
  } else if (n > 0) {
    to[0] = from[0];
    to[n / 2] = from[n / 2];
    to[n - 1] = from[n - 1];
  }
}

}  // namespace platform
