#pragma once
// SipHash with a 128-bit key: 1-3 rounds (the default hasher of keyed
// tables) and 2-4 (the reference variant).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

struct SipKey {
  std::uint64_t k0 = 0;
  std::uint64_t k1 = 0;
};

std::uint64_t siphash13(const SipKey& key, std::string_view data) noexcept;
std::uint64_t siphash24(const SipKey& key, std::string_view data) noexcept;

// A key drawn from the operating system's random source once per process:
// tables keyed by outside text cannot be flooded with colliding keys.
const SipKey& process_sip_key() noexcept;

// Hasher for string-keyed tables under the process key; heterogeneous, so
// a string_view finds a std::string key without a copy.
struct ProcessStringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept {
    return static_cast<std::size_t>(siphash13(process_sip_key(), s));
  }
  std::size_t operator()(const std::string& s) const noexcept { return (*this)(std::string_view(s)); }
};

}  // namespace platform
