#pragma once
// The bytes of a text run that the steps after its lead look for, and the
// search for the next '<' that tells, on its way, whether the run it walks
// over holds any of them.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "text/byte_search.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vornet::tier1 {

#if defined(__SSE2__)
// 0xFF for each byte of the block that a later step of a run looks for:
// tab, LF, VT, FF, CR, '&', backslash, C2 and E1-E3 (the leads of wide spaces).
[[gnu::always_inline]] inline __m128i later_step_bytes(__m128i c) {
  const __m128i bias = _mm_set1_epi8(static_cast<char>(0x80));
  // Unsigned "c - low < count" as a signed compare after a bias.
  const auto in_range = [&](unsigned char low, int count) {
    return _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(count - 128)),
                          _mm_xor_si128(_mm_sub_epi8(c, _mm_set1_epi8(static_cast<char>(low))), bias));
  };
  const __m128i named = _mm_or_si128(
      _mm_or_si128(_mm_cmpeq_epi8(c, _mm_set1_epi8('&')), _mm_cmpeq_epi8(c, _mm_set1_epi8('\\'))),
      _mm_cmpeq_epi8(c, _mm_set1_epi8(static_cast<char>(0xC2))));
  return _mm_or_si128(named, _mm_or_si128(in_range('\t', 5), in_range(0xE1, 3)));
}
#endif

// What the search found of the run before the '<': plain when it holds none
// of those bytes and no two spaces in a row; unknown when it did not look.
enum class RunShape : std::uint8_t { Unknown, Plain, Mixed };

struct MarkupAhead {
  std::size_t lt = bytes::npos;
  RunShape shape = RunShape::Unknown;
};

// The next '<' from `from` on (npos when none). The run up to it is told
// when the search reached it in whole sixteen-byte blocks from `from`; the
// last bytes of the input are searched without telling.
[[gnu::always_inline]] inline MarkupAhead find_markup(std::string_view input, std::size_t from) {
  std::size_t i = from;
#if defined(__SSE2__)
  const auto* p = reinterpret_cast<const unsigned char*>(input.data());
  const std::size_t n = input.size();
  unsigned found = 0, pairs = 0, carry = 0;
  for (; i < n && n - i >= 16; i += 16) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const auto lt = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(c, _mm_set1_epi8('<'))));
    const auto sp = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(c, _mm_set1_epi8(' '))));
    const auto special = static_cast<unsigned>(_mm_movemask_epi8(later_step_bytes(c)));
    // Only the bytes before the '<' (all 16 when none) belong to the run; a
    // pair needs both of its bytes there.
    const unsigned before = lt ? (1u << __builtin_ctz(lt)) - 1 : 0xFFFFu;
    found |= special & before;
    pairs |= ((sp & (sp >> 1)) & (before >> 1)) | (carry & sp & before & 1u);
    carry = sp >> 15;
    if (lt) {
      const std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(lt));
      return MarkupAhead{at, (found | pairs) == 0 ? RunShape::Plain : RunShape::Mixed};
    }
  }
#endif
  return MarkupAhead{bytes::find_near(input, '<', i), RunShape::Unknown};
}

}  // namespace vornet::tier1
