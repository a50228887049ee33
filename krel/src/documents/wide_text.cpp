/*
 * Converts UTF-8 to wchar_t units in one forward pass over a single output buffer. Where SSE2 is
 * available, runs of ASCII are widened sixteen bytes at a time; the rest goes one character at a
 * time, and after each such character the fast path is tried again. The first ill-formed sequence
 * ends the pass and makes the result false.
 */
#include "documents/wide_text.h"

#include <bit>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/utf8.h"

namespace krel::documents {

bool utf8_to_wide(std::string_view utf8, std::wstring& out) {
  constexpr bool kPairs = sizeof(wchar_t) == 2;
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const std::size_t n = utf8.size();
  bool well_formed = true;
  // A unit per byte at most: a sequence of k bytes gives at most k / 2 + 1 units.
  out.resize_and_overwrite(n, [&](wchar_t* units, std::size_t) {
    wchar_t* w = units;
    std::size_t i = 0;
    while (i < n) {
#if defined(__SSE2__)
      if constexpr (std::endian::native == std::endian::little) {
        // Sixteen ASCII bytes at a time, widened with zero high bytes.
        const __m128i zero = _mm_setzero_si128();
        // The bound keeps the load inside the input. The sixteen units fit as well, because the
        // units written so far never outnumber the bytes read.
        while (n - i >= 16) {
          const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
          if (_mm_movemask_epi8(bytes) != 0) break;
          const __m128i low = _mm_unpacklo_epi8(bytes, zero), high = _mm_unpackhi_epi8(bytes, zero);
          if constexpr (sizeof(wchar_t) == 2) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(w), low);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(w + 8), high);
          } else {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(w), _mm_unpacklo_epi16(low, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(w + 4), _mm_unpackhi_epi16(low, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(w + 8), _mm_unpacklo_epi16(high, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(w + 12), _mm_unpackhi_epi16(high, zero));
          }
          i += 16;
          w += 16;
        }
        // The fast loop may have used up the input, and p[i] below would then read past its end.
        if (i >= n) break;
      }
#endif
      const unsigned char b0 = p[i];
      if (b0 < 0x80) {
        *w++ = static_cast<wchar_t>(b0);
        ++i;
        continue;
      }
      const platform::utf8::Sequence seq = platform::utf8::sequence_at(p + i, n - i);
      if (seq.length == 0) {
        well_formed = false;
        break;
      }
      char32_t cp = platform::utf8::sequence_code_point(p + i, seq.length);
      if (kPairs && cp >= 0x10000) {
        // U+1F600 leaves 0xF600, whose top ten bits 0x3D and low ten bits 0x200 give the pair
        // 0xD83D, 0xDE00.
        cp -= 0x10000;
        *w++ = static_cast<wchar_t>(0xD800 + (cp >> 10));
        *w++ = static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
      } else {
        *w++ = static_cast<wchar_t>(cp);
      }
      i += seq.length;
    }
    return static_cast<std::size_t>(w - units);
  });
  return well_formed;
}

}  // namespace krel::documents
