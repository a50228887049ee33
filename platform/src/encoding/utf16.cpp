/*
 * Decodes UTF-16 bytes to UTF-8 or merely checks them, with one walk over the input behind all
 * three entry points. The byte order is settled once, before the walk, and each code point then
 * goes to a callback that appends it or drops it. Strict callers stop at the first fault and get
 * its reason and byte range; the replacing caller writes U+FFFD and goes on.
 */
#include "platform/encoding/utf16.h"

#include <optional>

#include "platform/utf8.h"

namespace platform::encoding {
namespace {

struct Stream {
  const unsigned char* p;
  std::size_t n;
  std::size_t t;  // offset in the whole input
  bool big;
  const char* encoding;
  // Reads two bytes without a bounds check, so the caller must know that at + 1 is below n.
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
      // Skipping by offset rather than moving p keeps error positions relative to the whole input,
      // mark included.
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
      // Only the lead is consumed here, so the unit after it is decoded in its own right: D800
      // 0041 gives U+FFFD and then "A".
      if (v < 0xDC00 || v > 0xDFFF) {
        if (!Replace) return Utf16DecodeError{2, s.t, s.t + 2, s.encoding};
        emit(0xFFFD);
        s.t += 2;
        continue;
      }
      // For D83D DE00 this is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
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

// The numbers are the reasons that walk puts into its errors, so the two must change together.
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

}  // namespace platform::encoding
