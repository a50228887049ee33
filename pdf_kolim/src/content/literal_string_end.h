#pragma once
// The end of a literal string, as every content reader finds it.
#include <bit>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pdf_kolim::content_detail {

// The ")" closing a literal string opened at `p` ("(" there): nesting
// counted, a backslash taking the next byte. Null when it is not closed;
// `escaped` tells whether it holds a backslash. Text between the special
// bytes is crossed 16 bytes a step where SSE2 is at hand.
[[gnu::always_inline]] inline const char* literal_string_end(const char* p, const char* end, bool& escaped) {
  ++p;
  std::size_t depth = 1;
  escaped = false;
  for (;;) {
    // To the next "\", "(" or ")".
#if defined(__SSE2__)
    while (end - p >= 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\\')), _mm_cmpeq_epi8(v, _mm_set1_epi8('('))),
                                       _mm_cmpeq_epi8(v, _mm_set1_epi8(')')));
      const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
      if (mask) {
        p += std::countr_zero(mask);
        goto special;
      }
      p += 16;
    }
#endif
    while (p < end && *p != '\\' && *p != '(' && *p != ')') ++p;
    if (p == end) return nullptr;
#if defined(__SSE2__)
  special:
#endif
    if (*p == '\\') {
      escaped = true;
      if (end - p < 2) return nullptr;
      p += 2;
    } else if (*p == '(') {
      ++depth;
      ++p;
    } else if (--depth == 0) {
      return p;
    } else {
      ++p;
    }
  }
}

}  // namespace pdf_kolim::content_detail
