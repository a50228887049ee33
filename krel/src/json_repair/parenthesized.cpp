// Parenthesised groups: `(1, 2)` reads as an array, `(1)` as its one value.
// At the top level, where prose is common, line rules tell a group from a
// parenthesis inside a sentence.
#include "json_repair/parser.h"

namespace krel {

namespace {

// Counters, quotation and backslash run of the scans after a `(`.
struct GroupScan {
  // Count what is open since the group's own parenthesis, which is not included.
  long parens = 0, brackets = 0, braces = 0;
  char32_t quote = 0;
  std::size_t backslashes = 0;
  bool at_depth_zero() const { return parens == 0 && brackets == 0 && braces == 0; }
};

// Compares a prefix without regard to case, so `word` must be given in lower case. Longer words
// match as well: "nonesuch" begins with "none".
bool begins_with_word(JsonRepairParser& p, std::size_t i, std::u32string_view word) {
  for (std::size_t k = 0; k < word.size(); ++k)
    if (simple_lower(p.at(static_cast<std::int64_t>(i + k))) != word[k]) return false;
  return true;
}

}  // namespace

// Looks ahead from the `(` without moving the position, and charges the parser for characters it
// scans. `(1, 2)` alone on a line passes; `(1) item` fails because text follows the `)`.
bool group_line_rules_hold(JsonRepairParser& p) {
  // Only white space before it on its line.
  for (std::size_t i = p.position; i > 0; --i) {
    const char32_t c = p.chars[i - 1];
    if (c == '\n' || c == '\r') break;
    if (!is_parser_whitespace(c)) {
      p.charge(p.position - i);
      return false;
    }
  }
  // A value-like first character after it.
  std::size_t i = p.position + 1;
  while (i < p.size() && is_parser_whitespace(p.chars[i])) ++i;
  p.charge(i - p.position);
  if (i >= p.size()) return false;
  const char32_t f = p.chars[i];
  const bool value_like = is_quote_char(f) || f == '(' || f == ')' || f == '[' || f == '{' || (f >= '0' && f <= '9') ||
                          f == '-' || f == '.' || begins_with_word(p, i, U"true") || begins_with_word(p, i, U"null") ||
                          begins_with_word(p, i, U"none") || begins_with_word(p, i, U"false");
  if (!value_like) return false;
  // The matching `)` ends its line (or there is none).
  GroupScan s;
  const std::size_t n = p.size();
  std::size_t j = p.position + 1;
  for (; j < n; ++j) {
    const char32_t c = p.chars[j];
    // Uses the backslashes before `c`, so it must come before the count is updated.
    const bool escaped = s.backslashes % 2 == 1;
    s.backslashes = c == '\\' ? s.backslashes + 1 : 0;
    if (s.quote) {
      if (c == s.quote && !escaped) s.quote = 0;
      continue;
    }
    if (is_quote_char(c) && !escaped) {
      s.quote = c;
    } else if (c == '(') {
      ++s.parens;
    } else if (c == '[') {
      ++s.brackets;
    } else if (c == '{') {
      ++s.braces;
    } else if (c == ']') {
      // A closing bracket with no partner is ignored, so it cannot push the count below zero and
      // hide the matching parenthesis.
      if (s.brackets > 0) --s.brackets;
    } else if (c == '}') {
      if (s.braces > 0) --s.braces;
    } else if (c == ')') {
      if (s.at_depth_zero()) break;
      --s.parens;
    }
  }
  p.charge(j - p.position);
  // A group cut off by the end of the input is accepted.
  if (j >= n) return true;
  std::size_t k = j + 1;
  while (k < n && is_parser_whitespace(p.chars[k]) && p.chars[k] != '\n' && p.chars[k] != '\r') ++k;
  p.charge(k - j);
  return k >= n || p.chars[k] == '\n' || p.chars[k] == '\r';
}

// An empty optional means the text is not a group and the position has not moved, whereas a parse
// failure comes back as a result holding an error. The line rules apply only with no context open;
// `mark` records a found value on success only.
std::optional<ParseResult> parse_group(JsonRepairParser& p, const JsonValue* node, std::string_view path, bool mark) {
  if (p.contexts.empty() && !group_line_rules_hold(p)) return std::nullopt;
  if (auto entered = p.enter_nesting(); !entered) return ParseResult(std::unexpected(std::move(entered.error())));
  ParseResult v = parse_parenthesized(p, node, path);
  --p.depth;
  if (v && mark) p.value_found = true;
  return v;
}

ParseResult parse_parenthesized(JsonRepairParser& p, const JsonValue* node, std::string_view path) {
  // Pre-scan: a comma at depth zero, or no content at all, makes a tuple.
  bool tuple = false;
  // The scan comes first because the parsed array cannot tell `(1,)` from `(1)`: both hold one
  // element, but the comma keeps the first an array. In `((1, 2))` the comma lies at depth one, so
  // the outer group yields its single value, [1, 2].
  const std::size_t n = p.size();
  if (p.position + 1 >= n) {
    tuple = true;
  } else {
    GroupScan s;
    bool content = false;
    std::size_t j = p.position + 1;
    for (; j < n; ++j) {
      const char32_t c = p.chars[j];
      const bool escaped = s.backslashes % 2 == 1;
      s.backslashes = c == '\\' ? s.backslashes + 1 : 0;
      if (s.quote) {
        if (c == s.quote && !escaped) s.quote = 0;
        continue;
      }
      if (is_quote_char(c) && !escaped) {
        s.quote = c;
        if (s.at_depth_zero()) content = true;
        continue;
      }
      if (s.at_depth_zero()) {
        if (c == ',') {
          tuple = true;
          break;
        }
        if (c == ')') break;
        // An opening bracket is tested before it is counted, so `([])` has content and yields the
        // inner empty array.
        if (!is_parser_whitespace(c) && c != '\\') content = true;
      }
      if (c == '(') ++s.parens;
      else if (c == '[') ++s.brackets;
      else if (c == '{') ++s.braces;
      else if (c == ']' && s.brackets > 0) --s.brackets;
      else if (c == '}' && s.braces > 0) --s.braces;
      else if (c == ')' && s.parens > 0) --s.parens;
    }
    p.charge(j - p.position);
    // Skipped when the scan stopped at a comma, which leaves `tuple` true. Here no comma was
    // found, so only an empty group such as `()` counts as a tuple.
    if (j >= n || p.chars[j] == ')') tuple = !content;
  }
  ++p.position;
  ParseResult v = parse_array(p, node, path, U')');
  if (!v) return v;
  // Several elements stay an array even if the scan saw no comma at depth zero.
  if (v->as_array().size() == 1 && !tuple) {
    JsonValue only = std::move(v->as_array()[0]);
    return only;
  }
  return v;
}

}  // namespace krel
