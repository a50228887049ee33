#pragma once
// Writing JSON string literals where the layout must be exact: the bytes of
// Python's json.dumps for a str, with or without ensure_ascii. The one JSON
// string writer of the project; sinks other than std::string (a streaming
// hash, say) use write_string.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/utf8.h"

namespace platform::json {

namespace detail {

inline constexpr char kHexDigits[] = "0123456789abcdef";

// Bytes that stand for themselves in either form: printable ASCII other
// than the quotation mark and the backslash.
constexpr bool plain_ascii(unsigned char c) { return c >= 0x20 && c < 0x7F && c != '"' && c != '\\'; }

// Whether all eight bytes of `w` pass `plain_ascii` (or, when `keep_high`,
// are plain or DEL or non-ASCII): bitwise tests on the whole word.
inline bool plain_word(std::uint64_t w, bool keep_high) {
  constexpr std::uint64_t k01 = 0x0101010101010101ull, k80 = 0x8080808080808080ull;
  const std::uint64_t below_space = (w - k01 * 0x20) & ~w & k80;
  const std::uint64_t q = w ^ (k01 * '"'), b = w ^ (k01 * '\\');
  const std::uint64_t quote = (q - k01) & ~q & k80, backslash = (b - k01) & ~b & k80;
  std::uint64_t bad = below_space | quote | backslash;
  if (!keep_high) bad |= (((w & ~k80) + k01 * (0x80 - 0x7F)) | w) & k80;  // DEL and above
  return bad == 0;
}

}  // namespace detail

// Appends `utf8` as a quoted JSON string to `out`, a sink with
// append(std::string_view): the quotation mark and the backslash escaped,
// \b \t \n \f \r by name, other characters below U+0020 as \u00xx. With
// `ensure_ascii`, DEL and everything above it as \uxxxx (astral characters
// as a surrogate pair; an ill-formed byte sequence as \ufffd); without it
// those bytes are copied as they are. Hex digits are lower case.
template <typename Sink>
void write_string(Sink& out, std::string_view utf8, bool ensure_ascii) {
  if constexpr (requires(Sink& s) { s.room(std::size_t{}); s.advance(std::size_t{}); }) {
    // A sink with direct room: a string that needs no escape (the common
    // case) is copied in one step.
    const auto* b = reinterpret_cast<const unsigned char*>(utf8.data());
    std::size_t run = 0;
    while (run + 8 <= utf8.size()) {
      std::uint64_t w;
      std::memcpy(&w, b + run, 8);
      if (!detail::plain_word(w, !ensure_ascii)) break;
      run += 8;
    }
    while (run < utf8.size() && (detail::plain_ascii(b[run]) || (!ensure_ascii && b[run] >= 0x7F))) ++run;
    if (run == utf8.size()) {
      char* w = out.room(utf8.size() + 2);
      w[0] = '"';
      std::memcpy(w + 1, utf8.data(), utf8.size());
      w[utf8.size() + 1] = '"';
      out.advance(utf8.size() + 2);
      return;
    }
  }
  // Escapes and short runs gather in a local buffer, so the sink sees few,
  // large appends; long runs go to the sink directly.
  constexpr std::size_t kBuffer = 512, kShortRun = 64, kMaxEscape = 12;
  char buf[kBuffer];
  std::size_t n = 0;
  const auto flush = [&] {
    out.append(std::string_view(buf, n));
    n = 0;
  };
  const auto u_escape = [&](unsigned unit) {
    char* e = buf + n;
    e[0] = '\\';
    e[1] = 'u';
    e[2] = detail::kHexDigits[unit >> 12 & 0xF];
    e[3] = detail::kHexDigits[unit >> 8 & 0xF];
    e[4] = detail::kHexDigits[unit >> 4 & 0xF];
    e[5] = detail::kHexDigits[unit & 0xF];
    n += 6;
  };
  buf[n++] = '"';
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const std::size_t size = utf8.size();
  std::size_t i = 0;
  while (i < size) {
    // The longest run that is copied unchanged, a word at a time.
    std::size_t run = i;
    while (run + 8 <= size) {
      std::uint64_t w;
      std::memcpy(&w, p + run, 8);
      if (!detail::plain_word(w, !ensure_ascii)) break;
      run += 8;
    }
    if (ensure_ascii) {
      while (run < size && detail::plain_ascii(p[run])) ++run;
    } else {
      while (run < size && (detail::plain_ascii(p[run]) || p[run] >= 0x7F)) ++run;
    }
    if (run > i) {
      const std::size_t len = run - i;
      if (len <= kShortRun) {
        if (n + len > kBuffer - kMaxEscape) flush();
        std::memcpy(buf + n, p + i, len);
        n += len;
      } else {
        flush();
        out.append(utf8.substr(i, len));
      }
      i = run;
      if (i == size) break;
    }
    if (n > kBuffer - kMaxEscape) flush();
    const unsigned char c = p[i];
    if (c < 0x7F) {
      const char* named = nullptr;
      switch (c) {
        case '"': named = "\\\""; break;
        case '\\': named = "\\\\"; break;
        case '\b': named = "\\b"; break;
        case '\t': named = "\\t"; break;
        case '\n': named = "\\n"; break;
        case '\f': named = "\\f"; break;
        case '\r': named = "\\r"; break;
        default: break;
      }
      if (named) {
        buf[n++] = named[0];
        buf[n++] = named[1];
      } else {
        u_escape(c);
      }
      ++i;
      continue;
    }
    // ensure_ascii and DEL or a multi-byte sequence: well-formed two- and
    // three-byte sequences decoded here, anything else by the checked decoder.
    char32_t cp;
    if (c >= 0xC2 && c <= 0xDF && i + 1 < size && (p[i + 1] & 0xC0) == 0x80) {
      cp = (c & 0x1Fu) << 6 | (p[i + 1] & 0x3Fu);
      i += 2;
    } else if (((c >= 0xE1 && c <= 0xEC) || c >= 0xEE) && c <= 0xEF && i + 2 < size && (p[i + 1] & 0xC0) == 0x80 && (p[i + 2] & 0xC0) == 0x80) {
      cp = (c & 0x0Fu) << 12 | (p[i + 1] & 0x3Fu) << 6 | (p[i + 2] & 0x3Fu);
      i += 3;
    } else {
      cp = utf8::next_code_point(utf8, i);
    }
    if (cp < 0x10000) {
      u_escape(static_cast<unsigned>(cp));
    } else {
      cp -= 0x10000;
      u_escape(0xD800 + static_cast<unsigned>(cp >> 10));
      u_escape(0xDC00 + static_cast<unsigned>(cp & 0x3FF));
    }
  }
  if (n == kBuffer) flush();
  buf[n++] = '"';
  flush();
}

// A std::string as a sink of write_string.
struct StringSink {
  std::string& out;
  void append(std::string_view s) { out.append(s); }
};

// Appends `s` as a JSON string literal (see write_string).
inline void append_string(std::string& out, std::string_view s, bool ensure_ascii = false) {
  StringSink sink{out};
  write_string(sink, s, ensure_ascii);
}

}  // namespace platform::json
