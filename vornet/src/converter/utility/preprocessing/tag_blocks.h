#pragma once
// Tag walks 64 bytes at a time: the '<', '>' and quote positions of a block
// as bit masks, so that a walk through short tags settles each one with a
// few bit operations instead of searches of its own. x86-64 with 32-byte
// vectors and the carry-less product only; callers keep their plain walk.
#include <cstdint>

#include "text/byte_search.h"

#if defined(VORNET_WIDE_SCANS)
#include <immintrin.h>

namespace vornet::preprocessing::blocks {

// Whether the processor runs the block code: 32-byte vectors and the
// carry-less product.
inline bool available() {
  static const bool yes = bytes::wide_scans() && __builtin_cpu_supports("pclmul");
  return yes;
}

// Set where an odd number of x's bits lie at or below: the carry-less
// product with all ones.
__attribute__((target("avx2,pclmul"))) inline std::uint64_t prefix_xor(std::uint64_t x) {
  const __m128i product = _mm_clmulepi64_si128(_mm_set_epi64x(0, static_cast<long long>(x)), _mm_set1_epi8(-1), 0);
  return static_cast<std::uint64_t>(_mm_cvtsi128_si64(product));
}

__attribute__((target("avx2"))) inline std::uint64_t lanes64(__m256i lo, __m256i hi) {
  return std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(lo))} |
         std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(hi))} << 32;
}

// One block's bytes of interest; bit i stands for the block's byte i.
struct TagBlock {
  std::uint64_t start;  // '<' followed by an ASCII letter
  std::uint64_t gt;     // '>'
  std::uint64_t dq;     // '"'
  std::uint64_t sq;     // '\''
};

// The start bits of the 64 bytes at p; reads p[0, 65).
__attribute__((target("avx2"))) inline std::uint64_t start_bits(const char* p) {
  const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
  const __m256i case_bit = _mm256_set1_epi8(0x20);
  const __m256i next_lo = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1)), case_bit);
  const __m256i next_hi = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 33)), case_bit);
  const __m256i lt = _mm256_set1_epi8('<');
  return lanes64(_mm256_and_si256(_mm256_cmpeq_epi8(lo, lt), bytes::letter_lanes_wide(next_lo)),
                 _mm256_and_si256(_mm256_cmpeq_epi8(hi, lt), bytes::letter_lanes_wide(next_hi)));
}

// The masks of the 64 bytes at p whose start bits are `start`; reads
// p[0, 64).
__attribute__((target("avx2"))) inline TagBlock load(const char* p, std::uint64_t start) {
  const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
  const __m256i gt = _mm256_set1_epi8('>'), dq = _mm256_set1_epi8('"'), sq = _mm256_set1_epi8('\'');
  TagBlock b;
  b.start = start;
  b.gt = lanes64(_mm256_cmpeq_epi8(lo, gt), _mm256_cmpeq_epi8(hi, gt));
  b.dq = lanes64(_mm256_cmpeq_epi8(lo, dq), _mm256_cmpeq_epi8(hi, dq));
  b.sq = lanes64(_mm256_cmpeq_epi8(lo, sq), _mm256_cmpeq_epi8(hi, sq));
  return b;
}

// What a tag-end search read through the rest of a block found.
inline constexpr int kRunsOn = -1;        // no '>' outside quotes in the block
inline constexpr int kSingleQuote = -2;   // a single quote opens a value first

// find_tag_end over the block's bits from `from` (64: none), with a
// double-quoted value running on from the block before when `in_value`:
// the bit of the '>' that ends the tag; kRunsOn with `in_value` set for the
// next block; or kSingleQuote, where the plain search takes over.
__attribute__((target("avx2,pclmul"))) inline int tag_end_bit(const TagBlock& b, unsigned from, bool& in_value) {
  const std::uint64_t from_mask = from >= 64 ? 0 : ~std::uint64_t{0} << from;
  const std::uint64_t quoted = prefix_xor(b.dq & from_mask) ^ (in_value ? ~std::uint64_t{0} : 0);
  const std::uint64_t ends = b.gt & from_mask & ~quoted;
  const std::uint64_t singles = b.sq & from_mask & ~quoted;
  if (const std::uint64_t stops = ends | singles; stops != 0) {
    const auto at = static_cast<unsigned>(__builtin_ctzll(stops));
    return ((ends >> at) & 1) != 0 ? static_cast<int>(at) : kSingleQuote;
  }
  in_value = (quoted >> 63) != 0;
  return kRunsOn;
}

}  // namespace vornet::preprocessing::blocks
#endif
