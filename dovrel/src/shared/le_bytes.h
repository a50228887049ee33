#pragma once
// Little-endian integers of binary record streams, read with bounds: a
// value that does not lie wholly inside the bytes is none.
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

namespace dovrel {

inline std::optional<std::uint8_t> le_u8(std::string_view b, std::uint64_t at) {
  if (at >= b.size()) return std::nullopt;
  return static_cast<std::uint8_t>(b[at]);
}

inline std::optional<std::uint16_t> le_u16(std::string_view b, std::uint64_t at) {
  if (at > b.size() || b.size() - at < 2) return std::nullopt;
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(b[at]) | (static_cast<std::uint8_t>(b[at + 1]) << 8));
}

inline std::optional<std::uint32_t> le_u32(std::string_view b, std::uint64_t at) {
  if (at > b.size() || b.size() - at < 4) return std::nullopt;
  std::uint32_t v = 0;
  if constexpr (std::endian::native == std::endian::little) {
    // One load: the byte loop stays a loop in the run and page walks.
    std::memcpy(&v, b.data() + at, 4);
  } else {
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(b[at + static_cast<std::uint64_t>(i)]);
  }
  return v;
}

// Whether [at, at + len) lies inside `size` bytes, without overflow.
inline bool fits(std::uint64_t size, std::uint64_t at, std::uint64_t len) { return at <= size && len <= size - at; }

}  // namespace dovrel
