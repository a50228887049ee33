/*
 * Turns bytes into lowercase hex with one of three loops that give the same text: AVX2, SSSE3 or
 * scalar. The string function sizes the output and hands over to hex_encode_lower_into, which by
 * default picks the loop from a CPU check made once per process. The vector loops take whole
 * blocks and leave the rest to the scalar loop.
 */
#include "text/bytes/hex.h"

#include <immintrin.h>

#include <stdexcept>

namespace krel {
namespace {

constexpr char kDigits[] = "0123456789abcdef";

void encode_scalar(const unsigned char* in, std::size_t n, char* out) {
  std::size_t i = 0;
  // Taking one byte first when n is odd leaves an even number, so in[i + 1] below stays in range.
  if (n & 1) {
    out[0] = kDigits[in[0] >> 4];
    out[1] = kDigits[in[0] & 0x0F];
    i = 1;
  }
  for (; i < n; i += 2) {
    out[2 * i] = kDigits[in[i] >> 4];
    out[2 * i + 1] = kDigits[in[i] & 0x0F];
    out[2 * i + 2] = kDigits[in[i + 1] >> 4];
    out[2 * i + 3] = kDigits[in[i + 1] & 0x0F];
  }
}

// Compiled for SSSE3 whatever the build flags, so call it only once the processor is known to
// support it.
__attribute__((target("ssse3"))) void encode_ssse3(const unsigned char* in, std::size_t n, char* out) {
  const __m128i table = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kDigits));
  const __m128i mask = _mm_set1_epi8(0x0F);
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    // There is no 8-bit shift, so the 16-bit one drags in bits of the neighbouring byte and the
    // mask clears them.
    __m128i hi = _mm_and_si128(_mm_srli_epi16(v, 4), mask);
    __m128i lo = _mm_and_si128(v, mask);
    // Interleaving puts each high nibble before its low one: 0x3A becomes 3, 10, and the shuffle
    // looks up '3' and 'a'.
    __m128i a = _mm_unpacklo_epi8(hi, lo);
    __m128i b = _mm_unpackhi_epi8(hi, lo);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), _mm_shuffle_epi8(table, a));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i + 16), _mm_shuffle_epi8(table, b));
  }
  encode_scalar(in + i, n - i, out + 2 * i);
}

__attribute__((target("avx2"))) void encode_avx2(const unsigned char* in, std::size_t n, char* out) {
  const __m256i table = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(kDigits)));
  const __m256i mask = _mm256_set1_epi8(0x0F);
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
    __m256i hi = _mm256_and_si256(_mm256_srli_epi16(v, 4), mask);
    __m256i lo = _mm256_and_si256(v, mask);
    // Per-lane interleaves: a = bytes 0-7 | 16-23, b = bytes 8-15 | 24-31.
    __m256i a = _mm256_shuffle_epi8(table, _mm256_unpacklo_epi8(hi, lo));
    __m256i b = _mm256_shuffle_epi8(table, _mm256_unpackhi_epi8(hi, lo));
    // Put the halves back into input order across the lanes.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * i), _mm256_permute2x128_si256(a, b, 0x20));
    // 0x20 above joins the low lanes (input bytes 0 to 15), 0x31 the high lanes (16 to 31).
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * i + 32), _mm256_permute2x128_si256(a, b, 0x31));
  }
  encode_scalar(in + i, n - i, out + 2 * i);
}

HexPath detect() {
  // libgcc's test includes the operating system's enabling of the AVX state.
  static const HexPath path = __builtin_cpu_supports("avx2")    ? HexPath::avx2
                              : __builtin_cpu_supports("ssse3") ? HexPath::ssse3
                                                                : HexPath::scalar;
  return path;
}

}  // namespace

bool hex_path_available(HexPath path) {
  switch (path) {
    case HexPath::avx2: return detect() == HexPath::avx2;
    // A processor with AVX2 also runs the SSSE3 loop.
    case HexPath::ssse3: return detect() != HexPath::scalar;
    default: return true;
  }
}

void hex_encode_lower_into(const unsigned char* in, std::size_t n, char* out, HexPath path) {
  if (path == HexPath::automatic) path = detect();
  // Checked before the dispatch, since an unsupported instruction would kill the process.
  if (!hex_path_available(path)) throw std::logic_error("hex loop not supported by this processor");
  switch (path) {
    case HexPath::avx2: encode_avx2(in, n, out); break;
    case HexPath::ssse3: encode_ssse3(in, n, out); break;
    default: encode_scalar(in, n, out); break;
  }
}

std::string hex_encode_lower(std::string_view bytes) {
  if (bytes.empty()) return {};
  if (bytes.size() >= (std::size_t{1} << 62)) throw std::length_error("hex output size overflows");
  std::string out(bytes.size() * 2, '\0');
  hex_encode_lower_into(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), out.data());
  return out;
}

}  // namespace krel
