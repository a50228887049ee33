/*
 * Gives a text an HTML heading level from 1 to 4, or none. The wording is tested first, so list
 * labels, amounts, captions and bare numbers are refused however large they are set. What remains
 * is ranked by its font size relative to the body size, with weight deciding only the lowest
 * level.
 */
#include "pipeline/converters/html/heading_rule.h"

#include <vector>

#include "layout/row_text_tests.h"
#include "pipeline/converters/text_tests.h"
#include "platform/unicode_props.h"
#include "platform/utf8.h"

namespace pdf_kolim {
namespace {

std::vector<std::string_view> split_words(std::string_view t) {
  std::vector<std::string_view> words;
  // npos means no word is open. A word closes at the next white space, or after the loop when the
  // text ends with it.
  std::size_t start = std::string_view::npos;
  for (std::size_t pos = 0; pos < t.size();) {
    const std::size_t at = pos;
    const bool space = platform::unicode::is_white_space(platform::utf8::next_code_point(t, pos));
    if (space && start != std::string_view::npos) {
      words.push_back(t.substr(start, at - start));
      start = std::string_view::npos;
    } else if (!space && start == std::string_view::npos) {
      start = at;
    }
  }
  if (start != std::string_view::npos) words.push_back(t.substr(start));
  return words;
}

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// The predicate names the characters to remove, despite its type's name. It sees single bytes, so
// an ASCII-only predicate leaves multi-byte characters whole.
template <typename Keep>
std::string filtered(std::string_view t, Keep drop) {
  std::string out;
  for (const char c : t)
    if (!drop(c)) out.push_back(c);
  return out;
}

// A text of one letter or digit followed by ")", ".", ":" or "]": a list
// label such as 'a)' or '2.'.
bool is_label(std::string_view t) {
  std::size_t end = t.size();
  while (end > 0 && (t[end - 1] == ')' || t[end - 1] == '.' || t[end - 1] == ':' || t[end - 1] == ']')) --end;
  if (end == t.size()) return false;
  const std::string_view rest = t.substr(0, end);
  if (rest.empty()) return false;
  std::size_t pos = 0;
  const char32_t c = platform::utf8::next_code_point(rest, pos);
  // Exactly one character may remain once the closing marks are gone: "a.)" is a label, "12." is
  // not.
  return pos == rest.size() && platform::unicode::is_alphanumeric(c);
}

bool is_amount(std::string_view t) {
  if (t.find('$') == std::string_view::npos && t.find("\u20AC") == std::string_view::npos &&
      t.find("\u00A3") == std::string_view::npos)
    return false;
  std::string rest;
  for (std::size_t pos = 0; pos < t.size();) {
    const std::size_t at = pos;
    const char32_t c = platform::utf8::next_code_point(t, pos);
    if ((c >= '0' && c <= '9') || c == ' ' || c == '$' || c == ',' || c == '.' || c == 0xA3 || c == 0x20AC) continue;
    rest.append(t.substr(at, pos - at));
  }
  // Up to two leftover bytes still make an amount, which leaves room for a short unit: "$1.5M"
  // leaves "M" and is one, "$5 fee" leaves "fee" and is not.
  return rest.size() < 3;
}

bool is_caption(const std::vector<std::string_view>& words) {
  // Matches a short word plus a number, such as "Table 3.1". A colon after the number or a third
  // word, as in "Table 3 Results", makes it no caption.
  if (words.size() != 2) return false;
  const std::string_view first = words[0], second = words[1];
  if (platform::utf8::code_point_count(first) > 10) return false;
  for (std::size_t pos = 0; pos < first.size();) {
    const char32_t c = platform::utf8::next_code_point(first, pos);
    if (!((c < 0x80 && ((c | 0x20) >= 'a' && (c | 0x20) <= 'z')) || platform::unicode::is_alphabetic(c)))
      return false;
  }
  for (const char c : second)
    if (!is_ascii_digit(c) && c != '-' && c != '.') return false;
  return true;
}

bool is_numbered_sentence(std::string_view t, const std::vector<std::string_view>& words) {
  if (t.empty() || !is_ascii_digit(t[0])) return false;
  if (words.size() < 3 || words.size() > 8 || platform::utf8::code_point_count(t) > 79) return false;
  // The first word must be a bare number, so "12 people were asked" is caught while "1. Scope of
  // work" stays a possible heading because of its period.
  for (const char c : words[0])
    if (!is_ascii_digit(c) && c != '-') return false;
  return count_words_with_letters(t) >= 2;
}

}  // namespace

std::optional<std::uint8_t> html_heading_level(std::string_view text, float font_size, FontWeight weight,
                                               float body_size) {
  const std::string_view t = platform::unicode::trim_white_space(text);
  // These limits are in bytes, so text outside ASCII reaches the upper one with fewer than 120
  // characters.
  if (t.size() < 2 || t.size() > 120) return std::nullopt;
  const std::vector<std::string_view> words = split_words(t);
  if (words.size() > 12) return std::nullopt;
  if (is_label(t)) return std::nullopt;
  if (is_sentence_fragment(t)) return std::nullopt;
  if (is_amount(t)) return std::nullopt;
  // Nothing left after the removal means a bare number, range or date-like text such as "12-14".
  if (filtered(t, [](char c) { return is_ascii_digit(c) || c == ' ' || c == ',' || c == '-' || c == '.'; }).empty())
    return std::nullopt;
  if (is_caption(words)) return std::nullopt;
  if (is_numbered_sentence(t, words)) return std::nullopt;

  const float r = font_size / body_size;
  // Thresholds run from largest to smallest, so the first match wins. With a body size of 10, size
  // 19 gives level 1, 15 gives 2 and 13 gives 3; 11 gives 4 only when bold.
  if (r >= 1.8F) return 1;
  if (r >= 1.4F) return 2;
  if (r >= 1.2F) return 3;
  if (is_bold_weight(weight) && r >= 1.05F) return 4;
  return std::nullopt;
}

}  // namespace pdf_kolim
