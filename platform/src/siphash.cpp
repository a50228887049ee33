/*
 * Computes SipHash-1-3 and SipHash-2-4 of byte strings under a 128-bit key. The one-shot functions
 * share a template, while SipHasher13 takes its input in pieces and gives the same result as
 * siphash13 over the joined bytes. A key for the whole process is drawn on first use.
 */
#include "platform/siphash.h"

#include <sys/random.h>

#include <bit>
#include <cstring>
#include <random>

namespace platform {

namespace {

// b must lie between 1 and 63, since a shift by 64 is undefined.
inline std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

inline void sip_round(std::uint64_t& v0, std::uint64_t& v1, std::uint64_t& v2, std::uint64_t& v3) {
  v0 += v1;
  v1 = rotl(v1, 13);
  v1 ^= v0;
  v0 = rotl(v0, 32);
  v2 += v3;
  v3 = rotl(v3, 16);
  v3 ^= v2;
  v0 += v3;
  v3 = rotl(v3, 21);
  v3 ^= v0;
  v2 += v1;
  v1 = rotl(v1, 17);
  v1 ^= v2;
  v2 = rotl(v2, 32);
}

// p need not be aligned, hence the memcpy. Both branches give the same number, so hashes don't
// depend on the machine's byte order.
inline std::uint64_t load_le64(const unsigned char* p) {
  if constexpr (std::endian::native == std::endian::little) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
  } else {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
  }
}

constexpr std::uint64_t kInit0 = 0x736f6d6570736575ULL;
constexpr std::uint64_t kInit1 = 0x646f72616e646f6dULL;
constexpr std::uint64_t kInit2 = 0x6c7967656e657261ULL;
constexpr std::uint64_t kInit3 = 0x7465646279746573ULL;

// C is the number of rounds for each eight-byte word, D the number at the end.
template <int C, int D>
std::uint64_t siphash(const SipKey& key, std::string_view data) noexcept {
  std::uint64_t v0 = key.k0 ^ kInit0, v1 = key.k1 ^ kInit1, v2 = key.k0 ^ kInit2, v3 = key.k1 ^ kInit3;
  const auto* p = reinterpret_cast<const unsigned char*>(data.data());
  const std::size_t n = data.size();
  const std::size_t whole = n & ~std::size_t{7};
  for (std::size_t i = 0; i < whole; i += 8) {
    const std::uint64_t m = load_le64(p + i);
    v3 ^= m;
    for (int r = 0; r < C; ++r) sip_round(v0, v1, v2, v3);
    v0 ^= m;
  }
  // The last word is mixed in even when no bytes are left over. For n = 13, whole is 8: bytes 8 to
  // 12 fill the low 40 bits and the length, 13, the top byte. At most seven bytes remain, so the
  // two never overlap.
  std::uint64_t last = static_cast<std::uint64_t>(n & 0xFF) << 56;
  for (std::size_t i = whole; i < n; ++i) last |= static_cast<std::uint64_t>(p[i]) << (8 * (i - whole));
  v3 ^= last;
  for (int r = 0; r < C; ++r) sip_round(v0, v1, v2, v3);
  v0 ^= last;
  v2 ^= 0xFF;
  for (int r = 0; r < D; ++r) sip_round(v0, v1, v2, v3);
  return v0 ^ v1 ^ v2 ^ v3;
}

SipKey draw_key() noexcept {
  unsigned char bytes[16];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    // May deliver fewer bytes than asked for, hence the loop. On an error the fallback below
    // redraws all sixteen.
    const ssize_t r = getrandom(bytes + got, sizeof bytes - got, 0);
    if (r <= 0) break;
    got += static_cast<std::size_t>(r);
  }
  if (got < sizeof bytes) {
    std::random_device rd;
    for (auto& b : bytes) b = static_cast<unsigned char>(rd());
  }
  return SipKey{load_le64(bytes), load_le64(bytes + 8)};
}

}  // namespace

std::uint64_t siphash13(const SipKey& key, std::string_view data) noexcept { return siphash<1, 3>(key, data); }
std::uint64_t siphash24(const SipKey& key, std::string_view data) noexcept { return siphash<2, 4>(key, data); }

// The static is initialised once, even with several threads calling, and then stays fixed. Its
// hashes differ between runs and must not be stored.
const SipKey& process_sip_key() noexcept {
  static const SipKey key = draw_key();
  return key;
}

SipHasher13::SipHasher13(std::uint64_t k0, std::uint64_t k1)
    : v0_(k0 ^ kInit0), v1_(k1 ^ kInit1), v2_(k0 ^ kInit2), v3_(k1 ^ kInit3) {}

// How the input is split doesn't matter. Writing 5 bytes and then 6 completes one word with the
// first 3 and leaves 3 pending; tail_len_ is below 8 between calls.
void SipHasher13::write(const void* data, std::size_t size) {
  const auto* p = static_cast<const unsigned char*>(data);
  length_ += size;
  // Fill the pending word first.
  while (tail_len_ != 0 && size != 0) {
    tail_ |= std::uint64_t(*p++) << (8 * tail_len_);
    --size;
    if (++tail_len_ == 8) {
      v3_ ^= tail_;
      sip_round(v0_, v1_, v2_, v3_);
      v0_ ^= tail_;
      tail_ = 0;
      tail_len_ = 0;
    }
  }
  // Either the pending word is empty by now or size is 0, so whole words can be read directly.
  while (size >= 8) {
    const std::uint64_t m = load_le64(p);
    v3_ ^= m;
    sip_round(v0_, v1_, v2_, v3_);
    v0_ ^= m;
    p += 8;
    size -= 8;
  }
  for (; size != 0; --size) tail_ |= std::uint64_t(*p++) << (8 * tail_len_++);
}

void SipHasher13::write_u64_le(std::uint64_t value) {
  unsigned char bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * i));
  write(bytes, sizeof bytes);
}

// Works on copies of the state, so more can be written afterwards.
std::uint64_t SipHasher13::finish() const {
  std::uint64_t v0 = v0_, v1 = v1_, v2 = v2_, v3 = v3_;
  // The shift keeps only the length's low byte, matching the one-shot form.
  const std::uint64_t b = (length_ << 56) | tail_;
  v3 ^= b;
  sip_round(v0, v1, v2, v3);
  v0 ^= b;
  v2 ^= 0xff;
  sip_round(v0, v1, v2, v3);
  sip_round(v0, v1, v2, v3);
  sip_round(v0, v1, v2, v3);
  return v0 ^ v1 ^ v2 ^ v3;
}

}  // namespace platform
