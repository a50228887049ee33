/*
 * Rewrites UTF-8 text for right-to-left runs: one pass reverses whole clusters, one reverses the
 * digits of numbers inside mostly Arabic text, and one turns placeholders into spaces. Each
 * function reads its input once or twice and returns a new string, with no shared state. Text is
 * cut at code point boundaries but copied as the original bytes, so nothing is re-encoded.
 */
#include "document/passes/rtl_clusters.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "pdf_kolim/text_helpers.h"
#include "platform/unicode_props.h"
#include "platform/utf8.h"

namespace pdf_kolim {

namespace {

bool in(char32_t c, char32_t lo, char32_t hi) { return c >= lo && c <= hi; }

bool is_number_digit(char32_t c) { return in(c, '0', '9') || in(c, 0x0660, 0x0669) || in(c, 0x06F0, 0x06F9); }
bool is_number_separator(char32_t c) {
  return c == '.' || c == ',' || c == ':' || c == '/' || c == 0x066B || c == 0x066C;
}

struct Char {
  char32_t cp;
  std::size_t start, end;  // byte range
};

// The byte ranges adjoin and cover the whole text, so a run of entries can be copied back from the
// input in any order.
std::vector<Char> decode(std::string_view text) {
  std::vector<Char> out;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    const char32_t cp = platform::utf8::next_code_point(text, pos);
    out.push_back({cp, start, pos});
  }
  return out;
}

}  // namespace

bool is_rtl_combining_mark(char32_t c) {
  return in(c, 0x064B, 0x0658) || in(c, 0x06D6, 0x06DC) || in(c, 0x06DF, 0x06E4) || in(c, 0x06E7, 0x06E8) ||
         in(c, 0x06EA, 0x06ED) || in(c, 0x05B0, 0x05BD) || c == 0x05BF || in(c, 0x05C1, 0x05C2) ||
         in(c, 0x05C4, 0x05C5) || c == 0x05C7;
}

std::string reverse_rtl_clusters(std::string_view text) {
  // Byte offsets where clusters start; the input bytes are copied as they
  // are (an ill-formed sequence travels with its cluster).
  std::vector<std::size_t> starts;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    const char32_t cp = platform::utf8::next_code_point(text, pos);
    // The first code point opens a cluster even when it is a mark; otherwise its bytes would
    // belong to no cluster and be lost. Base, mark, base gives two starts and comes out as base,
    // base, mark.
    if (starts.empty() || !is_rtl_combining_mark(cp)) starts.push_back(start);
  }
  std::string out;
  out.reserve(text.size());
  std::size_t end = text.size();
  for (auto it = starts.rbegin(); it != starts.rend(); ++it) {
    out.append(text.substr(*it, end - *it));
    end = *it;
  }
  return out;
}

std::string reorder_arabic_words(std::string_view text) {
  const std::vector<Char> chars = decode(text);
  bool blank = false;
  std::size_t letters = 0;
  std::size_t arabic = 0;
  for (const Char& c : chars) {
    if (c.cp == 0xF8FF || platform::unicode::is_white_space(c.cp)) blank = true;
    if (is_arabic_letter(c.cp)) {
      ++arabic;
      ++letters;
    } else if (platform::unicode::is_alphabetic(c.cp)) {
      ++letters;
    }
  }
  // Arabic letters must be a strict majority: 3 of 6 leaves the text unchanged, 4 of 6 goes on.
  // Text without letters also stops here, as 0 <= 0.
  if (!blank || arabic * 2 <= letters) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < chars.size()) {
    if (!is_number_digit(chars[i].cp)) {
      out.append(text.substr(chars[i].start, chars[i].end - chars[i].start));
      ++i;
      continue;
    }
    // A number run: digits, with single separators between digits.
    std::size_t j = i + 1;
    while (j < chars.size()) {
      if (is_number_digit(chars[j].cp)) {
        ++j;
      } else if (is_number_separator(chars[j].cp) && j + 1 < chars.size() && is_number_digit(chars[j + 1].cp)) {
        // Steps over the separator and the digit just checked. "12.5" is one run and becomes
        // "5.21", while the comma in "12, " stays outside and gives "21, ".
        j += 2;
      } else {
        break;
      }
    }
    // k stays one above the index it reads, so the unsigned counter does not wrap when the run
    // starts at 0.
    for (std::size_t k = j; k > i; --k) out.append(text.substr(chars[k - 1].start, chars[k - 1].end - chars[k - 1].start));
    i = j;
  }
  return out;
}

std::string replace_word_break_placeholders(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t from = 0;
  for (std::size_t at = text.find(kWordBreakPlaceholder); at != std::string_view::npos;
       at = text.find(kWordBreakPlaceholder, from)) {
    out.append(text.substr(from, at - from));
    out.push_back(' ');
    from = at + kWordBreakPlaceholder.size();
  }
  // Copies what follows the last placeholder, or the whole text if none was found.
  out.append(text.substr(from));
  return out;
}

}  // namespace pdf_kolim
