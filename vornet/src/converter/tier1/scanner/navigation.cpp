/*
 * Tells from a start tag's role, aria-label, class and id values, tried in that order, whether the
 * element counts as navigation; the first match ends the search. The tests differ in strictness: a
 * role must equal a listed word, a label need only contain one, and class and id are compared
 * token by token. Nothing is kept between calls.
 */
#include "converter/tier1/scanner/navigation.h"

#include <algorithm>
#include <string>

#include "converter/navigation.h"
#include "converter/tier1/scanner/lists.h"
#include "text/ascii.h"

namespace vornet::tier1 {

namespace {

// Longer tokens are passed over without a lookup, which keeps the copy inside its fixed buffer.
constexpr std::size_t kMaxToken = 64;

std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii::to_lower(c);
  return out;
}

bool has_listed_token(std::string_view value) {
  const auto words = navigation_class_words();
  std::size_t pos = 0;
  while (pos < value.size()) {
    while (pos < value.size() && ascii::is_html_space(static_cast<unsigned char>(value[pos]))) ++pos;
    std::size_t end = pos;
    while (end < value.size() && !ascii::is_html_space(static_cast<unsigned char>(value[end]))) ++end;
    const std::size_t len = end - pos;
    if (len > 0 && len <= kMaxToken) {
      char token[kMaxToken];
      for (std::size_t i = 0; i < len; ++i) {
        const char c = value[pos + i];
        // Separators fold to a dash and letters to lower case, so "Site_Nav" is looked up as
        // "site-nav".
        token[i] = (c == '_' || c == ':' || c == '.' || c == '/') ? '-' : ascii::to_lower(c);
      }
      const std::string_view t(token, len);
      if (std::find(words.begin(), words.end(), t) != words.end()) return true;
    }
    pos = end;
  }
  return false;
}

}  // namespace

bool is_navigation_landmark(std::span<const TagAttribute> attributes) {
  // The value is neither trimmed nor split, so a role of two words matches only a list entry with
  // that exact text.
  if (const TagAttribute* role = first_attribute(attributes, "role"); role && role->value) {
    const std::string v = lowered(*role->value);
    for (const std::string_view w : navigation_role_words())
      if (v == w) return true;
  }
  if (const TagAttribute* label = first_attribute(attributes, "aria-label"); label && label->value) {
    const std::string v = lowered(*label->value);
    for (const std::string_view w : navigation_label_words())
      if (v.find(w) != std::string::npos) return true;
  }
  for (const std::string_view name : {std::string_view("class"), std::string_view("id")})
    if (const TagAttribute* a = first_attribute(attributes, name); a && a->value && has_listed_token(*a->value))
      return true;
  return false;
}

}  // namespace vornet::tier1
