/*
 * Walks the inside of a start tag from left to right and collects names with their optional values
 * as slices of the input. The scan may run past the end of the tag, and the cut is made only when
 * a slice is taken. The slices stay usable only while the input text lives.
 */
#include "converter/tier1/parse.h"

#include <algorithm>

namespace vornet::tier1 {

namespace {

bool is_blank(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }
// Form feed does not end a name.
bool is_name_end(char c) {
  return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '/' || c == '=' || c == '>';
}
bool is_unquoted_end(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '/' || c == '>'; }

}  // namespace

std::vector<TagAttribute> parse_tag_attributes(std::string_view text, std::size_t start, std::size_t end) {
  std::vector<TagAttribute> attributes;
  parse_tag_attributes_into(attributes, text, start, end);
  return attributes;
}

void parse_tag_attributes_into(std::vector<TagAttribute>& attributes, std::string_view text, std::size_t start,
                               std::size_t end) {
  attributes.clear();
  const std::size_t n = text.size();
  const std::size_t limit = std::min(end, n);
  // A slice [from, to) cut at `end` (empty when it begins past it).
  const auto cut = [&](std::size_t from, std::size_t to) {
    // substr throws when its start lies beyond the text, hence the first clamp; a slice that
    // begins after `end` gets length 0.
    from = std::min(from, n);
    return text.substr(from, std::max(from, std::min(to, end)) - from);
  };
  std::size_t pos = start;
  while (pos < n && is_blank(text[pos])) ++pos;
  while (pos < limit) {
    const std::size_t search_begin = pos;
    while (pos < n && is_blank(text[pos])) ++pos;
    if (pos >= n || text[pos] == '>' || (text[pos] == '/' && pos + 1 < n && text[pos + 1] == '>')) break;
    const std::size_t name_start = pos;
    while (pos < n && !is_name_end(text[pos])) ++pos;
    // A stray '/' or '=' where a name should begin gives an empty name and ends the parse.
    if (pos == name_start) break;
    const std::size_t name_end = pos;
    while (pos < n && is_blank(text[pos])) ++pos;
    TagAttribute attribute;
    // Without '=' the next round resumes here and the value stays unset, while a="" yields a value
    // that is empty.
    std::size_t next = pos;
    if (pos < n && text[pos] == '=') {
      ++pos;
      while (pos < n && is_blank(text[pos])) ++pos;
      if (pos >= n) break;
      const char q = text[pos];
      if (q == '"' || q == '\'') {
        const std::size_t value_start = pos + 1;
        std::size_t close = text.find(q, value_start);
        // An unclosed quote runs to the end of the text; the cut then trims the value to the tag.
        if (close == std::string_view::npos) close = n;
        attribute.value = cut(value_start, close);
        next = close < n ? close + 1 : n;
      } else {
        const std::size_t value_start = pos;
        while (pos < n && !is_unquoted_end(text[pos])) ++pos;
        attribute.value = cut(value_start, pos);
        next = pos;
      }
    }
    if (next <= search_begin) break;
    attribute.name = cut(name_start, name_end);
    attributes.push_back(attribute);
    pos = next;
  }
}

}  // namespace vornet::tier1
