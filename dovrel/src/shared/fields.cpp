#include "shared/fields.h"

#include <algorithm>
#include <forward_list>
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
  char letter = 0;        // a switch: its character lowered when that is one byte, else 0
  std::string_view text;  // a text token: in the instruction or in the tokens' own storage
};

// Tokens borrow from the instruction; only quoted texts with escapes are
// built, in `owned`, whose elements never move.
struct Tokens {
  std::vector<Token> list;
  std::forward_list<std::string> owned;
};

// Whether the character at `pos` is white space; `next` is the position after it.
bool white_space_at(std::string_view s, std::size_t pos, std::size_t& next) {
  const auto b = static_cast<unsigned char>(s[pos]);
  if (b < 0x80) {
    next = pos + 1;
    return b == ' ' || (b >= 0x09 && b <= 0x0D);
  }
  next = pos;
  return is_white_space(platform::utf8::next_code_point(s, next));
}

void tokenize(std::string_view s, Tokens& tokens) {
  tokens.list.reserve(8);  // a keyword, a target and a few switches
  std::size_t pos = 0;
  while (pos < s.size()) {
    std::size_t next;
    if (white_space_at(s, pos, next)) {
      pos = next;
      continue;
    }
    if (s[pos] == '"') {
      ++pos;
      std::size_t stop = pos;
      while (stop < s.size() && s[stop] != '"' && s[stop] != '\\') ++stop;
      if (stop == s.size() || s[stop] == '"') {
        // No escapes: the text as it stands.
        tokens.list.push_back(Token{false, 0, s.substr(pos, stop - pos)});
        pos = stop < s.size() ? stop + 1 : stop;
        continue;
      }
      std::string& text = tokens.owned.emplace_front(s.substr(pos, stop - pos));
      pos = stop;
      while (pos < s.size() && s[pos] != '"') {
        if (s[pos] == '\\') {
          if (pos + 1 == s.size()) {
            ++pos;  // a lone backslash at the very end is dropped
            break;
          }
          const char escaped = s[pos + 1];
          if (escaped != '"' && escaped != '\\') text += '\\';
          text += escaped;
          pos += 2;
          continue;
        }
        text += s[pos++];
      }
      if (pos < s.size()) ++pos;  // the closing quote
      tokens.list.push_back(Token{false, 0, text});
      continue;
    }
    if (s[pos] == '\\') {
      if (pos + 1 == s.size()) break;
      std::size_t after = pos + 1;
      platform::utf8::next_code_point(s, after);
      // Only switches of one ASCII character are told apart.
      const char letter = after == pos + 2 ? platform::ascii::to_lower(s[pos + 1]) : 0;
      tokens.list.push_back(Token{true, letter, {}});
      pos = after;
      continue;
    }
    const std::size_t start = pos;
    while (pos < s.size()) {
      const auto b = static_cast<unsigned char>(s[pos]);
      if (b < 0x80) {
        if (b == ' ' || (b >= 0x09 && b <= 0x0D)) break;
        ++pos;
      } else if (white_space_at(s, pos, next)) {
        break;
      } else {
        pos = next;
      }
    }
    tokens.list.push_back(Token{false, 0, s.substr(start, pos - start)});
  }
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
  Tokens all;
  tokenize(instruction, all);
  const std::vector<Token>& tokens = all.list;
  if (tokens.empty() || tokens[0].is_switch || !platform::ascii::iequal(tokens[0].text, "hyperlink")) return result;

  std::string target, anchor;
  for (std::size_t i = 1; i < tokens.size(); ++i) {
    const Token& t = tokens[i];
    if (t.is_switch) {
      if (t.letter != 'l' && t.letter != 'o' && t.letter != 't') continue;
      if (i + 1 >= tokens.size() || tokens[i + 1].is_switch) continue;
      const std::string_view argument = trim_white_space(tokens[++i].text);
      if (t.letter == 'l' && !argument.empty()) anchor = std::string(argument);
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
