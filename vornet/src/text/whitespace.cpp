#include "text/whitespace.h"

#include <cstdint>
#include <cstring>

#include "platform/byte_lanes.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vornet {

namespace {

// Whether a horizontal white-space character can start with this byte: TAB,
// space, or the lead byte of U+00A0, U+1680, U+2000..U+205F, U+3000.
inline bool may_start_space(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b == 0x20 || b == 0x09 || b == 0xC2 || (b >= 0xE1 && b <= 0xE3);
}

// Whether the byte before a space can make that space a change: white
// space, a line feed or a non-ASCII byte (the end of a wide space).
inline bool blank_before(unsigned char b) { return b == ' ' || b == '\t' || b == '\n' || b >= 0x80; }

// The first place at or after i (i > 0) where collapsing may change
// something: a tab, the lead byte of a wide space, or a space after one of
// the blank_before bytes, and with `kLineBreaks` an LF or CR; n when none.
// Words and the single spaces between them are passed over sixteen bytes a
// step.
template <bool kLineBreaks = false>
std::size_t next_change(const char* p, std::size_t i, std::size_t n) {
#if defined(__SSE2__)
  const __m128i space = _mm_set1_epi8(' '), tab = _mm_set1_epi8('\t'), lf = _mm_set1_epi8('\n');
  const __m128i c2 = _mm_set1_epi8(static_cast<char>(0xC2)), e1 = _mm_set1_epi8(static_cast<char>(0xE1));
  const __m128i two = _mm_set1_epi8(2), zero = _mm_setzero_si128();
  for (; i + 16 <= n; i += 16) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i prev = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i - 1));
    const __m128i from_e1 = _mm_sub_epi8(c, e1);
    const __m128i lead = _mm_or_si128(_mm_cmpeq_epi8(c, c2), _mm_cmpeq_epi8(_mm_min_epu8(from_e1, two), from_e1));
    const __m128i prev_blank = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(prev, space), _mm_cmpeq_epi8(prev, tab)),
                                            _mm_or_si128(_mm_cmpeq_epi8(prev, lf), _mm_cmplt_epi8(prev, zero)));
    __m128i hit =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(c, tab), lead), _mm_and_si128(_mm_cmpeq_epi8(c, space), prev_blank));
    if constexpr (kLineBreaks)
      hit = _mm_or_si128(hit, _mm_or_si128(_mm_cmpeq_epi8(c, lf), _mm_cmpeq_epi8(c, _mm_set1_epi8('\r'))));
    if (const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hit)); mask != 0)
      return i + static_cast<std::size_t>(__builtin_ctz(mask));
  }
#endif
  for (; i < n; ++i) {
    const auto c = static_cast<unsigned char>(p[i]);
    if (c == '\t' || c == 0xC2 || (c >= 0xE1 && c <= 0xE3)) return i;
    if (kLineBreaks && (c == '\n' || c == '\r')) return i;
    if (c == ' ' && blank_before(static_cast<unsigned char>(p[i - 1]))) return i;
  }
  return n;
}

// The length of the horizontal space at i, tabs and spaces told apart
// without a call.
std::size_t space_length_at(std::string_view text, std::size_t i) {
  const char c = text[i];
  if (c == ' ' || c == '\t') return 1;
  return may_start_space(c) ? horizontal_space_length(text, i) : 0;
}

// Past the tabs and spaces at i: indentation eight bytes a step, then one
// by one.
std::size_t skip_ascii_blanks(std::string_view text, std::size_t i) {
  namespace lanes = platform::lanes;
  while (i + 8 <= text.size()) {
    const std::uint64_t w = lanes::load8(text.data() + i);
    if ((lanes::bytes_equal(w, ' ') | lanes::bytes_equal(w, '\t')) != lanes::kHigh) break;
    i += 8;
  }
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  return i;
}

}  // namespace

std::size_t horizontal_space_length(std::string_view text, std::size_t pos) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(text[pos + k]); };
  const std::size_t left = text.size() - pos;
  switch (b(0)) {
    case 0x09:
    case 0x20:
      return 1;
    case 0xC2:  // U+00A0
      return left >= 2 && b(1) == 0xA0 ? 2 : 0;
    case 0xE1:  // U+1680
      return left >= 3 && b(1) == 0x9A && b(2) == 0x80 ? 3 : 0;
    case 0xE2:  // U+2000..U+200A, U+202F, U+205F
      if (left < 3) return 0;
      if (b(1) == 0x80 && (b(2) <= 0x8A || b(2) == 0xAF)) return 3;
      return b(1) == 0x81 && b(2) == 0x9F ? 3 : 0;
    case 0xE3:  // U+3000
      return left >= 3 && b(1) == 0x80 && b(2) == 0x80 ? 3 : 0;
    default:
      return 0;
  }
}

bool has_line_break(std::string_view text) {
  return !text.empty() && (std::memchr(text.data(), '\n', text.size()) || std::memchr(text.data(), '\r', text.size()));
}

namespace {

// Runs of white space become one space; with `kKeepLineFeeds` a line feed
// stays and swallows the spaces after it. `quiet`: a space here would follow
// a space (or a kept line feed), so it comes out as nothing.
// With `kLineBreaksAsSpaces` an LF or CR counts as one more horizontal
// space (the one-line collapse).
template <bool kKeepLineFeeds, bool kLineBreaksAsSpaces = false>
std::string collapse_white_space(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool quiet = false;
  std::size_t run = 0;  // start of the pending stretch copied as it stands
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    const std::size_t len = kLineBreaksAsSpaces && (c == '\n' || c == '\r') ? 1 : space_length_at(text, i);
    if (len == 0) {
      // What lies before the next change is copied as it stands; its last
      // byte tells whether a space may follow.
      i = next_change<kLineBreaksAsSpaces>(text.data(), i + 1, text.size());
      const char last = text[i - 1];
      quiet = last == ' ' || (kKeepLineFeeds && last == '\n');
      continue;
    }
    // A single space after other text comes out as it stands: the stretch
    // goes on, so ordinary prose is copied in a few appends.
    if (len == 1 && c == ' ' && !quiet) {
      quiet = true;
      ++i;
      continue;
    }
    out.append(text.data() + run, i - run);
    if (!quiet) out.push_back(' ');
    quiet = true;
    i = skip_ascii_blanks(text, i + len);
    run = i;
  }
  out.append(text.data() + run, text.size() - run);
  return out;
}

}  // namespace

std::string normalize_whitespace(std::string_view text) { return collapse_white_space<false>(text); }

namespace {

// 1 when the text is ASCII without a tab or a doubled space (nothing to
// collapse), 0 when it holds a tab or a doubled space, -1 when a byte of
// 0x80 or above leaves the answer to the full reading. Eight bytes a step,
// the tail one by one.
int ascii_single_spaced(std::string_view text) {
  namespace lanes = platform::lanes;
  const char* p = text.data();
  const std::size_t n = text.size();
  bool after_space = false;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const std::uint64_t w = lanes::load8(p + i);
    if (w & lanes::kHigh) return -1;
    const std::uint64_t space = lanes::bytes_equal(w, ' ');
    if (lanes::bytes_equal(w, '\t') || (space & (space << 8)) || (after_space && (space & 0x80))) return 0;
    after_space = space >> 63;
  }
  for (; i < n; ++i) {
    const auto c = static_cast<unsigned char>(p[i]);
    if (c >= 0x80) return -1;
    if (c == '\t' || (after_space && c == ' ')) return 0;
    after_space = c == ' ';
  }
  return 1;
}

}  // namespace

CowText normalize_whitespace_cow(std::string_view text) {
  // Most texts asked about are short ASCII words.
  if (const int ascii = ascii_single_spaced(text); ascii >= 0)
    return ascii ? CowText::borrowed(text) : CowText::owned(normalize_whitespace(text));
  bool after_space = false;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t len = space_length_at(text, i);
    if (len == 0) {
      i = next_change(text.data(), i + 1, text.size());
      after_space = text[i - 1] == ' ';
      continue;
    }
    if (after_space || len != 1 || text[i] != ' ') return CowText::owned(normalize_whitespace(text));
    after_space = true;
    ++i;
  }
  return CowText::borrowed(text);
}

CowText normalize_whitespace_one_line(std::string_view text) {
  if (text.empty()) return CowText::borrowed(text);
  // The line breaks count as spaces in the one collapsing pass.
  if (has_line_break(text)) return CowText::owned(collapse_white_space<false, true>(text));
  return normalize_whitespace_cow(text);
}

std::string replace_line_break_chars(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c == '\n' || c == '\r') c = ' ';
  return out;
}

CowText line_breaks_to_spaces(std::string_view text) {
  if (!has_line_break(text)) return CowText::borrowed(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r') {
      out.push_back(' ');
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out.push_back(c == '\n' ? ' ' : c);
    }
  }
  return CowText::owned(std::move(out));
}

std::string normalize_whitespace_keep_newlines(std::string_view text) {
  return collapse_white_space<true>(text);
}

std::string remove_whitespace_chars(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  std::string out;
  // The kept stretches go in whole; a blank text appends nothing.
  for (std::size_t i = 0; i < text.size();) {
    while (i < text.size() && blank(text[i])) ++i;
    std::size_t end = i;
    while (end < text.size() && !blank(text[end])) ++end;
    out.append(text.data() + i, end - i);
    i = end;
  }
  return out;
}

}  // namespace vornet
