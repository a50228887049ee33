#include "shared/fields.h"

#include <algorithm>
#include <cstring>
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

// The instruction's tokens one at a time. They borrow from the instruction;
// only quoted texts with escapes are built, in `owned_`, whose elements
// never move.
class InstructionTokens {
 public:
  explicit InstructionTokens(std::string_view instruction) : s_(instruction) {}
  std::optional<Token> next();

 private:
  std::string_view s_;
  std::size_t pos_ = 0;
  std::forward_list<std::string> owned_;
};

std::optional<Token> InstructionTokens::next() {
  const std::string_view s = s_;
  std::size_t pos = pos_;
  std::optional<Token> token;
  while (pos < s.size() && !token) {
    std::size_t next;
    if (white_space_at(s, pos, next)) {
      pos = next;
      continue;
    }
    if (s[pos] == '"') {
      ++pos;
      // Up to the closing quote or the first escape, whichever comes first.
      const std::string_view rest = s.substr(pos);
      const void* quote = std::memchr(rest.data(), '"', rest.size());
      const std::size_t quoted = quote != nullptr ? static_cast<std::size_t>(static_cast<const char*>(quote) - rest.data())
                                                  : rest.size();
      const void* escape = std::memchr(rest.data(), '\\', quoted);
      const std::size_t stop =
          pos + (escape != nullptr ? static_cast<std::size_t>(static_cast<const char*>(escape) - rest.data()) : quoted);
      if (stop == s.size() || s[stop] == '"') {
        // No escapes: the text as it stands.
        token = Token{false, 0, s.substr(pos, stop - pos)};
        pos = stop < s.size() ? stop + 1 : stop;
        break;
      }
      std::string& text = owned_.emplace_front(s.substr(pos, stop - pos));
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
      token = Token{false, 0, text};
      break;
    }
    if (s[pos] == '\\') {
      if (pos + 1 == s.size()) {
        pos = s.size();
        break;
      }
      std::size_t after = pos + 1;
      platform::utf8::next_code_point(s, after);
      // Only switches of one ASCII character are told apart.
      const char letter = after == pos + 2 ? platform::ascii::to_lower(s[pos + 1]) : 0;
      token = Token{true, letter, {}};
      pos = after;
      break;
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
    token = Token{false, 0, s.substr(start, pos - start)};
  }
  pos_ = pos;
  return token;
}

// Whether `s` holds "hyperlink" in any case: the first token can only be
// that word when its letters stand together (quoting escapes no letter).
bool is_hyperlink_word(std::string_view s, std::size_t at) {
  constexpr std::string_view kWord = "hyperlink";
  if (s.size() - at < kWord.size()) return false;
  // Setting bit 5 lowers a letter and makes nothing else a lower-case letter.
  for (std::size_t k = 0; k < kWord.size(); ++k)
    if ((static_cast<unsigned char>(s[at + k]) | 0x20) != static_cast<unsigned char>(kWord[k])) return false;
  return true;
}

bool mentions_hyperlink(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i)
    if (is_hyperlink_word(s, i)) return true;
  return false;
}

bool is_ascii_space(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b == ' ' || (b >= 0x09 && b <= 0x0D);
}

// The quoted text of the shape nearly every link field has, HYPERLINK
// "target" between ASCII white space with no escape and no switch, found
// without the tokenizer (which reads it the same); none for other shapes.
std::optional<std::string_view> plain_quoted_target(std::string_view s) {
  std::size_t p = 0;
  while (p < s.size() && is_ascii_space(s[p])) ++p;
  if (!is_hyperlink_word(s, p)) return std::nullopt;
  p += 9;
  if (p >= s.size() || !is_ascii_space(s[p])) return std::nullopt;
  while (p < s.size() && is_ascii_space(s[p])) ++p;
  if (p >= s.size() || s[p] != '"') return std::nullopt;
  const std::size_t start = ++p;
  const void* quote = std::memchr(s.data() + start, '"', s.size() - start);
  if (quote == nullptr) return std::nullopt;
  const std::size_t end = static_cast<std::size_t>(static_cast<const char*>(quote) - s.data());
  if (std::memchr(s.data() + start, '\\', end - start) != nullptr) return std::nullopt;
  p = end + 1;
  while (p < s.size() && is_ascii_space(s[p])) ++p;
  if (p != s.size()) return std::nullopt;
  return s.substr(start, end - start);
}

}  // namespace

std::optional<LinkTarget> hyperlink_field_target(std::string_view instruction) {
  using platform::unicode::trim_white_space;
  if (const std::optional<std::string_view> quoted = plain_quoted_target(instruction)) {
    const std::string_view target = trim_white_space(*quoted);
    if (target.empty()) return std::nullopt;
    return parse_link_target(target);
  }
  if (!mentions_hyperlink(instruction)) return std::nullopt;
  InstructionTokens tokens(instruction);
  const std::optional<Token> keyword = tokens.next();
  if (!keyword || keyword->is_switch || keyword->text.size() != 9 || !is_hyperlink_word(keyword->text, 0))
    return std::nullopt;

  // Views into the instruction or the tokens' storage, alive with `tokens`.
  std::string_view target, anchor;
  std::optional<Token> t = tokens.next();
  while (t) {
    if (!t->is_switch) {
      const std::string_view text = trim_white_space(t->text);
      if (target.empty() && !text.empty()) target = text;
      t = tokens.next();
      continue;
    }
    const char letter = t->letter;
    t = tokens.next();
    // A switch that takes an argument takes the next token unless that is
    // a switch itself, which is then read on its own.
    if ((letter != 'l' && letter != 'o' && letter != 't') || !t || t->is_switch) continue;
    const std::string_view argument = trim_white_space(t->text);
    if (letter == 'l' && !argument.empty()) anchor = argument;
    t = tokens.next();
  }

  if (!target.empty() && !anchor.empty()) return parse_link_target(std::string(target) + "#" + std::string(anchor));
  if (!target.empty()) return parse_link_target(target);
  if (!anchor.empty()) return LinkTarget{LinkTarget::Kind::Fragment, std::string(anchor)};
  return std::nullopt;
}

std::vector<Inline> parse_hyperlink_field(std::string_view instruction, std::vector<Inline> result) {
  if (std::all_of(result.begin(), result.end(), inline_is_blank)) return result;
  std::optional<LinkTarget> link_target = hyperlink_field_target(instruction);
  if (!link_target) return result;
  std::vector<Inline> linked;
  linked.emplace_back(Link{std::move(*link_target), std::move(result)});
  return linked;
}

}  // namespace dovrel
