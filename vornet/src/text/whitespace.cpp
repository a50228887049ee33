#include "text/whitespace.h"

#include <cstdint>
#include <cstring>

#include "text/byte_lanes.h"

namespace vornet {

namespace {

// Whether a horizontal white-space character can start with this byte: TAB,
// space, or the lead byte of U+00A0, U+1680, U+2000..U+205F, U+3000.
inline bool may_start_space(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b == 0x20 || b == 0x09 || b == 0xC2 || (b >= 0xE1 && b <= 0xE3);
}

// The first byte at or after i that may start a horizontal space (or n):
// eight bytes at a time, stopping at every tab, space and non-ASCII byte.
std::size_t next_space_start(const char* p, std::size_t i, std::size_t n) {
  while (i + 8 <= n) {
    using namespace lanes;
    const std::uint64_t w = load8(p + i);
    const std::uint64_t m = bytes_equal(w, ' ') | bytes_equal(w, '\t') | (w & kHigh);
    if (m == 0) {
      i += 8;
      continue;
    }
    i += static_cast<std::size_t>(__builtin_ctzll(m)) / 8;
    if (may_start_space(p[i])) return i;
    ++i;
  }
  while (i < n && !may_start_space(p[i])) ++i;
  return i;
}

// The length of the horizontal space at i, tabs and spaces told apart
// without a call.
std::size_t space_length_at(std::string_view text, std::size_t i) {
  const char c = text[i];
  if (c == ' ' || c == '\t') return 1;
  return may_start_space(c) ? horizontal_space_length(text, i) : 0;
}

// Past the tabs and spaces at i.
std::size_t skip_ascii_blanks(std::string_view text, std::size_t i) {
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

std::string normalize_whitespace(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool after_space = false;
  std::size_t run = 0;  // start of the pending stretch copied as it stands
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    const std::size_t len = space_length_at(text, i);
    if (len == 0) {
      after_space = false;
      i = next_space_start(text.data(), i + 1, text.size());
      continue;
    }
    // A single space after other text comes out as it stands: the stretch
    // goes on, so ordinary prose is copied in a few appends.
    if (len == 1 && c == ' ' && !after_space) {
      after_space = true;
      ++i;
      continue;
    }
    out.append(text.data() + run, i - run);
    if (!after_space) out.push_back(' ');
    after_space = true;
    i = skip_ascii_blanks(text, i + len);
    run = i;
  }
  out.append(text.data() + run, text.size() - run);
  return out;
}

CowText normalize_whitespace_cow(std::string_view text) {
  bool after_space = false;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t len = may_start_space(text[i]) ? horizontal_space_length(text, i) : 0;
    if (len == 0) {
      after_space = false;
      ++i;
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
  if (has_line_break(text)) return CowText::owned(normalize_whitespace(replace_line_break_chars(text)));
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
  std::string out;
  out.reserve(text.size());
  bool after_line_feed = false, after_space = false;
  std::size_t run = 0;  // start of the pending stretch copied as it stands
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    const std::size_t len = space_length_at(text, i);
    if (len == 0) {
      const std::size_t end = next_space_start(text.data(), i + 1, text.size());
      after_line_feed = text[end - 1] == '\n';
      after_space = false;
      i = end;
      continue;
    }
    // A single space after other text comes out as it stands.
    if (len == 1 && c == ' ' && !after_line_feed && !after_space) {
      after_space = true;
      ++i;
      continue;
    }
    out.append(text.data() + run, i - run);
    if (!after_line_feed && !after_space) {
      out.push_back(' ');
      after_space = true;
    }
    i = skip_ascii_blanks(text, i + len);
    run = i;
  }
  out.append(text.data() + run, text.size() - run);
  return out;
}

std::string remove_whitespace_chars(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') out.push_back(c);
  return out;
}

}  // namespace vornet
