#pragma once
// Eight bytes of text read as one word, and per-byte tests on such words
// that mark each byte exactly (no carry crosses from one byte to the next).
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform::lanes {

inline constexpr std::uint64_t kHigh = 0x8080808080808080ull;
inline constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
inline constexpr std::uint64_t kOnes = 0x0101010101010101ull;

inline std::uint64_t load8(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

// The `n` (at most 8) bytes from `p` as one word, in memory order from the
// low byte (as load8 reads them where words load low byte first), zeros
// above: two overlapping loads put each byte where it belongs, and no byte
// past the n is read.
inline std::uint64_t load_up_to8(const char* p, std::size_t n) {
  if (n >= 4) {
    std::uint32_t a, b;
    std::memcpy(&a, p, 4);
    std::memcpy(&b, p + n - 4, 4);
    return a | std::uint64_t{b} << (8 * (n - 4));
  }
  if (n == 0) return 0;
  const auto at = [&](std::size_t i) { return std::uint64_t{static_cast<unsigned char>(p[i])} << (8 * i); };
  return at(0) | at(n / 2) | at(n - 1);
}

// 0x80 in each byte of `w` equal to `c`, 0 elsewhere.
inline std::uint64_t bytes_equal(std::uint64_t w, unsigned char c) {
  const std::uint64_t x = w ^ (kOnes * c);
  return ~(((x & kLow7) + kLow7) | x | kLow7);
}

// 0x80 in each byte of `w` outside printable ASCII (below 0x20, 0x7F, or
// 0x80 and above), 0 elsewhere.
inline std::uint64_t bytes_unprintable(std::uint64_t w) {
  const std::uint64_t low = w & kLow7;
  const std::uint64_t del = (low + kOnes) & kHigh;                      // low seven bits 0x7F
  const std::uint64_t control = ~(low + kOnes * 0x60) & kHigh;          // low seven bits under 0x20
  return (w & kHigh) | del | control;
}

// 0x80 in each byte of `w` that is ASCII white space (a space, or TAB, LF,
// VT, FF, CR: 9 to 13), 0 elsewhere.
inline std::uint64_t bytes_ascii_white_space(std::uint64_t w) {
  const std::uint64_t low = w & kLow7;
  const std::uint64_t control = (low + kOnes * (0x80 - 0x09)) & ~(low + kOnes * (0x80 - 0x0E));
  return (bytes_equal(w, ' ') | control) & ~w & kHigh;
}

// Whether any byte of `w` is ASCII white space (bytes_ascii_white_space)
// or past 0x7F: with SSE2 a compare a class over the eight bytes at once,
// fewer steps than the carries the word tests take.
#if defined(__SSE2__)
// 0xFF in each byte of `v` that is ASCII white space (as
// bytes_ascii_white_space), 0 elsewhere.
inline __m128i ascii_white_space_lanes(__m128i v) {
  // 0x09 to 0x0D are the bytes that land at most 4 once 9 is taken off.
  const __m128i shifted = _mm_sub_epi8(v, _mm_set1_epi8(9));
  const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(shifted, _mm_set1_epi8(4)), shifted);
  return _mm_or_si128(control, _mm_cmpeq_epi8(v, _mm_set1_epi8(' ')));
}
// Bit k set where byte k of the sixteen from `p` is ASCII white space: a
// class compare over them at once, fewer steps than two words' carries.
inline unsigned ascii_white_space_bits16(const char* p) {
  return static_cast<unsigned>(
      _mm_movemask_epi8(ascii_white_space_lanes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)))));
}
#endif

inline bool any_ascii_white_space_or_high(std::uint64_t w) {
#if defined(__SSE2__)
  const __m128i v = _mm_cvtsi64_si128(static_cast<long long>(w));
  // Each marked byte's top bit, and each byte past 0x7F has its own.
  return _mm_movemask_epi8(_mm_or_si128(ascii_white_space_lanes(v), v)) != 0;
#else
  return ((w & kHigh) | bytes_ascii_white_space(w)) != 0;
#endif
}

// How many bytes of `marks` (each 0x80 or 0) are marked: the marks moved to
// each byte's low bit and summed into the top byte by one multiply, which
// cannot carry (at most 8), instead of a popcount that is a library call
// on baseline x86_64.
inline int count_marked(std::uint64_t marks) { return static_cast<int>(((marks >> 7) * kOnes) >> 56); }

// The marks of `marks` (each byte 0x80 or 0) as eight bits, byte k's in
// bit k where the bytes were loaded low byte first: one multiply gathers
// them into the top byte, where no two land on one bit.
inline unsigned marked_bits(std::uint64_t marks) {
  return static_cast<unsigned>(((marks >> 7) * 0x0102040810204080ull) >> 56);
}

// 0x80 in each byte of `w` that is an ASCII capital ('A' to 'Z'), 0
// elsewhere; `w | bytes_ascii_upper(w) >> 2` lowers them.
inline std::uint64_t bytes_ascii_upper(std::uint64_t w) {
  const std::uint64_t low = w & kLow7;
  return (low + kOnes * (0x80 - 'A')) & ~(low + kOnes * (0x80 - 'Z' - 1)) & ~w & kHigh;
}

}  // namespace platform::lanes
