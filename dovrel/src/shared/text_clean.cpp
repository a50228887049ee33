#include "shared/text_clean.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/utf8.h"
#include "shared/white_space.h"

namespace dovrel {

std::string clean_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Bytes from `kept` on are copied only when something has to change, so
  // printable text and well-formed sequences pass through in whole runs.
  std::size_t kept = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (static_cast<unsigned char>(text[pos]) - 0x20u < 0x5Fu) {
      ++pos;
#if defined(__SSE2__)
      // More printable ASCII is likely: it is passed sixteen bytes at a time.
      while (text.size() - pos >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + pos));
        const __m128i printable =
            _mm_andnot_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F)), _mm_cmpgt_epi8(v, _mm_set1_epi8(0x1F)));
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(printable));
        if (mask != 0xFFFFu) {
          pos += static_cast<std::size_t>(__builtin_ctz(~mask));
          break;
        }
        pos += 16;
      }
#endif
      continue;
    }
    // A two-byte character from U+00C0 on (Latin, Greek, Cyrillic, Hebrew,
    // Arabic letters) is always kept.
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (lead >= 0xC3 && lead <= 0xDF && pos + 1 < text.size() &&
        (static_cast<unsigned char>(text[pos + 1]) & 0xC0) == 0x80) {
      pos += 2;
      continue;
    }
    const std::size_t start = pos;
    const char32_t c = platform::utf8::next_code_point(text, pos);
    if (c > 0xA0 && c != 0xAD && c != 0x200B && c != 0xFEFF && c != 0xFFFD) continue;
    out.append(text, kept, start - kept);
    switch (c) {
      case 0x0D:
        if (pos < text.size() && text[pos] == '\n') ++pos;
        out.push_back(' ');
        break;
      case 0x0A:
      case 0xA0: out.push_back(' '); break;
      case 0x09: out.push_back('\t'); break;
      // A broken sequence (or a literal one) becomes U+FFFD.
      case 0xFFFD: out.append("\xEF\xBF\xBD"); break;
      default: break;  // other controls, soft hyphens, zero-width marks
    }
    kept = pos;
  }
  out.append(text, kept, pos - kept);
  return out;
}

std::string collapse_whitespace(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  bool in_run = false;
  while (pos < text.size()) {
    const char32_t c = platform::utf8::next_code_point(text, pos);
    if (is_white_space(c)) {
      if (!in_run) out.push_back(' ');
      in_run = true;
    } else {
      platform::utf8::append_code_point(out, c);
      in_run = false;
    }
  }
  return out;
}

std::string collapse_whitespace_owned(std::string text) {
  const std::string_view kept = platform::unicode::trim_white_space(text);
  const auto start = static_cast<std::size_t>(kept.data() - text.data());
  const std::size_t end = start + kept.size();
  // Compacts in place: the write position never passes the read position.
  std::size_t w = 0;
  for (std::size_t i = start; i < end; ++i) {
    if (text[i] == ' ' && w > 0 && text[w - 1] == ' ') continue;
    text[w++] = text[i];
  }
  text.resize(w);
  return text;
}

}  // namespace dovrel
