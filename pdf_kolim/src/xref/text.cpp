/*
 * Decodes raw bytes into text that can be viewed as UTF-8, then trims, splits and tests it for the
 * cross-reference readers. LineCursor cuts the raw bytes first and each line is decoded on its
 * own, so line offsets still refer to the file. Trimming and splitting return views into their
 * input, which must outlive them.
 */
#include "xref/text.h"

#include "platform/unicode_props.h"
#include "platform/utf8.h"

namespace pdf_kolim::xref_text {

LossyText::LossyText(std::string_view bytes) {
  if (platform::utf8::is_valid(bytes)) {
    // Valid input is only viewed, so the caller's bytes must stay alive as long as this object.
    borrowed_ = bytes;
  } else {
    text_ = platform::utf8::decode_lossy(bytes);
    owned_ = true;
  }
}

namespace {

bool is_ascii_space(unsigned char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

// Length of the white-space character starting at `pos`, 0 when there is none.
std::size_t space_at(std::string_view text, std::size_t pos) {
  auto c = static_cast<unsigned char>(text[pos]);
  if (c < 0x80) return is_ascii_space(c) ? 1 : 0;
  std::size_t p = pos;
  // next_code_point moves p past the character, so p - pos is its length in bytes.
  char32_t cp = platform::utf8::next_code_point(text, p);
  return platform::unicode::is_white_space(cp) ? p - pos : 0;
}

// Length of the white-space character ending at `end`, 0 when there is none.
std::size_t space_before(std::string_view text, std::size_t end) {
  auto c = static_cast<unsigned char>(text[end - 1]);
  if (c < 0x80) return is_ascii_space(c) ? 1 : 0;
  std::size_t start = end - 1;
  while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 && end - start < 4) --start;
  std::size_t p = start;
  char32_t cp = platform::utf8::next_code_point(text, p);
  // The character must end exactly at `end`; otherwise the step back landed on a broken sequence
  // and nothing is trimmed.
  return (p == end && platform::unicode::is_white_space(cp)) ? end - start : 0;
}

}  // namespace

std::string_view trim_start(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t n = space_at(text, pos);
    if (n == 0) break;
    pos += n;
  }
  return text.substr(pos);
}

std::string_view trim(std::string_view text) {
  text = trim_start(text);
  std::size_t end = text.size();
  while (end > 0) {
    std::size_t n = space_before(text, end);
    if (n == 0) break;
    end -= n;
  }
  return text.substr(0, end);
}

std::vector<std::string_view> split_whitespace(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t pos = 0;
  while (pos < text.size()) {
    while (pos < text.size()) {
      std::size_t n = space_at(text, pos);
      if (n == 0) break;
      pos += n;
    }
    if (pos >= text.size()) break;
    std::size_t start = pos;
    while (pos < text.size() && space_at(text, pos) == 0) {
      auto c = static_cast<unsigned char>(text[pos]);
      if (c < 0x80) {
        ++pos;
      } else {
        // Steps over the whole character, so that space_at is not asked about a position inside
        // one.
        platform::utf8::next_code_point(text, pos);
      }
    }
    parts.push_back(text.substr(start, pos - start));
  }
  return parts;
}

// Used to shorten log text: the bytes 61 C3 A9 cut at 2 would split the second character, so n
// drops to 1.
std::string_view prefix_on_char_boundary(std::string_view text, std::size_t n) {
  if (n >= text.size()) return text;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return text.substr(0, n);
}

bool is_ascii_digits(std::string_view text) {
  // Empty text is no number; find_startxref relies on this to skip blank lines.
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

bool LineCursor::next(std::string_view& line) {
  if (pos_ >= bytes_.size()) return false;
  line_start_ = pos_;
  std::size_t i = pos_;
  while (i < bytes_.size() && bytes_[i] != '\n' && bytes_[i] != '\r') ++i;
  line = bytes_.substr(pos_, i - pos_);
  if (i < bytes_.size()) {
    // CR LF counts as one terminator: in "a\r\nb" the first call returns "a" and leaves the
    // position at 3. Without this step an empty line would appear between them.
    if (bytes_[i] == '\r' && i + 1 < bytes_.size() && bytes_[i + 1] == '\n') ++i;
    ++i;
  }
  pos_ = i;
  return true;
}

}  // namespace pdf_kolim::xref_text
