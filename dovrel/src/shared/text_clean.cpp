#include "shared/text_clean.h"

#include "platform/utf8.h"
#include "shared/white_space.h"

namespace dovrel {

std::string clean_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto b = static_cast<unsigned char>(text[pos]);
    if (b >= 0x20 && b < 0x7F) {
      out.push_back(static_cast<char>(b));
      ++pos;
      continue;
    }
    const char32_t c = platform::utf8::next_code_point(text, pos);
    switch (c) {
      case 0x0D:
        if (pos < text.size() && text[pos] == '\n') ++pos;
        out.push_back(' ');
        break;
      case 0x0A:
      case 0xA0: out.push_back(' '); break;
      case 0x09: out.push_back('\t'); break;
      case 0xAD:
      case 0x200B:
      case 0xFEFF: break;
      default:
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) break;
        platform::utf8::append_code_point(out, c);
    }
  }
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
