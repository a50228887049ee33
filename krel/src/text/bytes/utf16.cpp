#include "text/bytes/utf16.h"

#include <bit>
#include <cstring>

#include "platform/utf8.h"

namespace krel {
namespace {

struct Stream {
  const unsigned char* p;
  std::size_t n;
  std::size_t t;  // offset in the whole input
  bool big;
  const char* encoding;
  std::uint32_t unit(std::size_t at) const {
    return big ? (static_cast<std::uint32_t>(p[at]) << 8) | p[at + 1] : (static_cast<std::uint32_t>(p[at + 1]) << 8) | p[at];
  }
};

Stream open_stream(std::string_view bytes, Utf16ByteOrder order) {
  Stream s{reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), 0, false, "utf-16-le"};
  if (order == Utf16ByteOrder::big) {
    s.big = true;
  } else if (order == Utf16ByteOrder::native && s.n >= 2) {
    if (s.p[0] == 0xFF && s.p[1] == 0xFE) {
      s.t = 2;
    } else if (s.p[0] == 0xFE && s.p[1] == 0xFF) {
      s.t = 2;
      s.big = true;
    }
  }
  if (s.big) s.encoding = "utf-16-be";
  return s;
}

// One walk for the three cores. `emit` receives code points (or U+FFFD in
// replace mode); returns the first error for strict callers.
template <bool Replace, typename Emit>
std::optional<Utf16DecodeError> walk(Stream s, Emit&& emit) {
  while (s.t < s.n) {
    const std::size_t left = s.n - s.t;
    if (left == 1) {
      if (!Replace) return Utf16DecodeError{0, s.t, s.n, s.encoding};
      emit(0xFFFD);
      return std::nullopt;
    }
    const std::uint32_t u = s.unit(s.t);
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (left < 4) {
        if (!Replace) return Utf16DecodeError{1, s.t, s.n, s.encoding};
        emit(0xFFFD);
        return std::nullopt;
      }
      const std::uint32_t v = s.unit(s.t + 2);
      if (v < 0xDC00 || v > 0xDFFF) {
        if (!Replace) return Utf16DecodeError{2, s.t, s.t + 2, s.encoding};
        emit(0xFFFD);
        s.t += 2;
        continue;
      }
      emit(0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
      s.t += 4;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      if (!Replace) return Utf16DecodeError{3, s.t, s.t + 2, s.encoding};
      emit(0xFFFD);
      s.t += 2;
    } else {
      emit(u);
      s.t += 2;
    }
  }
  return std::nullopt;
}

}  // namespace

const char* utf16_reason_text(std::uint8_t reason) {
  switch (reason) {
    case 0: return "truncated data";
    case 1: return "unexpected end of data";
    case 2: return "illegal UTF-16 surrogate";
    default: return "illegal encoding";
  }
}

std::expected<std::string, Utf16DecodeError> decode_utf16_core(std::string_view bytes, Utf16ByteOrder order) {
  Stream s = open_stream(bytes, order);
  std::string out;
  out.reserve((s.n - s.t) / 2);
  if (auto err = walk<false>(s, [&](std::uint32_t cp) { platform::utf8::append_code_point(out, cp); }))
    return std::unexpected(*err);
  return out;
}

std::string decode_utf16_replace(std::string_view bytes, Utf16ByteOrder order) {
  Stream s = open_stream(bytes, order);
  std::string out;
  out.reserve((s.n - s.t) / 2);
  walk<true>(s, [&](std::uint32_t cp) { platform::utf8::append_code_point(out, cp); });
  return out;
}

bool validate_utf16(std::string_view bytes, Utf16ByteOrder order) {
  return !walk<false>(open_stream(bytes, order), [](std::uint32_t) {}).has_value();
}

std::optional<std::uint64_t> utf16_len_of_utf8(std::string_view utf8) {
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const std::size_t n = utf8.size();
  // ASCII fast path.
  std::size_t i = 0;
  bool ascii = true;
  for (; i + 8 <= n && ascii; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    if (w & 0x8080808080808080ULL) ascii = false;
  }
  if (ascii) {
    for (; i < n; ++i)
      if (p[i] & 0x80) {
        ascii = false;
        break;
      }
  }
  if (ascii) {
    if (n > static_cast<std::size_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::uint64_t>(n) * 2;
  }
  // Count lead bytes (non-continuation) and four-byte leads, eight bytes at a time.
  std::uint64_t c = 0, a = 0;
  i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    // continuation: top bits 10 -> bit7 set and bit6 clear
    const std::uint64_t cont = w & ~(w << 1) & 0x8080808080808080ULL;
    c += 8 - static_cast<std::uint64_t>(std::popcount(cont));
    // F0..F7 have top five bits 11110; valid UTF-8 has only F0..F4.
    const std::uint64_t f = w & (w << 1) & (w << 2) & (w << 3) & ~(w << 4) & 0x8080808080808080ULL;
    a += static_cast<std::uint64_t>(std::popcount(f));
  }
  for (; i < n; ++i) {
    if ((p[i] & 0xC0) != 0x80) ++c;
    if (p[i] >= 0xF0) ++a;
  }
  const std::uint64_t units = c + a;
  if (units < c || units > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
  return units * 2;
}

}  // namespace krel
