#pragma once
// UTF-8 helpers shared by every component.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::utf8 {

// The UTF-8 sequence at p[0, avail), avail >= 1: the one definition of a
// well-formed sequence that every validator here builds on.
struct Sequence {
  std::size_t length;   // 1..4 when well-formed, 0 otherwise
  std::size_t subpart;  // when ill-formed: the maximal ill-formed subpart (1..3)
  bool truncated;       // when ill-formed: the input ended inside a well-formed prefix
};

inline Sequence sequence_at(const unsigned char* p, std::size_t avail) {
  const unsigned char b0 = p[0];
  if (b0 < 0x80) return {1, 1, false};
  std::size_t need;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 3;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 4;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return {0, 1, false};
  }
  for (std::size_t i = 1; i < need; ++i) {
    if (i >= avail) return {0, i, true};
    const unsigned char b = p[i];
    const unsigned char l = i == 1 ? lo : 0x80, h = i == 1 ? hi : 0xBF;
    if (b < l || b > h) return {0, i, false};
  }
  return {need, 1, false};
}

// Where the first ill-formed sequence of `bytes` starts (bytes.size() when
// there is none), and its extent.
struct FirstError {
  std::size_t valid_up_to;
  bool truncated;         // the input ended inside a sequence
  std::size_t error_len;  // the maximal ill-formed subpart (the rest of the input when truncated)
};
FirstError first_error(std::string_view bytes);

// Length of the longest valid UTF-8 prefix of `bytes`.
inline std::size_t valid_up_to(std::string_view bytes) { return first_error(bytes).valid_up_to; }
inline bool is_valid(std::string_view bytes) { return valid_up_to(bytes) == bytes.size(); }

// Appends `bytes` decoded as UTF-8 to `out`, each maximal invalid subpart
// (the longest prefix of a well-formed sequence, or one byte) replaced by
// U+FFFD.
void append_lossy(std::string& out, std::string_view bytes);
std::string decode_lossy(std::string_view bytes);

// The offset of the first byte at or after `from` that is not ASCII, or
// bytes.size().
std::size_t first_non_ascii(std::string_view bytes, std::size_t from = 0);

// The code point of the well-formed sequence of `length` (1 to 4) bytes at p.
inline char32_t sequence_code_point(const unsigned char* p, std::size_t length) {
  if (length == 1) return p[0];
  if (length == 2) return ((p[0] & 0x1Fu) << 6) | (p[1] & 0x3Fu);
  if (length == 3) return ((p[0] & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
  return ((p[0] & 0x07u) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) | (p[3] & 0x3Fu);
}

// Encodes one code point at `w` (room for four bytes; surrogates and values
// past U+10FFFF become U+FFFD) and returns the end of its bytes.
inline char* write_code_point(char* w, char32_t cp) {
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = 0xFFFD;
  if (cp < 0x80) {
    *w++ = static_cast<char>(cp);
  } else if (cp < 0x800) {
    *w++ = static_cast<char>(0xC0 | (cp >> 6));
    *w++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *w++ = static_cast<char>(0xE0 | (cp >> 12));
    *w++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *w++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *w++ = static_cast<char>(0xF0 | (cp >> 18));
    *w++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *w++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *w++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return w;
}

// Encodes one code point, its bytes in one append.
inline void append_code_point(std::string& out, char32_t cp) {
  char bytes[4];
  out.append(bytes, static_cast<std::size_t>(write_code_point(bytes, cp) - bytes));
}

// Decodes one code point from valid UTF-8 at `pos`, advancing `pos` (an
// ill-formed sequence gives U+FFFD and advances past its maximal subpart).
inline char32_t next_code_point(std::string_view text, std::size_t& pos) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  unsigned char b0 = p[pos];
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  const Sequence seq = sequence_at(p + pos, text.size() - pos);
  const std::size_t len = seq.length;
  if (len == 0) {
    pos += seq.subpart;
    return 0xFFFD;
  }
  const char32_t cp = sequence_code_point(p + pos, len);
  pos += len;
  return cp;
}

// Start of the code point that ends at `end` (0 < end <= text.size()) in
// valid UTF-8.
inline std::size_t previous_boundary(std::string_view text, std::size_t end) {
  std::size_t s = end - 1;
  while (s > 0 && (static_cast<unsigned char>(text[s]) & 0xC0) == 0x80) --s;
  return s;
}

// Code points of `text` as next_code_point reads them: an ill-formed
// sequence counts once per maximal subpart.
inline std::size_t code_point_count(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size() && static_cast<unsigned char>(text[pos]) < 0x80) ++pos;
  std::size_t n = pos;
  for (; pos < text.size(); ++n) next_code_point(text, pos);
  return n;
}

// Bytes that are not continuation bytes: the code point count of valid
// UTF-8 without decoding (a stray continuation byte counts nothing).
inline std::size_t lead_byte_count(std::string_view text) {
  std::size_t n = 0;
  for (unsigned char b : text) n += (b & 0xC0) != 0x80;
  return n;
}

// The first and the last code point of `text`; 0 when it is empty.
inline char32_t first_code_point(std::string_view text) {
  std::size_t pos = 0;
  return text.empty() ? 0 : next_code_point(text, pos);
}

inline char32_t last_code_point(std::string_view text) {
  if (text.empty()) return 0;
  std::size_t pos = previous_boundary(text, text.size());
  return next_code_point(text, pos);
}

}  // namespace platform::utf8
