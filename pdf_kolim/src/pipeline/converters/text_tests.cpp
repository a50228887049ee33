#include "pipeline/converters/text_tests.h"

#include <algorithm>

#include "pdf_kolim/bidi.h"
#include "pipeline/converters/converter_text.h"
#include "platform/unicode_props.h"
#include "platform/utf8.h"

namespace pdf_kolim {
namespace {

using platform::unicode::trim_white_space;

using platform::unicode::is_ascii_white_space;

// An ASCII byte is its own character, its white space read in place.
std::size_t count_words(std::string_view t) {
  std::size_t words = 0;
  bool in_word = false;
  for (std::size_t pos = 0; pos < t.size();) {
    const auto b = static_cast<unsigned char>(t[pos]);
    const bool space = b < 0x80 ? (++pos, is_ascii_white_space(b))
                                : platform::unicode::is_white_space(platform::utf8::next_code_point(t, pos));
    if (!space && !in_word) ++words;
    in_word = !space;
  }
  return words;
}

// The text after the last white space of a trimmed text.
std::string_view last_word(std::string_view t) {
  std::size_t end = t.size();
  while (end > 0) {
    if (const auto b = static_cast<unsigned char>(t[end - 1]); b < 0x80) {
      if (is_ascii_white_space(b)) return t.substr(end);
      --end;
      continue;
    }
    const std::size_t start = platform::utf8::previous_boundary(t, end);
    std::size_t p = start;
    if (platform::unicode::is_white_space(platform::utf8::next_code_point(t, p))) return t.substr(end);
    end = start;
  }
  return t;
}

constexpr std::size_t kLongestStopWord = 7;
static_assert(std::ranges::max(STOP_WORDS, {}, &std::string_view::size).size() == kLongestStopWord);

// An ASCII word is lower-cased in place, without the full case mapping and
// its allocation; only other words (whose case mapping may change their
// length) take the library call.
bool is_stop_word(std::string_view word) {
  char low[kLongestStopWord];
  bool ascii = true;
  for (std::size_t k = 0; k < word.size() && ascii; ++k) {
    const auto b = static_cast<unsigned char>(word[k]);
    ascii = b < 0x80;
    if (k < kLongestStopWord) low[k] = static_cast<char>(b >= 'A' && b <= 'Z' ? b + ('a' - 'A') : b);
  }
  if (!ascii) {
    const std::string last = lowercase_text(word);
    return std::find(STOP_WORDS.begin(), STOP_WORDS.end(), last) != STOP_WORDS.end();
  }
  if (word.size() > kLongestStopWord) return false;
  const std::string_view w(low, word.size());
  return std::find(STOP_WORDS.begin(), STOP_WORDS.end(), w) != STOP_WORDS.end();
}

}  // namespace

bool is_sentence_fragment(std::string_view text) {
  const std::string_view t = trim_white_space(text);
  if (t.ends_with('.')) {
    for (std::size_t pos = 0; pos < t.size();) {
      const char32_t c = platform::utf8::next_code_point(t, pos);
      if (!platform::unicode::is_alphabetic(c)) continue;
      if (platform::unicode::is_lowercase(c)) return true;
      break;
    }
  }
  if (count_words(t) < 3) return false;
  return is_stop_word(last_word(t));
}

std::size_t count_uppercase(std::span<const char32_t> chars) {
  return static_cast<std::size_t>(std::count_if(chars.begin(), chars.end(), [](char32_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 0xC0 && platform::unicode::is_uppercase(c));
  }));
}

bool looks_like_url(std::string_view text) {
  const std::string_view t = platform::unicode::trim_white_space_start(text);
  static constexpr std::string_view kSchemes[] = {"http://", "https://", "mailto:", "tel:", "ftp://", "ftps://"};
  for (const std::string_view scheme : kSchemes) {
    if (t.size() < scheme.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < scheme.size() && same; ++i) {
      char c = t[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      same = c == scheme[i];
    }
    if (same) return true;
  }
  return false;
}

bool is_rtl_or_neutral_text(std::string_view text) {
  if (contains_rtl_chars(text)) return true;
  const std::string_view t = trim_white_space(text);
  std::size_t chars = 0;
  bool letter_or_digit = false;
  for (std::size_t pos = 0; pos < t.size();) {
    const char32_t c = platform::utf8::next_code_point(t, pos);
    if (++chars > 2) return false;
    letter_or_digit = letter_or_digit || platform::unicode::is_alphabetic(c) || platform::unicode::is_numeric(c);
  }
  return !letter_or_digit;
}

}  // namespace pdf_kolim
