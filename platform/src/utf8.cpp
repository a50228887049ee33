#include "platform/utf8.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform::utf8 {

namespace {

// The first byte at or after `i` that is not ASCII, or `n`. Whole blocks are
// tested at once and the answer is read from the block's bit mask, so text
// with a non-ASCII letter every few words is not walked byte by byte.
std::size_t next_non_ascii(const unsigned char* p, std::size_t i, std::size_t n) {
#if defined(__SSE2__)
  for (; i + 16 <= n; i += 16) {
    const unsigned mask =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i))));
    if (mask) return i + static_cast<std::size_t>(__builtin_ctz(mask));
  }
#endif
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    if (w & 0x8080808080808080ULL) break;
  }
  while (i < n && p[i] < 0x80) ++i;
  return i;
}

}  // namespace

std::size_t first_non_ascii(std::string_view bytes, std::size_t from) {
  return next_non_ascii(reinterpret_cast<const unsigned char*>(bytes.data()), from, bytes.size());
}

FirstError first_error(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (true) {
    i = next_non_ascii(p, i, n);
    if (i >= n) break;
    const Sequence seq = sequence_at(p + i, n - i);
    if (seq.length == 0) return {i, seq.truncated, seq.truncated ? n - i : seq.subpart};
    i += seq.length;
  }
  return {n, false, 0};
}

void append_lossy(std::string& out, std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size(), i = 0;
  out.reserve(out.size() + n);
  while (i < n) {
    std::size_t good = valid_up_to(std::string_view(bytes.data() + i, n - i));
    out.append(bytes.data() + i, good);
    i += good;
    if (i >= n) break;
    out.append("\xEF\xBF\xBD");
    i += sequence_at(p + i, n - i).subpart;
  }
}

std::string decode_lossy(std::string_view bytes) {
  std::string out;
  append_lossy(out, bytes);
  return out;
}

}  // namespace platform::utf8
