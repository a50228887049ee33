#pragma once
// Vectorised searches for one of a few bytes, for the short stretches (tags,
// attribute values) where a library call costs more than the search. SSE2
// is part of every x86-64 processor; other targets read byte by byte.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

namespace vornet::bytes {

inline constexpr std::size_t npos = std::string_view::npos;

// Whether the processor runs 32-byte vector code: the whole-text scans of
// the raw-HTML passes then read 32 bytes a step instead of 16.
#if defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
#define VORNET_WIDE_SCANS 1
inline bool wide_scans() {
  static const bool yes = __builtin_cpu_supports("avx2");
  return yes;
}

// Lanes of `lowered` (bytes with the case bit already set) holding an ASCII
// letter.
__attribute__((target("avx2"))) inline __m256i letter_lanes_wide(__m256i lowered) {
  const __m256i a = _mm256_set1_epi8('a'), z = _mm256_set1_epi8('z');
  return _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_max_epu8(lowered, a), lowered),
                          _mm256_cmpeq_epi8(_mm256_min_epu8(lowered, z), lowered));
}
#endif

#if defined(__SSE2__)
// Lanes of `lowered` (bytes with the case bit already set) holding an ASCII
// letter.
inline __m128i letter_lanes(__m128i lowered) {
  const __m128i a = _mm_set1_epi8('a'), z = _mm_set1_epi8('z');
  return _mm_and_si128(_mm_cmpeq_epi8(_mm_max_epu8(lowered, a), lowered),
                       _mm_cmpeq_epi8(_mm_min_epu8(lowered, z), lowered));
}
#endif

// The first position in [from, to) holding a, b or c; npos when none.
inline std::size_t find_first_of3(std::string_view text, char a, char b, char c, std::size_t from, std::size_t to) {
  const char* p = text.data();
  std::size_t i = from;
#if defined(__SSE2__)
  const __m128i va = _mm_set1_epi8(a), vb = _mm_set1_epi8(b), vc = _mm_set1_epi8(c);
  for (; i + 16 <= to; i += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i hit =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, va), _mm_cmpeq_epi8(chunk, vb)), _mm_cmpeq_epi8(chunk, vc));
    if (const int mask = _mm_movemask_epi8(hit)) return i + static_cast<std::size_t>(__builtin_ctz(mask));
  }
#endif
  for (; i < to; ++i)
    if (p[i] == a || p[i] == b || p[i] == c) return i;
  return npos;
}

// The first `c` in [from, to) for short stretches; npos when none.
inline std::size_t find_short(std::string_view text, char c, std::size_t from, std::size_t to) {
  return find_first_of3(text, c, c, c, from, to);
}

// The first `c` in [from, to) (to the end of the text by default) by the
// library's byte search, for long stretches; npos when none.
inline std::size_t find(std::string_view text, char c, std::size_t from, std::size_t to = npos) {
  to = std::min(to, text.size());
  if (from >= to) return npos;
  const void* hit = std::memchr(text.data() + from, c, to - from);
  return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - text.data()) : npos;
}

// The first `c` in [from, to) (to the end of the text by default), for
// searches whose hit is usually a few bytes away, such as the next '<' of
// markup: the first 64 bytes are read inline, where a library call would
// cost more than the reading; further on, the library's byte search.
inline std::size_t find_near(std::string_view text, char c, std::size_t from, std::size_t to = npos) {
  to = std::min(to, text.size());
  if (from >= to) return npos;
#if defined(__SSE2__)
  const char* p = text.data();
  const __m128i vc = _mm_set1_epi8(c);
  const std::size_t near_end = std::min(to, from + 64);
  std::size_t i = from;
  for (; i + 16 <= near_end; i += 16) {
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), vc)));
    if (mask) return i + static_cast<std::size_t>(__builtin_ctz(mask));
  }
  if (near_end == to && i < to) {
    // Under 16 bytes left: one block ending at `to` when the text holds
    // one, its bytes before `i` masked off.
    if (to >= 16) {
      const std::size_t at = to - 16;
      const auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at)), vc))) &
                        (~0u << (i - at));
      return mask ? at + static_cast<std::size_t>(__builtin_ctz(mask)) : npos;
    }
    for (; i < to; ++i)
      if (p[i] == c) return i;
    return npos;
  }
  from = i;
  if (from >= to) return npos;
#endif
  const void* hit = std::memchr(text.data() + from, c, to - from);
  return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - text.data()) : npos;
}

// The first `a` followed by `b` at or after `from`, or npos: for a pair
// whose first byte is common, where a byte search would stop at each one.
inline std::size_t find_pair(std::string_view text, char a, char b, std::size_t from = 0) {
  const char* p = text.data();
  const std::size_t n = text.size();
  std::size_t i = from;
#if defined(__SSE2__)
  const __m128i va = _mm_set1_epi8(a), vb = _mm_set1_epi8(b);
  for (; i + 17 <= n; i += 16) {
    const __m128i first = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), va);
    const __m128i second = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 1)), vb);
    if (const int mask = _mm_movemask_epi8(_mm_and_si128(first, second)))
      return i + static_cast<std::size_t>(__builtin_ctz(mask));
  }
#endif
  for (; i + 1 < n; ++i)
    if (p[i] == a && p[i + 1] == b) return i;
  return npos;
}

// The first of three `c` in a row at or after `from`, or npos: for a byte
// common on its own but rare three times over, such as the line feeds of
// a blank-line run, where a search for the first byte stops at each one.
#if defined(VORNET_WIDE_SCANS)
// find_three's 32-byte steps from `i`: the position of the run, or where
// fewer than 34 bytes are left.
__attribute__((target("avx2"))) inline std::size_t find_three_wide(const char* p, std::size_t n, std::size_t i,
                                                                  char c, bool& found) {
  const __m256i vc = _mm256_set1_epi8(c);
  for (; i + 34 <= n; i += 32) {
    const __m256i a = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i)), vc);
    const __m256i b = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 1)), vc);
    const __m256i d = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 2)), vc);
    const auto mask = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_and_si256(_mm256_and_si256(a, b), d)));
    if (mask) {
      found = true;
      return i + static_cast<std::size_t>(__builtin_ctz(mask));
    }
  }
  return i;
}
#endif

inline std::size_t find_three(std::string_view text, char c, std::size_t from = 0) {
  const char* p = text.data();
  const std::size_t n = text.size();
  std::size_t i = from;
#if defined(VORNET_WIDE_SCANS)
  if (i + 34 <= n && wide_scans()) {
    bool found = false;
    i = find_three_wide(p, n, i, c, found);
    if (found) return i;
  }
#endif
#if defined(__SSE2__)
  const __m128i vc = _mm_set1_epi8(c);
  const auto lanes = [&](std::size_t at) {
    return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at)), vc);
  };
  for (; i + 18 <= n; i += 16) {
    if (const int mask = _mm_movemask_epi8(_mm_and_si128(_mm_and_si128(lanes(i), lanes(i + 1)), lanes(i + 2))))
      return i + static_cast<std::size_t>(__builtin_ctz(mask));
  }
#endif
  for (; i + 2 < n; ++i)
    if (p[i] == c && p[i + 1] == c && p[i + 2] == c) return i;
  return npos;
}

// How many times `c` occurs in the text.
inline std::size_t count(std::string_view text, char c) {
  const char* p = text.data();
  const std::size_t n = text.size();
  std::size_t i = 0, total = 0;
#if defined(__SSE2__)
  // Each match subtracts -1 from its byte lane; at most 255 blocks go into
  // the lanes before they are summed (no bit-count instruction on the
  // baseline processor, where the library call would cost more).
  const __m128i vc = _mm_set1_epi8(c), zero = _mm_setzero_si128();
  while (i + 16 <= n) {
    const std::size_t blocks = std::min<std::size_t>((n - i) / 16, 255);
    __m128i lanes = zero;
    for (std::size_t b = 0; b < blocks; ++b, i += 16)
      lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), vc));
    const __m128i sums = _mm_sad_epu8(lanes, zero);
    total += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) + static_cast<std::size_t>(_mm_extract_epi16(sums, 4));
  }
#endif
  for (; i < n; ++i) total += p[i] == c;
  return total;
}

}  // namespace vornet::bytes
