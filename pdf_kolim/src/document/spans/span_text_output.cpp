#include "document/spans/span_text_output.h"

#include "pdf_kolim/text_helpers.h"
#include "platform/short_copy.h"
#include "platform/unicode_props.h"
#include "platform/utf8.h"

namespace pdf_kolim {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_lower(char32_t c) { return c >= 'a' && c <= 'z'; }
bool is_upper(char32_t c) { return c >= 'A' && c <= 'Z'; }
bool is_ascii_letter(char32_t c) { return is_lower(c) || is_upper(c); }

// The position of the one inner period of a digits.digits text.
std::optional<std::size_t> inner_period(std::string_view text) {
  // The period is not first, so the first byte is a digit: most texts are
  // settled by it without a search.
  if (text.empty() || !is_digit(text[0])) return std::nullopt;
  const std::size_t dot = text.find('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == text.size()) return std::nullopt;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (i != dot && !is_digit(text[i])) return std::nullopt;
  return dot;
}

float estimated_glyph_width(const TextSpan& span, std::size_t chars) {
  if (span.char_widths.empty()) return 0.5f * span.font_size * static_cast<float>(chars);
  float sum = 0;
  for (const float w : span.char_widths) sum += w;
  return sum * (static_cast<float>(chars) / static_cast<float>(span.char_widths.size()));
}

}  // namespace

bool has_single_inner_period(const TextSpan& span) {
  if (!inner_period(span.text)) return false;
  const std::size_t chars = span.text.size();  // ASCII only
  const std::size_t widths = span.char_widths.size();
  if (widths > 0 && widths < chars) return true;
  return span.font_size > 0 && span.font_size < span.bbox.width - estimated_glyph_width(span, chars);
}

std::optional<std::size_t> chars_around_boundary(const TextSpan& span) {
  const std::size_t n = span.char_widths.size();
  if (n == 0) return std::nullopt;
  const std::string_view text = span.text;
  // Every character takes a byte or more: a text of no more bytes than
  // widths (mostly one width a character) has none past them.
  if (text.size() <= n) return std::nullopt;
  std::size_t pos = 0;
  char32_t before = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (pos >= text.size()) return std::nullopt;  // no more characters than widths
    // ASCII bytes are their own code points; no decoder call for them.
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80) {
      before = byte;
      ++pos;
    } else {
      before = platform::utf8::next_code_point(text, pos);
    }
  }
  if (pos >= text.size()) return std::nullopt;
  const std::size_t offset = pos;
  // Both joins need an ASCII digit or capital after the join (neither is
  // white space): any other byte there, a lead byte included, settles it
  // before `before` is looked up.
  const auto after = static_cast<unsigned char>(text[pos]);
  const bool digit_after = after >= '0' && after <= '9';
  if (!digit_after && !is_upper(after)) return std::nullopt;
  if (platform::unicode::is_white_space(before)) return std::nullopt;
  const bool letter_before = is_ascii_letter(before) || (before >= 0xAA && platform::unicode::is_alphabetic(before));
  const bool letter_digit = letter_before && digit_after;
  const bool lower_upper = is_lower(before) && is_upper(after);
  if (!letter_digit && !lower_upper) return std::nullopt;
  return offset;
}

namespace {

// Nothing but CR and LF (and not empty).
bool only_line_breaks(std::string_view text) {
  for (const char c : text)
    if (c != '\r' && c != '\n') return false;
  return !text.empty();
}

// A short piece that fits the buffer's spare room, most span texts, is
// written with a few fixed-size stores; with the room checked first the
// string's own growth path drops out, and with it the library call per
// piece.
void append_piece(std::string& out, std::string_view piece) {
  constexpr std::size_t kShortPiece = 32;  // what copy_short_bytes takes
  const std::size_t at = out.size(), n = piece.size();
  if (n > kShortPiece || at + n > out.capacity()) {
    append_text_piece(out, piece);
    return;
  }
  // The size asked for is returned, never the second argument (see
  // short_text.h).
  out.resize_and_overwrite(at + n, [at, n, piece](char* d, std::size_t) {
    platform::copy_short_bytes(d + at, piece.data(), n);
    return at + n;
  });
}

}  // namespace

void append_span_text(std::string& out, const TextSpan& span) {
  const std::string_view text = span.text;
  if (only_line_breaks(text)) {
    if (out.empty() || out.back() != '\n') append_text_piece(out, "\n");
    return;
  }
  std::optional<std::size_t> cut;
  std::size_t skip = 0;
  // The inner period needs a digit first: most texts are settled here.
  if (!text.empty() && is_digit(text[0]) && has_single_inner_period(span)) {
    cut = inner_period(text);
    skip = 1;  // the period itself is not written
  } else if (!span.char_widths.empty()) {  // without widths there is no boundary
    cut = chars_around_boundary(span);
  }
  if (!cut) {
    append_piece(out, text);
    return;
  }
  append_piece(out, text.substr(0, *cut));
  append_piece(out, " ");
  append_piece(out, text.substr(*cut + skip));
}

std::string_view text_tail(std::string_view text) {
  if (text.size() < 6) return text;
  for (std::size_t start = text.size() - 5; start < text.size(); ++start)
    if ((static_cast<unsigned char>(text[start]) & 0xC0) != 0x80) return text.substr(start);
  return text.substr(text.size());
}

}  // namespace pdf_kolim
