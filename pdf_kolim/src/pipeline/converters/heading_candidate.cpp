/*
 * Judges whether a text has the shape of a heading, by its wording alone and not by font or
 * position. One walk over the trimmed text gathers the counts, then rejections follow, and the
 * tests on upper and lower case apply only to longer texts. Lengths are counted in code points,
 * not bytes.
 */
#include "pipeline/converters/heading_candidate.h"

#include "pipeline/converters/converter_text.h"
#include "pipeline/converters/text_tests.h"
#include "platform/unicode_props.h"
#include "platform/utf8.h"

namespace pdf_kolim {
namespace {

constexpr std::size_t kMaxHeadingChars = 200;
constexpr std::size_t kMaxHeadingWords = 20;

bool is_heading_breaker(char32_t c) {
  return c == '*' || c == '-' || c == '.' || c == '=' || c == '_' || c == 0x2014 || c == 0x00B7;
}

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_ordinal_suffix(std::string_view t) {
  if (t.size() != 2) return false;
  const char a = static_cast<char>(t[0] | 0x20), b = static_cast<char>(t[1] | 0x20);
  return (a == 's' && b == 't') || (a == 'n' && b == 'd') || (a == 'r' && b == 'd') || (a == 't' && b == 'h');
}

bool starts_like_number(char32_t c) {
  return (c >= '0' && c <= '9') || c == '$' || c == '%' || c == '+' || c == '-' || c == 0x00A3 || c == 0x00A5 ||
         c == 0x20AC;
}

bool has_sentence_break(std::string_view t) {
  // A break needs a letter after the period and space: "Done. Next" has one, "No. 5" has none.
  // Only ASCII letters count here.
  for (std::size_t i = t.find(". "); i != std::string_view::npos; i = t.find(". ", i + 1))
    if (i + 2 < t.size() && is_ascii_letter(t[i + 2])) return true;
  return false;
}

}  // namespace

bool is_heading_candidate(std::string_view text) {
  const std::string_view t = platform::unicode::trim_white_space(text);
  // One walk counts characters, words and letters, finds the first letter
  // and the longest run of one heading-breaker character.
  std::size_t n = 0, words = 0, letters = 0, run = 0;
  char32_t first = 0, previous = 0, first_letter = 0;
  bool in_word = false, breaker_run = false;
  for (std::size_t pos = 0; pos < t.size();) {
    // An ASCII byte is its own character, its properties read in place.
    const auto b = static_cast<unsigned char>(t[pos]);
    char32_t c;
    bool space, alphabetic;
    if (b < 0x80) {
      c = b;
      ++pos;
      space = platform::unicode::is_ascii_white_space(b);
      alphabetic = (b | 0x20) >= 'a' && (b | 0x20) <= 'z';
    } else {
      c = platform::utf8::next_code_point(t, pos);
      space = platform::unicode::is_white_space(c);
      alphabetic = platform::unicode::is_alphabetic(c);
    }
    // Leaving at character 201 keeps the walk short on long paragraphs.
    if (++n > kMaxHeadingChars) return false;
    if (n == 1) first = c;
    if (!space && !in_word) ++words;
    in_word = !space;
    if (alphabetic) {
      ++letters;
      if (first_letter == 0) first_letter = c;
    }
    // Four equal characters in a row make a leader, so "Intro ...." is rejected and "Intro ..." is
    // not. Spaces between the dots restart the run.
    run = (n > 1 && c == previous) ? run + 1 : 1;
    if (run >= 4 && is_heading_breaker(c)) breaker_run = true;
    previous = c;
  }
  if (n < 2 || is_ordinal_suffix(t) || words > kMaxHeadingWords || has_sentence_break(t)) return false;
  // From 9 characters on, at least 30 % must be letters: 10 characters need 3. Shorter texts need
  // two letters, whatever their length.
  if (n >= 9 ? 10 * letters < 3 * n : letters < 2) return false;
  if (starts_like_number(first) || breaker_run) return false;
  if (is_sentence_fragment(t) || t.ends_with('-')) return false;
  if (words < 5) return true;
  // This looks at the first letter, not the first character, so an opening quote or bracket does
  // not hide a lower-case start. Letters without case pass.
  if (first_letter != 0 && platform::unicode::is_lowercase(first_letter)) return false;
  if (words < 9) return true;
  const std::vector<char32_t> initials = word_initial_letters(t);
  // Integer form of the 40 % share: with 5 initials, 2 upper-case ones pass (10 >= 10) and 1
  // fails. No cased initials at all means acceptance, so scripts without case are not shut out.
  return initials.empty() || count_uppercase(initials) * 5 >= 2 * initials.size();
}

}  // namespace pdf_kolim
