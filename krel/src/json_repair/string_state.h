#pragma once
// The state of one string read, shared by the string reader and its
// closing-quote decisions.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "json_repair/parser.h"
#include "platform/utf8.h"

namespace krel {

struct StringState {
  std::string acc;                   // the decoded string so far (UTF-8)
  std::vector<char32_t> delimiters;  // bottom: the right delimiter; 0 per open low quote
  char32_t left = '"';
  bool missing_quotes = false;
  bool doubled_quotes = false;
  bool unmatched_delimiter = false;
  bool container_follows = false;
  bool no_future_delimiter_seen = false;
  std::vector<char32_t> bracket_stack;
  std::optional<std::size_t> open_bracket;  // byte offset just after the last `[` appended
  std::size_t scan_mark = 0;
  bool space_after_bracket = false;
  std::size_t brace_depth = 0;
  std::vector<PairingEntry> pairing;  // sorted by position

  char32_t right() const { return delimiters.front(); }
  char32_t top() const { return delimiters.back(); }

  void push_char(char32_t c) {
    platform::utf8::append_code_point(acc, c);
    if (c == '[') {
      open_bracket = acc.size();
      scan_mark = acc.size();
      space_after_bracket = false;
    } else if (c == ']') {
      open_bracket.reset();
      scan_mark = 0;
      space_after_bracket = false;
    } else if (c == '{') {
      ++brace_depth;
    } else if (c == '}') {
      if (brace_depth > 0) --brace_depth;
    }
  }
  void pop_last() {
    if (acc.empty()) return;
    acc.resize(platform::utf8::previous_boundary(acc, acc.size()));
    if (scan_mark > acc.size()) scan_mark = acc.size();
  }
  void replace_last(char32_t c) {
    pop_last();
    push_char(c);
  }
  char32_t last() const {
    if (acc.empty()) return kNoChar;
    std::size_t at = platform::utf8::previous_boundary(acc, acc.size());
    return platform::utf8::next_code_point(acc, at);
  }
  bool ends_with(char32_t c) const {
    if (c < 0x80) return !acc.empty() && static_cast<unsigned char>(acc.back()) == c;
    return last() == c;
  }
};

enum class CloseDecision { Close, Content, Stop };

// Taken with the position on the right delimiter.
CloseDecision on_closing_delimiter(JsonRepairParser& p, StringState& s);
bool bracket_run_closes_later(JsonRepairParser& p, StringState& s);
bool fence_after_brace_is_content(JsonRepairParser& p, StringState& s, std::size_t offset);
// Whether the number of further right delimiters is odd; fills the pairing cache.
bool scan_quote_pairing(JsonRepairParser& p, StringState& s, std::size_t d, char32_t r);

}  // namespace krel
