#include "platform/utf8.h"

#include <cstring>

namespace platform::utf8 {

FirstError first_error(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    // ASCII fast lane, eight bytes at a time.
    while (i + 8 <= n) {
      std::uint64_t w;
      std::memcpy(&w, p + i, 8);
      if (w & 0x8080808080808080ULL) break;
      i += 8;
    }
    if (i >= n) break;
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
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

void append_code_point(std::string& out, char32_t cp) {
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = 0xFFFD;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

char32_t next_code_point(std::string_view text, std::size_t& pos) {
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
  char32_t cp;
  if (len == 2) cp = ((b0 & 0x1F) << 6) | (p[pos + 1] & 0x3F);
  else if (len == 3) cp = ((b0 & 0x0F) << 12) | ((p[pos + 1] & 0x3F) << 6) | (p[pos + 2] & 0x3F);
  else cp = ((b0 & 0x07) << 18) | ((p[pos + 1] & 0x3F) << 12) | ((p[pos + 2] & 0x3F) << 6) | (p[pos + 3] & 0x3F);
  pos += len;
  return cp;
}

}  // namespace platform::utf8
