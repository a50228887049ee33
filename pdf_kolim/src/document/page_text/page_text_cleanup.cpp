#include "document/page_text/page_text_cleanup.h"

#include <array>
#include <cstddef>
#include <vector>

#include "converters/whitespace.h"
#include "document/spans/script_text.h"
#include "pdf_kolim/fonts/script_rules.h"
#include "platform/utf8.h"

namespace pdf_kolim {

namespace {

constexpr std::array<std::string_view, 6> kColorSpaceWords = {"WhitePoint", "BlackPoint", "Gamma",
                                                              "Matrix",     "CalRGB",     "CalGray"};

bool is_space_byte(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space_byte(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space_byte(s.back())) s.remove_suffix(1);
  return s;
}

bool is_color_space_line(std::string_view line) {
  const std::string_view t = trim(line);
  for (std::string_view word : kColorSpaceWords) {
    if (!t.starts_with(word)) continue;
    std::string_view rest = t.substr(word.size());
    while (!rest.empty() && is_space_byte(rest.front())) rest.remove_prefix(1);
    if (rest.empty() || rest.front() == '/' || rest.front() == '<' || rest.front() == '[') return true;
  }
  return false;
}

// Any character of [lo, hi] in the text.
bool has_char_in(std::string_view text, char32_t lo, char32_t hi) {
  std::size_t i = 0;
  while (i < text.size()) {
    const char32_t c = platform::utf8::next_code_point(text, i);
    if (c >= lo && c <= hi) return true;
  }
  return false;
}

bool has_arabic_presentation_form(std::string_view text) {
  return has_char_in(text, 0xFB50, 0xFDFF) || has_char_in(text, 0xFE70, 0xFEFF);
}

std::string expand_ligatures_in(std::string_view text) {
  static constexpr std::array<std::string_view, 7> kLetters = {"ff", "fi", "fl", "ffi", "ffl", "st", "st"};
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t at = i;
    const char32_t c = platform::utf8::next_code_point(text, i);
    if (c >= 0xFB00 && c <= 0xFB06)
      out += kLetters[c - 0xFB00];
    else
      out.append(text.substr(at, i - at));
  }
  return out;
}

}  // namespace

std::string drop_color_space_lines(std::string_view text) {
  bool any = false;
  for (std::string_view word : kColorSpaceWords) any = any || text.find(word) != std::string_view::npos;
  if (!any) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!is_color_space_line(line)) {
      if (!out.empty()) out += '\n';
      out.append(line);
    }
    start = next;
  }
  return out;
}

std::string repair_latin1_read_utf8(std::string_view text) {
  if (!has_char_in(text, 0x80, 0xFF)) return std::string(text);
  std::vector<char32_t> chars;
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < text.size();) {
    offsets.push_back(i);
    chars.push_back(platform::utf8::next_code_point(text, i));
  }
  offsets.push_back(text.size());
  std::string out;
  out.reserve(text.size());
  std::size_t k = 0;
  while (k < chars.size()) {
    std::size_t end = k;
    while (end < chars.size() && chars[end] >= 0x80 && chars[end] <= 0xFF) ++end;
    if (end - k >= 2) {
      std::string bytes;
      for (std::size_t j = k; j < end; ++j) bytes += static_cast<char>(chars[j]);
      if (platform::utf8::is_valid(bytes) && has_char_in(bytes, 0x100, 0x10FFFF)) {
        out += bytes;
        k = end;
        continue;
      }
    }
    out.append(text.substr(offsets[k], offsets[k + 1] - offsets[k]));
    ++k;
  }
  return out;
}

std::string clean_page_text(std::string_view text, bool expand_ligatures) {
  std::string out = drop_color_space_lines(text);
  // Every other step but the white-space one looks for characters beyond
  // ASCII (radicals, presentation forms, Latin-1 runs, ligatures, CJK and
  // primes): plain ASCII text skips them.
  // Told by the block-at-a-time scan rather than a byte at a time.
  if (platform::utf8::first_non_ascii(out) == out.size()) return normalize_whitespace(out);
  // One look at the characters for both folds: CJK radicals (U+2E80 to
  // U+2FD5) and Arabic presentation forms (U+FB50 to U+FDFF, U+FE70 to
  // U+FEFF); ASCII bytes are skipped undecoded.
  bool radicals = false, arabic = false;
  for (std::size_t i = 0; i < out.size();) {
    if (static_cast<unsigned char>(out[i]) < 0x80) {
      ++i;
      continue;
    }
    const char32_t c = platform::utf8::next_code_point(out, i);
    radicals = radicals || (c >= 0x2E80 && c <= 0x2FD5);
    arabic = arabic || (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
  }
  if (radicals) out = fold_cjk_radicals(out);
  if (arabic || (radicals && has_arabic_presentation_form(out))) out = fold_arabic_presentation_forms(out);
  out = normalize_whitespace(out);
  out = repair_latin1_read_utf8(out);
  if (expand_ligatures) out = expand_ligatures_in(out);
  // The space removals drop a space only beside an East Asian character
  // (U+1100 to U+11FF, or U+3040 on) or after a prime (U+2032 to U+2034):
  // text without either stays as it is. Read with the decoder they use.
  bool east_asian = false, primes = false;
  for (std::size_t i = 0; i < out.size() && !(east_asian && primes);) {
    if (static_cast<unsigned char>(out[i]) < 0x80) {
      ++i;
      continue;
    }
    const char32_t c = platform::utf8::next_code_point(out, i);
    east_asian = east_asian || (c >= 0x1100 && c <= 0x11FF) || c >= 0x3040;
    primes = primes || (c >= 0x2032 && c <= 0x2034);
  }
  if (east_asian) out = remove_cjk_spaces(out);
  return primes ? remove_prime_spaces(out) : out;
}

}  // namespace pdf_kolim
