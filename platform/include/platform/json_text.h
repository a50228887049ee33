#pragma once
// Writing JSON string literals where the layout must be exact: the bytes of
// Python's json.dumps for a str, with or without ensure_ascii. The one JSON
// string writer of the project; sinks other than std::string (a streaming
// hash, say) use write_string.
#include <bit>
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

// A mask with the high bit set in the first byte of `w` (in memory order)
// that does not pass `plain_ascii` (or, when `keep_high`, is neither plain
// nor DEL or above), and possibly in later bytes; zero when every byte
// passes. Bitwise tests on the whole word.
inline std::uint64_t special_mask(std::uint64_t w, bool keep_high) {
  constexpr std::uint64_t k01 = 0x0101010101010101ull, k80 = 0x8080808080808080ull;
  const std::uint64_t below_space = (w - k01 * 0x20) & ~w & k80;
  const std::uint64_t q = w ^ (k01 * '"'), b = w ^ (k01 * '\\');
  const std::uint64_t quote = (q - k01) & ~q & k80, backslash = (b - k01) & ~b & k80;
  std::uint64_t bad = below_space | quote | backslash;
  if (!keep_high) bad |= (((w & ~k80) + k01 * (0x80 - 0x7F)) | w) & k80;  // DEL and above
  return bad;
}
inline bool plain_word(std::uint64_t w, bool keep_high) { return special_mask(w, keep_high) == 0; }

// The index of the first special byte of a word whose mask is not zero
// (bytes in memory order: the word is loaded little-endian).
inline int first_special(std::uint64_t mask) { return std::countr_zero(mask) >> 3; }

}  // namespace detail

// Appends `utf8` as a quoted JSON string to `out`, a sink with
// append(std::string_view): the quotation mark and the backslash escaped,
// \b \t \n \f \r by name, other characters below U+0020 as \u00xx. With
// `ensure_ascii`, DEL and everything above it as \uxxxx (astral characters
// as a surrogate pair; an ill-formed byte sequence as \ufffd); without it
// those bytes are copied as they are. Hex digits are lower case.
namespace detail {

// Two lower-case hex digits per byte value.
struct HexPairs {
  char pairs[512];
  constexpr HexPairs() : pairs() {
    for (int i = 0; i < 256; ++i) {
      pairs[2 * i] = kHexDigits[i >> 4];
      pairs[2 * i + 1] = kHexDigits[i & 0xF];
    }
  }
};
inline constexpr HexPairs kHexPairs{};

inline char* put_u_escape(char* o, unsigned unit) {
  o[0] = '\\';
  o[1] = 'u';
  std::memcpy(o + 2, kHexPairs.pairs + 2 * (unit >> 8), 2);
  std::memcpy(o + 4, kHexPairs.pairs + 2 * (unit & 0xFF), 2);
  return o + 6;
}

// Longest output of one input byte (a control character as \u00xx).
inline constexpr std::size_t kMaxEscapePerByte = 6;

// The last four to seven bytes at `p` (`n` of them) as one word: the first
// four, then the last four (overlapping them), so no byte past the end is
// read.
inline std::uint64_t tail_word(const unsigned char* p, std::size_t n) {
  std::uint32_t head, tail;
  std::memcpy(&head, p, 4);
  std::memcpy(&tail, p + n - 4, 4);
  return head | static_cast<std::uint64_t>(tail) << 32;
}

// Writes the escaped form of `text` to `o`, which has room for
// kMaxEscapePerByte bytes per input byte; returns the end of what was
// written. `text` must not end inside a well-formed sequence.
inline char* escape_into(char* o, std::string_view text, bool ensure_ascii) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    if (n - i >= 8) {
      // Eight bytes copied at once; the cursor then stops at the first one
      // that needs attention (there is room: at least 48 bytes remain).
      std::uint64_t w;
      std::memcpy(&w, p + i, 8);
      std::memcpy(o, p + i, 8);
      const std::uint64_t mask = special_mask(w, !ensure_ascii);
      if (mask == 0) {
        o += 8;
        i += 8;
        continue;
      }
      const int k = first_special(mask);
      o += k;
      i += static_cast<std::size_t>(k);
    } else if (n - i >= 4 && special_mask(tail_word(p + i, n - i), !ensure_ascii) == 0) {
      // Four to seven plain bytes end the text: copied as two overlapping
      // halves.
      std::memcpy(o, p + i, 4);
      std::memcpy(o + (n - i) - 4, p + n - 4, 4);
      o += n - i;
      i = n;
      continue;
    } else if (plain_ascii(p[i]) || (!ensure_ascii && p[i] >= 0x7F)) {
      *o++ = static_cast<char>(p[i]);
      ++i;
      continue;
    }
    const unsigned char c = p[i];
    if (c < 0x7F) {
      char named = 0;
      switch (c) {
        case '"': named = '"'; break;
        case '\\': named = '\\'; break;
        case '\b': named = 'b'; break;
        case '\t': named = 't'; break;
        case '\n': named = 'n'; break;
        case '\f': named = 'f'; break;
        case '\r': named = 'r'; break;
        default: break;
      }
      if (named) {
        o[0] = '\\';
        o[1] = named;
        o += 2;
      } else {
        o = put_u_escape(o, c);
      }
      ++i;
      continue;
    }
    // ensure_ascii and DEL or a multi-byte sequence: well-formed two- and
    // three-byte sequences decoded here, anything else by the checked decoder.
    // Non-Latin text stays in this loop: a run of well-formed two- and
    // three-byte sequences is escaped without the word test per character.
    while (n - i >= 2 && (p[i + 1] & 0xC0) == 0x80) {
      const unsigned char l = p[i];
      if (l >= 0xC2 && l <= 0xDF) {
        o = put_u_escape(o, (l & 0x1Fu) << 6 | (p[i + 1] & 0x3Fu));
        i += 2;
        continue;
      }
      if (l < 0xE1 || l > 0xEF || l == 0xED || n - i < 3 || (p[i + 2] & 0xC0) != 0x80) break;
      o = put_u_escape(o, (l & 0x0Fu) << 12 | (p[i + 1] & 0x3Fu) << 6 | (p[i + 2] & 0x3Fu));
      i += 3;
    }
    if (i == n || p[i] < 0x7F) continue;
    const unsigned char lead = p[i];
    char32_t cp;
    if (lead >= 0xC2 && lead <= 0xDF && i + 1 < n && (p[i + 1] & 0xC0) == 0x80) {
      cp = (lead & 0x1Fu) << 6 | (p[i + 1] & 0x3Fu);
      i += 2;
    } else if (((lead >= 0xE1 && lead <= 0xEC) || lead >= 0xEE) && lead <= 0xEF && i + 2 < n &&
               (p[i + 1] & 0xC0) == 0x80 && (p[i + 2] & 0xC0) == 0x80) {
      cp = (lead & 0x0Fu) << 12 | (p[i + 1] & 0x3Fu) << 6 | (p[i + 2] & 0x3Fu);
      i += 3;
    } else {
      std::size_t at = i;  // a copy, so that `i` can stay in a register
      cp = utf8::next_code_point(text, at);
      i = at;
    }
    if (cp < 0x10000) {
      o = put_u_escape(o, static_cast<unsigned>(cp));
    } else {
      cp -= 0x10000;
      o = put_u_escape(o, 0xD800 + static_cast<unsigned>(cp >> 10));
      o = put_u_escape(o, 0xDC00 + static_cast<unsigned>(cp & 0x3FF));
    }
  }
  return o;
}

// The length of the next piece of `text` from `at`, at most `limit` bytes,
// never ending inside a well-formed sequence.
inline std::size_t piece_length(std::string_view text, std::size_t at, std::size_t limit) {
  std::size_t end = at + limit;
  if (end >= text.size()) return text.size() - at;
  for (int back = 0; back < 3 && end > at + 1 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80; ++back)
    --end;
  return end - at;
}

}  // namespace detail

// Appends `utf8` as a quoted JSON string to `out`: the quotation mark and
// the backslash escaped, \b \t \n \f \r by name, other characters below
// U+0020 as \u00xx. With `ensure_ascii`, DEL and everything above it as
// \uxxxx (astral characters as a surrogate pair; an ill-formed byte
// sequence as \ufffd); without it those bytes are copied as they are. Hex
// digits are lower case.
//
// `out` has append(std::string_view); a sink that also offers room(n) (a
// pointer to at least n writable bytes) and advance(n) is written in place.
template <typename Sink>
void write_string(Sink& out, std::string_view utf8, bool ensure_ascii) {
  constexpr std::size_t kPiece = 4096;
  if constexpr (requires(Sink& s) { s.room(std::size_t{}); s.advance(std::size_t{}); }) {
    *out.room(1) = '"';
    out.advance(1);
    for (std::size_t at = 0; at < utf8.size();) {
      const std::size_t len = detail::piece_length(utf8, at, kPiece);
      char* o = out.room(len * detail::kMaxEscapePerByte);
      out.advance(static_cast<std::size_t>(detail::escape_into(o, utf8.substr(at, len), ensure_ascii) - o));
      at += len;
    }
    *out.room(1) = '"';
    out.advance(1);
  } else {
    // Pieces escaped into a local buffer, so the sink sees few, large appends.
    constexpr std::size_t kLocal = 512;
    char buf[kLocal * detail::kMaxEscapePerByte + 2];
    std::size_t at = 0;
    bool opened = false;
    do {
      const std::size_t len = detail::piece_length(utf8, at, kLocal);
      char* o = buf;
      if (!opened) *o++ = '"';
      opened = true;
      o = detail::escape_into(o, utf8.substr(at, len), ensure_ascii);
      at += len;
      if (at == utf8.size()) *o++ = '"';
      out.append(std::string_view(buf, static_cast<std::size_t>(o - buf)));
    } while (at < utf8.size());
  }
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
