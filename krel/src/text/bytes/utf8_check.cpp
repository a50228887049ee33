#include "text/bytes/utf8_check.h"

#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "platform/utf8.h"

namespace krel {
namespace {
bool utf8_is_valid_lanes(const unsigned char* p, std::size_t n);

inline bool all_ascii_64(const unsigned char* p) {
  std::uint64_t acc = 0;
  for (int k = 0; k < 8; ++k) {
    std::uint64_t w;
    std::memcpy(&w, p + 8 * k, 8);
    acc |= w;
  }
  return (acc & 0x8080808080808080ULL) == 0;
}

// ---- vectorised check (AVX2) ---------------------------------------------
// Each byte is classified with its predecessor through three 16-entry
// tables (high nibble of the previous byte, its low nibble, high nibble of
// the byte): the AND of the three is non-zero exactly for an ill-formed
// pair, except that a continuation is allowed where a three- or four-byte
// lead two or three bytes back asks for it.
constexpr std::uint8_t TOO_SHORT = 1 << 0, TOO_LONG = 1 << 1, OVERLONG_3 = 1 << 2, TOO_LARGE = 1 << 3,
                       SURROGATE = 1 << 4, OVERLONG_2 = 1 << 5, TOO_LARGE_1000 = 1 << 6, OVERLONG_4 = 1 << 6,
                       TWO_CONTS = 1 << 7, CARRY = TOO_SHORT | TOO_LONG | TWO_CONTS;

alignas(16) constexpr std::uint8_t kByte1High[16] = {
    TOO_LONG,  TOO_LONG,  TOO_LONG,  TOO_LONG, TOO_LONG, TOO_LONG, TOO_LONG, TOO_LONG, TWO_CONTS, TWO_CONTS,
    TWO_CONTS, TWO_CONTS, TOO_SHORT | OVERLONG_2, TOO_SHORT, TOO_SHORT | OVERLONG_3 | SURROGATE,
    TOO_SHORT | TOO_LARGE | TOO_LARGE_1000 | OVERLONG_4};
alignas(16) constexpr std::uint8_t kByte1Low[16] = {
    CARRY | OVERLONG_3 | OVERLONG_2 | OVERLONG_4,
    CARRY | OVERLONG_2,
    CARRY,
    CARRY,
    CARRY | TOO_LARGE,
    CARRY | TOO_LARGE | TOO_LARGE_1000,
    CARRY | TOO_LARGE | TOO_LARGE_1000,
    CARRY | TOO_LARGE | TOO_LARGE_1000,
    CARRY | TOO_LARGE | TOO_LARGE_1000,
    CARRY | TOO_LARGE | TOO_LARGE_1000,
    CARRY | TOO_LARGE | TOO_LARGE_1000,
    CARRY | TOO_LARGE | TOO_LARGE_1000,
    CARRY | TOO_LARGE | TOO_LARGE_1000,
    CARRY | TOO_LARGE | TOO_LARGE_1000 | SURROGATE,
    CARRY | TOO_LARGE | TOO_LARGE_1000,
    CARRY | TOO_LARGE | TOO_LARGE_1000};
alignas(16) constexpr std::uint8_t kByte2High[16] = {
    TOO_SHORT, TOO_SHORT, TOO_SHORT, TOO_SHORT, TOO_SHORT, TOO_SHORT, TOO_SHORT, TOO_SHORT,
    TOO_LONG | OVERLONG_2 | TWO_CONTS | OVERLONG_3 | TOO_LARGE_1000 | OVERLONG_4,
    TOO_LONG | OVERLONG_2 | TWO_CONTS | OVERLONG_3 | TOO_LARGE,
    TOO_LONG | OVERLONG_2 | TWO_CONTS | SURROGATE | TOO_LARGE,
    TOO_LONG | OVERLONG_2 | TWO_CONTS | SURROGATE | TOO_LARGE,
    TOO_SHORT, TOO_SHORT, TOO_SHORT, TOO_SHORT};

struct Avx2Checker {
  __m256i error;
  __m256i prev;

  __attribute__((target("avx2"))) static __m256i table(const std::uint8_t* t) {
    return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(t)));
  }

  __attribute__((target("avx2"))) void block(__m256i input, __m256i t1h, __m256i t1l, __m256i t2h) {
    const __m256i nib = _mm256_set1_epi8(0x0F);
    const __m256i carried = _mm256_permute2x128_si256(prev, input, 0x21);
    const __m256i prev1 = _mm256_alignr_epi8(input, carried, 15);
    const __m256i prev2 = _mm256_alignr_epi8(input, carried, 14);
    const __m256i prev3 = _mm256_alignr_epi8(input, carried, 13);
    const __m256i b1h = _mm256_shuffle_epi8(t1h, _mm256_and_si256(_mm256_srli_epi16(prev1, 4), nib));
    const __m256i b1l = _mm256_shuffle_epi8(t1l, _mm256_and_si256(prev1, nib));
    const __m256i b2h = _mm256_shuffle_epi8(t2h, _mm256_and_si256(_mm256_srli_epi16(input, 4), nib));
    const __m256i special = _mm256_and_si256(_mm256_and_si256(b1h, b1l), b2h);
    const __m256i third = _mm256_subs_epu8(prev2, _mm256_set1_epi8(static_cast<char>(0xE0 - 0x80)));
    const __m256i fourth = _mm256_subs_epu8(prev3, _mm256_set1_epi8(static_cast<char>(0xF0 - 0x80)));
    const __m256i must23 = _mm256_and_si256(_mm256_or_si256(third, fourth), _mm256_set1_epi8(static_cast<char>(0x80)));
    error = _mm256_or_si256(error, _mm256_xor_si256(must23, special));
    prev = input;
  }
};

// Validates p[0, m) for the largest m that is a multiple of 64, then the
// last (possibly cut) character and the rest with the scalar walker.
__attribute__((target("avx2"))) bool utf8_is_valid_avx2(const unsigned char* p, std::size_t n) {
  Avx2Checker c{_mm256_setzero_si256(), _mm256_setzero_si256()};
  const __m256i t1h = Avx2Checker::table(kByte1High), t1l = Avx2Checker::table(kByte1Low),
                t2h = Avx2Checker::table(kByte2High);
  const std::size_t m = n / 64 * 64;
  for (std::size_t i = 0; i < m; i += 64) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 32));
    if (_mm256_movemask_epi8(_mm256_or_si256(a, b)) == 0) {
      // ASCII: the previous block must not end inside a sequence.
      const __m256i max_ok = _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                              -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, static_cast<char>(0xEF),
                                              static_cast<char>(0xDF), static_cast<char>(0xBF));
      c.error = _mm256_or_si256(c.error, _mm256_subs_epu8(c.prev, max_ok));
      c.prev = b;
      continue;
    }
    c.block(a, t1h, t1l, t2h);
    c.block(b, t1h, t1l, t2h);
    if (!_mm256_testz_si256(c.error, c.error)) return false;
  }
  if (!_mm256_testz_si256(c.error, c.error)) return false;
  // Rescan from the start of a character that the cut at m may have split.
  std::size_t from = m;
  for (std::size_t back = 1; back <= 3 && back <= m; ++back) {
    const unsigned char b = p[m - back];
    if ((b & 0xC0) == 0x80) continue;  // continuation: look further back
    if (b >= 0xC0) {
      const std::size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
      if (back < len) from = m - back;
    }
    break;
  }
  return utf8_verdict(std::string_view(reinterpret_cast<const char*>(p + from), n - from)).valid;
}

bool has_avx2() {
  static const bool yes = __builtin_cpu_supports("avx2");
  return yes;
}

}  // namespace

Utf8Verdict utf8_verdict(std::string_view bytes) {
  const platform::utf8::FirstError e = platform::utf8::first_error(bytes);
  return {e.valid_up_to == bytes.size(), e.valid_up_to, e.truncated, e.error_len};
}

bool utf8_is_valid_scalar(std::string_view bytes) { return utf8_verdict(bytes).valid; }

bool utf8_is_valid(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  if (n < 64) return utf8_is_valid_scalar(bytes);
  if (has_avx2()) return utf8_is_valid_avx2(p, n);
  return utf8_is_valid_lanes(p, n);
}

bool utf8_is_valid_without_vectors(std::string_view bytes) {
  return utf8_is_valid_lanes(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

namespace {
// 64-byte ASCII lane; a block with any high byte goes through the scalar
// walker up to the next character boundary.
bool utf8_is_valid_lanes(const unsigned char* p, std::size_t n) {
  std::size_t i = 0;
  while (i < n) {
    if (i + 64 <= n && all_ascii_64(p + i)) {
      i += 64;
      continue;
    }
    const std::size_t stop = i + 64 <= n ? i + 64 : n;
    while (i < stop) {
      if (p[i] < 0x80) {
        ++i;
        continue;
      }
      const std::size_t len = platform::utf8::sequence_at(p + i, n - i).length;
      if (len == 0) return false;
      i += len;
    }
  }
  return true;
}

}  // namespace

}  // namespace krel
