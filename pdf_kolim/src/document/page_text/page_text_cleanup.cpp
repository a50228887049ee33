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
  // Only a run of U+0080..U+00FF characters changes: the text between runs
  // is copied in stretches, and ASCII, never in a run, is skipped a block at
  // a time (no decoded sequence ends inside an ASCII byte).
  std::string out;
  std::string run;  // the run's characters as single bytes
  std::size_t copied = 0;
  std::size_t i = platform::utf8::first_non_ascii(text);
  while (i < text.size()) {
    const std::size_t at = i;
    const char32_t c = platform::utf8::next_code_point(text, i);
    if (c < 0x80 || c > 0xFF) {
      i = platform::utf8::first_non_ascii(text, i);
      continue;
    }
    run.assign(1, static_cast<char>(c));
    for (std::size_t j = i; j < text.size();) {
      const char32_t d = platform::utf8::next_code_point(text, j);
      if (d < 0x80 || d > 0xFF) break;
      run += static_cast<char>(d);
      i = j;
    }
    if (run.size() < 2) continue;
    if (out.empty()) out.reserve(text.size());
    out.append(text.substr(copied, at - copied));
    // Each character of the run takes two bytes. A run that does not read
    // as UTF-8 keeps its first character and is tried from the next one.
    std::size_t k = 0;
    for (; k + 2 <= run.size(); ++k) {
      const std::string_view rest = std::string_view(run).substr(k);
      if (platform::utf8::is_valid(rest) && has_char_in(rest, 0x100, 0x10FFFF)) break;
      out.append(text.substr(at + 2 * k, 2));
    }
    if (k + 2 <= run.size()) out.append(run, k);
    else out.append(text.substr(at + 2 * k, 2 * (run.size() - k)));
    copied = i;
  }
  if (copied == 0) return std::string(text);
  out.append(text.substr(copied));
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
  // U+FEFF); ASCII runs are skipped undecoded, a block at a time.
  bool radicals = false, arabic = false;
  for (std::size_t i = platform::utf8::first_non_ascii(out); i < out.size();
       i = platform::utf8::first_non_ascii(out, i)) {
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
  for (std::size_t i = platform::utf8::first_non_ascii(out); i < out.size() && !(east_asian && primes);
       i = platform::utf8::first_non_ascii(out, i)) {
    const char32_t c = platform::utf8::next_code_point(out, i);
    east_asian = east_asian || (c >= 0x1100 && c <= 0x11FF) || c >= 0x3040;
    primes = primes || (c >= 0x2032 && c <= 0x2034);
  }
  if (east_asian) out = remove_cjk_spaces(out);
  return primes ? remove_prime_spaces(out) : out;
}

}  // namespace pdf_kolim
