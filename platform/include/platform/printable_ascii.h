#pragma once
// Whether a text is printable ASCII only (bytes 0x20 to 0x7E): sixteen
// bytes a step where SSE2 is there (every x86-64), eight a step by word
// tests, and the last few one by one.
#include <cstddef>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/byte_lanes.h"

namespace platform {

inline bool is_printable_ascii(std::string_view text) {
  std::size_t i = 0;
#if defined(__SSE2__)
  for (; text.size() - i >= 16; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
    const __m128i printable =
        _mm_andnot_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F)), _mm_cmpgt_epi8(v, _mm_set1_epi8(0x1F)));
    if (_mm_movemask_epi8(printable) != 0xFFFF) return false;
  }
#endif
  for (; text.size() - i >= 8; i += 8)
    if (lanes::bytes_unprintable(lanes::load8(text.data() + i))) return false;
  for (; i < text.size(); ++i)
    if (static_cast<unsigned char>(text[i]) - 0x20u >= 0x5Fu) return false;
  return true;
}

}  // namespace platform
