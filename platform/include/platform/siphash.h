#pragma once
// SipHash-1-3 (one compression round, three finalisation rounds), 64-bit
// output, streaming: bytes may arrive in pieces of any size and the result
// equals one pass over their concatenation.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform {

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

inline std::uint64_t siphash13(std::uint64_t k0, std::uint64_t k1, std::string_view bytes) {
  SipHasher13 h(k0, k1);
  h.write(bytes);
  return h.finish();
}

}  // namespace platform
