#pragma once
// The byte searches inside a tag: where a name ends (and where its first
// colon is), and where a quoted value closes. Names and short values are
// looked at sixteen bytes at a time where SSE2 is there (every x86-64), and
// byte by byte elsewhere and near the end of the input; both give the same
// answers.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform::xml::tag_scan {

// Bytes that may end a name or a run inside a tag, found by one table
// look-up per byte: white space, '=', '>', '/' and the quotes.
enum : std::uint8_t { kSpace = 1, kRunStop = 2, kNameStop = 4 };
inline constexpr auto kTagBytes = [] {
  std::array<std::uint8_t, 256> t{};
  for (const unsigned char c : {' ', '\t', '\n', '\r'}) t[c] = kSpace | kRunStop | kNameStop;
  for (const unsigned char c : {'>', '/', '"', '\''}) t[c] = kRunStop | kNameStop;
  t[static_cast<unsigned char>('=')] = kNameStop;
  return t;
}();
inline bool tag_byte(char c, std::uint8_t kind) { return (kTagBytes[static_cast<unsigned char>(c)] & kind) != 0; }

// Every byte of the table, and ':', is at most this value.
inline constexpr unsigned char kHighestMarked = '>';

struct NameEnd {
  const char* stop;   // the first byte of `kind` at or after the start, or the end
  const char* colon;  // the first ':' before `stop`, or null
};

inline NameEnd name_end_bytewise(const char* p, const char* end, std::uint8_t kind, const char* colon = nullptr) {
  for (; p < end; ++p) {
    const char c = *p;
    if (tag_byte(c, kind)) break;
    if (c == ':' && !colon) colon = p;
  }
  return {p, colon};
}

inline NameEnd name_end(const char* p, const char* end, std::uint8_t kind) {
  const char* colon = nullptr;
#if defined(__SSE2__)
  // Only bytes up to '>' can matter; the few of them inside names (':',
  // digits, '-', '.') are looked up one by one.
  const __m128i highest = _mm_set1_epi8(static_cast<char>(kHighestMarked));
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    unsigned low = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, highest), v)));
    while (low) {
      const char* at = p + __builtin_ctz(low);
      if (tag_byte(*at, kind)) return {at, colon};
      if (*at == ':' && !colon) colon = at;
      low &= low - 1;
    }
    p += 16;
  }
#endif
  return name_end_bytewise(p, end, kind, colon);
}

// The first `quote` in [p, end), or end.
inline const char* find_byte_bytewise(const char* p, const char* end, char quote) {
  while (p < end && *p != quote) ++p;
  return p;
}

inline const char* find_byte(const char* p, const char* end, char quote) {
#if defined(__SSE2__)
  // Most values are short: one look at their first sixteen bytes.
  if (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const unsigned hit = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(quote))));
    if (hit) return p + __builtin_ctz(hit);
    p += 16;
  }
#endif
  if (p >= end) return end;
  const void* hit = std::memchr(p, quote, static_cast<std::size_t>(end - p));
  return hit ? static_cast<const char*>(hit) : end;
}

}  // namespace platform::xml::tag_scan
