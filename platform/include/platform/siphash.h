#pragma once
// SipHash with a 128-bit key: 1-3 rounds (the default hasher of keyed
// tables), 2-4 (the reference variant), and a streaming 1-3 hasher whose
// result equals one pass over everything written to it.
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

class SipHasher13 {
 public:
  SipHasher13(std::uint64_t k0, std::uint64_t k1);
  void write(const void* data, std::size_t size);
  void write(std::string_view bytes) { write(bytes.data(), bytes.size()); }
  // Eight bytes, little-endian.
  void write_u64_le(std::uint64_t value);
  // The hash of everything written so far; the hasher stays usable.
  std::uint64_t finish() const;

 private:
  std::uint64_t v0_, v1_, v2_, v3_;
  std::uint64_t tail_ = 0;     // pending bytes, little-endian
  std::size_t tail_len_ = 0;   // 0..7
  std::uint64_t length_ = 0;   // bytes written in total
};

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
