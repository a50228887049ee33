/*
 * Looks for a span's text in rows with white space ignored, and counts lettered words one code
 * point at a time.
 */
#include "layout/row_text_tests.h"

#include "pipeline/converters/converter_text.h"
#include "platform/unicode_props.h"
#include "platform/utf8.h"

namespace pdf_kolim {

bool text_missing_from_rows(const TextSpan& span, std::span<const std::string> rows) {
  // Blank text is not missing even when `rows` is empty.
  if (platform::unicode::trim_white_space(span.text).empty()) return false;
  const std::string needle = remove_whitespace(span.text);
  for (const std::string& row : rows)
    if (row.find(needle) != std::string::npos) return false;
  return true;
}

std::size_t count_words_with_letters(std::string_view text) {
  std::size_t words = 0, counted = 0;
  bool in_word = false, has_letter = false;
  // `words` already includes the word being closed, so the first is skipped: "1 two 3c" gives 2.
  const auto finish = [&] {
    if (in_word && words > 1 && has_letter) ++counted;
  };
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t c = platform::utf8::next_code_point(text, pos);
    if (platform::unicode::is_white_space(c)) {
      finish();
      in_word = false;
      continue;
    }
    if (!in_word) {
      in_word = true;
      has_letter = false;
      ++words;
    }
    has_letter = has_letter || platform::unicode::is_alphabetic(c);
  }
  // Text that ends inside a word has not closed it yet.
  finish();
  return counted;
}

}  // namespace pdf_kolim
