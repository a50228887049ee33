#include "shared/fields.h"

#include <algorithm>
#include <optional>
#include <string>

#include "model/text_measures.h"
#include "platform/ascii.h"
#include "platform/unicode_props.h"
#include "shared/uri.h"
#include "shared/white_space.h"

namespace dovrel {
namespace {

struct Token {
  bool is_switch = false;
  std::string text;  // the text, or the switch letter
};

bool white_space_at(std::string_view s, std::size_t pos, std::size_t& next) {
  next = pos;
  return is_white_space(platform::utf8::next_code_point(s, next));
}

std::vector<Token> tokenize(std::string_view s) {
  std::vector<Token> tokens;
  std::size_t pos = 0;
  while (pos < s.size()) {
    std::size_t next;
    if (white_space_at(s, pos, next)) {
      pos = next;
      continue;
    }
    if (s[pos] == '"') {
      Token t;
      ++pos;
      while (pos < s.size() && s[pos] != '"') {
        if (s[pos] == '\\') {
          if (pos + 1 == s.size()) {
            ++pos;  // a lone backslash at the very end is dropped
            break;
          }
          const char escaped = s[pos + 1];
          if (escaped != '"' && escaped != '\\') t.text += '\\';
          t.text += escaped;
          pos += 2;
          continue;
        }
        t.text += s[pos++];
      }
      if (pos < s.size()) ++pos;  // the closing quote
      tokens.push_back(std::move(t));
      continue;
    }
    if (s[pos] == '\\') {
      if (pos + 1 == s.size()) break;
      std::size_t after = pos + 1;
      platform::utf8::next_code_point(s, after);
      tokens.push_back(Token{true, platform::ascii::lowered(s.substr(pos + 1, after - pos - 1))});
      pos = after;
      continue;
    }
    const std::size_t start = pos;
    while (pos < s.size() && !white_space_at(s, pos, next)) pos = next;
    tokens.push_back(Token{false, std::string(s.substr(start, pos - start))});
  }
  return tokens;
}

// Whether `s` holds "hyperlink" in any case: the first token can only be
// that word when its letters stand together (quoting escapes no letter).
bool mentions_hyperlink(std::string_view s) {
  constexpr std::string_view kWord = "hyperlink";
  for (std::size_t i = 0; i + kWord.size() <= s.size(); ++i)
    if (platform::ascii::iequal(s.substr(i, kWord.size()), kWord)) return true;
  return false;
}

}  // namespace

std::vector<Inline> parse_hyperlink_field(std::string_view instruction, std::vector<Inline> result) {
  using platform::unicode::trim_white_space;
  if (!mentions_hyperlink(instruction)) return result;
  const std::vector<Token> tokens = tokenize(instruction);
  if (tokens.empty() || tokens[0].is_switch || !platform::ascii::iequal(tokens[0].text, "hyperlink")) return result;

  std::string target, anchor;
  for (std::size_t i = 1; i < tokens.size(); ++i) {
    const Token& t = tokens[i];
    if (t.is_switch) {
      if (t.text != "l" && t.text != "o" && t.text != "t") continue;
      if (i + 1 >= tokens.size() || tokens[i + 1].is_switch) continue;
      const std::string_view argument = trim_white_space(tokens[++i].text);
      if (t.text == "l" && !argument.empty()) anchor = std::string(argument);
      continue;
    }
    const std::string_view text = trim_white_space(t.text);
    if (target.empty() && !text.empty()) target = std::string(text);
  }

  std::optional<LinkTarget> link_target;
  if (!target.empty() && !anchor.empty()) link_target = parse_link_target(target + "#" + anchor);
  else if (!target.empty()) link_target = parse_link_target(target);
  else if (!anchor.empty()) link_target = LinkTarget{LinkTarget::Kind::Fragment, anchor};
  if (!link_target || std::all_of(result.begin(), result.end(), inline_is_blank)) return result;
  std::vector<Inline> linked;
  linked.emplace_back(Link{std::move(*link_target), std::move(result)});
  return linked;
}

}  // namespace dovrel
