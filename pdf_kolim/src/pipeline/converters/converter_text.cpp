/*
 * Cuts, filters and case-maps UTF-8 text by code point, and picks spans by their height. The
 * functions share no state. Those returning string views point into the caller's text, which must
 * outlive the result; the others build new strings or lists.
 */
#include "pipeline/converters/converter_text.h"

#include <algorithm>

#include "pdf_kolim/bidi.h"
#include "pipeline/converters/markdown_writing.h"
#include "platform/unicode_props.h"
#include "platform/utf8.h"

namespace pdf_kolim {
namespace {

bool is_number_run_char(char32_t c) {
  return (c >= '0' && c <= '9') || c == ',' || c == '-' || c == 0x2013 || c == 0x2014 || c == 0x2212;
}

bool is_cased_letter(char32_t c) { return platform::unicode::is_uppercase(c) || platform::unicode::is_lowercase(c); }

}  // namespace

std::string trailing_newlines(std::string_view text) {
  // For "a\n\n" last is 0, so 3 - 0 - 1 gives two newlines. With no other character in the text
  // the whole size counts, which is 0 for an empty text.
  const std::size_t last = text.find_last_not_of('\n');
  return std::string(last == std::string_view::npos ? text.size() : text.size() - last - 1, '\n');
}

std::string_view leading_number_run(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    // Decoding moves only the trial position, and pos follows once the character is accepted. The
    // cut therefore falls before the first foreign character, never inside it: "12,5 kg" gives
    // "12,5".
    std::size_t next = pos;
    if (!is_number_run_char(platform::utf8::next_code_point(text, next))) break;
    pos = next;
  }
  return text.substr(0, pos);
}

std::string_view leading_ascii_digits(std::string_view text) {
  std::size_t n = 0;
  while (n < text.size() && text[n] >= '0' && text[n] <= '9') ++n;
  return text.substr(0, n);
}

std::string remove_whitespace(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    if (!platform::unicode::is_white_space(platform::utf8::next_code_point(text, pos)))
      out.append(text.substr(start, pos - start));
  }
  return out;
}

std::string lowercase_text(std::string_view text) { return platform::unicode::to_lowercase(text); }

std::string lowercase_letters(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    const char32_t c = platform::utf8::next_code_point(text, pos);
    // Digits, spaces and punctuation disappear, so "Fig. 2A" becomes "figa" and differently spaced
    // or numbered texts can compare equal.
    if (!platform::unicode::is_alphabetic(c)) continue;
    if (c < 0x80) out.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    else out.append(platform::unicode::to_lowercase(text.substr(start, pos - start)));  // each letter on its own
  }
  return out;
}

std::vector<char32_t> word_initial_letters(std::string_view text) {
  std::vector<char32_t> out;
  bool at_word_start = true;
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t c = platform::utf8::next_code_point(text, pos);
    if (platform::unicode::is_white_space(c)) {
      at_word_start = true;
      continue;
    }
    // The first character uses up the word start even when it is not a cased letter: "(see Annex
    // B" yields A and B, nothing for "(see". The case is kept because the heading test counts
    // upper-case initials.
    if (at_word_start && is_cased_letter(c)) out.push_back(c);
    at_word_start = false;
  }
  return out;
}

std::vector<std::string_view> split_trimmed_lines(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t pos = 0;
  // The search result is clamped to the text size, so the last line is taken even without a
  // newline; pos then becomes size + 1 and ends the loop.
  while (pos <= text.size()) {
    const std::size_t nl = std::min(text.find('\n', pos), text.size());
    const std::string_view piece = platform::unicode::trim_white_space(text.substr(pos, nl - pos));
    if (!piece.empty()) out.push_back(piece);
    pos = nl + 1;
  }
  return out;
}

std::vector<std::string_view> trimmed_nonempty(std::span<const std::string> texts) {
  std::vector<std::string_view> out;
  for (const std::string& text : texts) {
    const std::string_view t = platform::unicode::trim_white_space(text);
    if (!t.empty()) out.push_back(t);
  }
  return out;
}

std::vector<std::string> lines_with_rtl_treatment(std::string_view text) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  // The strict comparison avoids an extra line after a final newline, while empty lines in between
  // stay: "a\n\nb" gives "a", "" and "b", unlike split_trimmed_lines.
  while (pos < text.size()) {
    const std::size_t nl = text.find('\n', pos);
    std::string_view line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    pos = nl == std::string_view::npos ? text.size() : nl + 1;
    // A "\r" goes only when a "\n" followed it; an unterminated last line keeps its own.
    if (nl != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    out.push_back(contains_rtl_chars(line) ? strip_rtl_emphasis(line) : std::string(line));
  }
  return out;
}

std::vector<std::size_t> indices_at_or_below(std::span<const OrderedSpan> spans, std::size_t start, std::size_t end,
                                             float t) {
  std::vector<std::size_t> out;
  // An end beyond the spans is clamped, and a start at or past it gives an empty result.
  end = std::min(end, spans.size());
  for (std::size_t i = start; i < end; ++i)
    if (spans[i].span.bbox.y <= t) out.push_back(i);
  return out;
}

}  // namespace pdf_kolim
