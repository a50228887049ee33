// Look-ahead of the string reader: bounded forward scans, the memo of
// character searches, quote pairing in arrays, the comma classification
// of object values and the closing-quote decision.
#include <algorithm>

#include "json_repair/string_state.h"
#include "platform/unicode_props.h"

namespace krel {

namespace {

constexpr std::size_t kMaxEntriesPerPattern = 8;

bool same_pattern(const SearchEntry& e, std::u32string_view pattern) {
  return std::u32string_view(e.pattern.data(), e.pattern_len) == pattern;
}

// The cursor can stand past the end, since parse_array steps once more after running out of text;
// the clamp keeps the subtraction from wrapping.
std::size_t left_of(JsonRepairParser& p) { return p.size() - std::min(p.size(), p.position); }

char32_t closing_quote_of(char32_t q) { return q == 0x201C ? 0x201D : q; }

bool found(JsonRepairParser& p, std::size_t offset) { return offset < left_of(p); }

char32_t at_offset(JsonRepairParser& p, std::size_t offset) { return p.peek(static_cast<std::int64_t>(offset)); }

}  // namespace

// Offsets are relative to the cursor, but entries hold absolute positions, so they stay usable as
// the cursor moves. A pattern must fit the entry's buffer; the longest one used in this file has
// six characters.
std::size_t find_char_cached(JsonRepairParser& p, std::u32string_view pattern, std::size_t offset) {
  const std::size_t start = p.position + offset;
  const std::size_t n = p.size();
  std::size_t count = 0;
  for (const SearchEntry& e : p.search_cache) {
    if (!same_pattern(e, pattern)) continue;
    ++count;
    // A hit answers for each start from its own up to the match. With an entry from 10 to 50, a
    // search from 25 with the cursor at 20 returns 30.
    if (e.found && start >= e.start && start <= e.found_at) return e.found_at - p.position;
    if (!e.found && start >= e.start) return n - std::min(n, p.position);
  }
  const std::size_t result = skip_to_character(p, pattern, offset);
  SearchEntry entry;
  std::copy(pattern.begin(), pattern.end(), entry.pattern.begin());
  entry.pattern_len = static_cast<std::uint8_t>(pattern.size());
  entry.start = start;
  entry.found = p.position + result < n;
  entry.found_at = p.position + result;
  if (!entry.found) {
    // An older miss would have answered above had it started at or before this one, so it started
    // later and the new entry covers it.
    std::erase_if(p.search_cache, [&](const SearchEntry& e) { return !e.found && same_pattern(e, pattern); });
  } else if (count >= kMaxEntriesPerPattern) {
    // The hit furthest back is evicted, as it is the first that a forward-moving cursor leaves
    // behind.
    auto victim = p.search_cache.end();
    for (auto it = p.search_cache.begin(); it != p.search_cache.end(); ++it)
      if (it->found && same_pattern(*it, pattern) && (victim == p.search_cache.end() || it->found_at < victim->found_at))
        victim = it;
    if (victim != p.search_cache.end()) p.search_cache.erase(victim);
  }
  p.search_cache.push_back(entry);
  return result;
}

// White space and comments are skipped in turn, so several comments in a row are passed. The
// result is an offset from the cursor.
std::size_t skip_whitespace_and_comments(JsonRepairParser& p, std::size_t offset) {
  const std::size_t n = p.size();
  std::size_t i = p.position + offset;
  const std::size_t begin = i;
  for (;;) {
    while (i < n && is_parser_whitespace(p.chars[i])) ++i;
    if (i >= n) break;
    const char32_t c = p.chars[i];
    const char32_t d = i + 1 < n ? p.chars[i + 1] : kNoChar;
    if (c == '#' || (c == '/' && d == '/')) {
      while (i < n && p.chars[i] != '\n' && p.chars[i] != '\r') ++i;
    } else if (c == '/' && d == '*') {
      i += 2;
      while (i < n && !(p.chars[i] == '*' && i + 1 < n && p.chars[i + 1] == '/')) ++i;
      // An unclosed block comment runs to the end of the text, where adding 2 would overshoot.
      i = std::min(n, i + 2);
    } else {
      break;
    }
  }
  p.charge(i - begin);
  return i - p.position;
}

bool only_whitespace_between(JsonRepairParser& p, std::size_t n) {
  for (std::size_t k = 1; k < n; ++k) {
    const char32_t c = at_offset(p, k);
    if (c == kNoChar) break;
    if (!is_parser_whitespace(c)) {
      p.charge(k);
      return false;
    }
  }
  p.charge(n);
  return true;
}

bool identifier_then_colon(JsonRepairParser& p, std::size_t offset) {
  if (!is_ident_start(at_offset(p, offset))) return false;
  std::size_t k = offset + 1;
  while (is_ident_char(at_offset(p, k))) ++k;
  while (is_parser_whitespace(at_offset(p, k))) ++k;
  p.charge(k - offset);
  return at_offset(p, k) == ':';
}

// True for a quoted text or a bare identifier with a colon after it, as in `"b": 1` or `b: 1`. A
// `}` or the end of the text is no key.
bool key_follows_at(JsonRepairParser& p, std::size_t offset) {
  const char32_t c = at_offset(p, offset);
  if (c == '}' || c == kNoChar) return false;
  if (is_quote_char(c)) {
    const char32_t close = closing_quote_of(c);
    const std::size_t q = skip_to_character(p, std::u32string_view(&close, 1), offset + 1);
    if (!found(p, q)) return false;
    return at_offset(p, skip_whitespace_offset(p, q + 1)) == ':';
  }
  if (is_ident_start(c)) return identifier_then_colon(p, offset);
  return false;
}

bool comma_then_key_follows(JsonRepairParser& p, std::size_t offset) {
  const std::size_t k = skip_whitespace_offset(p, offset + 1);
  if (at_offset(p, k) != ',') return false;
  return key_follows_at(p, skip_whitespace_and_comments(p, k + 1));
}

// Finds where the container opening at `offset` ends, with a stack of expected closers. The memo
// holds absolute positions one past the closer, while the result counts from the cursor: an opener
// at 10 closed at 17 is stored as 18, and with the cursor at 8 the call returns 10.
std::optional<std::size_t> balanced_container_end(JsonRepairParser& p, std::size_t offset) {
  const char32_t open = at_offset(p, offset);
  auto partner = [](char32_t c) -> char32_t { return c == '(' ? U')' : c == '[' ? U']' : U'}'; };
  if (open != '(' && open != '[' && open != '{') return std::nullopt;
  const std::size_t n = p.size();
  const std::size_t begin = p.position + offset;
  auto known = [&](std::size_t at) -> std::optional<std::size_t> {
    auto it = p.container_ends.find(at);
    return it == p.container_ends.end() ? std::nullopt : std::optional<std::size_t>(it->second);
  };
  if (auto end = known(begin)) {
    if (*end == kNoContainerEnd) return std::nullopt;
    return *end - p.position;
  }
  // A pushed opener's own scan would follow the same steps from there, so
  // its outcome is recorded for later scans that start on it.
  std::vector<char32_t> expected{partner(open)};
  std::vector<std::size_t> opened{begin};
  char32_t last = open;  // the last non-white-space character
  std::size_t i = begin + 1;
  std::optional<std::size_t> result;
  std::size_t covered = 0;
  while (i < n) {
    const char32_t c = p.chars[i];
    ++covered;
    // Brackets inside quotes do not count. A quote that never closes ends the scan, and no opener
    // still on the stack gets an end.
    if (is_quote_char(c)) {
      const char32_t close = closing_quote_of(c);
      bool escaped = false;
      std::size_t j = i + 1;
      while (j < n && !(p.chars[j] == close && !escaped)) {
        escaped = p.chars[j] == '\\' && !escaped;
        ++j;
      }
      covered += j - i;
      if (j >= n) break;
      last = close;
      i = j + 1;
      continue;
    }
    if (c == expected.back()) {
      expected.pop_back();
      p.container_ends[opened.back()] = i + 1;
      opened.pop_back();
      if (expected.empty()) {
        result = i + 1 - p.position;
        break;
      }
    } else if (c == '(' || c == '[' || c == '{') {
      // An opener nests only where a value could start, so stray brackets in prose do not upset
      // the balance: in `[a [b]` the second `[` follows `a`, is not pushed, and the `]` closes the
      // first.
      bool push = last == '(' || last == '[' || last == '{';
      if (last == ',' || last == ':') {
        std::size_t k = i + 1;
        while (k < n && is_parser_whitespace(p.chars[k])) ++k;
        covered += k - i - 1;
        const char32_t f = k < n ? p.chars[k] : kNoChar;
        if (c == '{') {
          push = is_quote_char(f) || f == '}' || (last == ':' && identifier_then_colon(p, k - p.position));
        } else {
          push = is_quote_char(f) || f == '(' || f == ')' || f == '-' || (f >= '0' && f <= '9') || f == '[' ||
                 f == ']' || f == 'f' || f == 'n' || f == 't' || f == '{';
        }
      }
      if (push) {
        // A recorded opener need not be scanned again. If it never closes, the outer ones cannot
        // close either; otherwise the scan resumes past it, with `last` set as if it had been
        // read.
        if (auto end = known(i)) {
          if (*end == kNoContainerEnd) break;
          last = partner(c);
          i = *end;
          continue;
        }
        expected.push_back(partner(c));
        opened.push_back(i);
      }
    }
    if (!is_parser_whitespace(c)) last = c;
    ++i;
  }
  // The openers still on the stack ran into the same dead end, so each gets the negative answer.
  if (!result)
    for (std::size_t at : opened) p.container_ends[at] = kNoContainerEnd;
  p.charge(covered);
  if (covered >= 1024) p.force_deadline_check();
  return result;
}

std::string_view after_comma_label(AfterComma a) {
  switch (a) {
    case AfterComma::Member: return "member";
    case AfterComma::String: return "string";
    case AfterComma::StringNoFutureDelimiter: return "string_no_future_delimiter";
    case AfterComma::Container: return "container";
  }
  return "string";
}

namespace {

// Step f of the comma classification, from offset `from`.
AfterComma classify_by_next_delimiter(JsonRepairParser& p, std::size_t from) {
  const std::size_t k = find_char_cached(p, U"\"'\u201C\u201D{[", from);
  if (!found(p, k)) return AfterComma::StringNoFutureDelimiter;
  const char32_t d = at_offset(p, k);
  if (d == '{' || d == '[') return AfterComma::String;
  const std::size_t q = skip_to_character(p, std::u32string_view(&d, 1), k + 1);
  if (found(p, q) && at_offset(p, skip_whitespace_offset(p, q + 1)) == ':') return AfterComma::Member;
  return AfterComma::String;
}

bool literal_word_at(JsonRepairParser& p, std::size_t offset) {
  for (std::u32string_view w : {std::u32string_view(U"true"), std::u32string_view(U"false"), std::u32string_view(U"null")}) {
    bool match = true;
    for (std::size_t k = 0; k < w.size() && match; ++k) match = at_offset(p, offset + k) == w[k];
    if (!match) continue;
    // The word has to end here, so `nullable` does not match `null`.
    const char32_t after = at_offset(p, offset + w.size());
    if (after == kNoChar || is_parser_whitespace(after) || after == ',' || after == ']' || after == '}') return true;
  }
  return false;
}

}  // namespace

// Decides what the comma under the cursor leads to, trying near evidence before wider searches. `,
// "b": 1` gives Member, `, "b", 1` String and `, [1]` Container; a comma before `}` or at the end
// of the text counts as Member.
AfterComma classify_after_comma(JsonRepairParser& p) {
  const std::size_t k = skip_whitespace_offset(p, 1);
  const char32_t f = at_offset(p, k);
  if (f == kNoChar) return AfterComma::Member;
  if (is_quote_char(f)) {
    const std::size_t q = skip_to_character(p, std::u32string_view(&f, 1), k + 1);
    if (found(p, q) && at_offset(p, skip_whitespace_offset(p, q + 1)) == ':') return AfterComma::Member;
    return AfterComma::String;
  }
  if (f == '`') {
    std::size_t j = k + 1;
    while (is_ident_char(at_offset(p, j))) ++j;
    p.charge(j - k);
    j = skip_whitespace_offset(p, j);
    return at_offset(p, j) == ':' ? AfterComma::Member : AfterComma::String;
  }
  if (f == '}') return AfterComma::Member;
  if (f == '[' || f == '{') return AfterComma::Container;
  if (is_ident_start(f)) {
    std::size_t j = k;
    while (is_ident_char(at_offset(p, j))) ++j;
    p.charge(j - k);
    j = skip_whitespace_offset(p, j);
    // A bare word with a colon may still be prose, so what follows is checked too. `, b: 1` passes
    // at once; `, b: x}` passes because `}` comes before any quote; `, b: x "` goes on to the
    // general search.
    if (at_offset(p, j) == ':') {
      const std::size_t vk = skip_whitespace_offset(p, j + 1);
      const char32_t v = at_offset(p, vk);
      if (v == '"' || v == '\'' || v == '-' || v == '[' || (v >= '0' && v <= '9') || v == '{' || v == 0x201C ||
          v == 0x201D)
        return AfterComma::Member;
      if (literal_word_at(p, vk)) return AfterComma::Member;
      const std::size_t e = find_char_cached(p, U"\"'\u201C\u201D}", vk);
      if (found(p, e) && at_offset(p, e) == '}') return AfterComma::Member;
    }
  }
  return classify_by_next_delimiter(p, k);
}

// True when the text collected since the open bracket has no white space and a `]` is still ahead.
// Found white space is remembered in `s`, and scan_mark records how much of acc has been read, so
// repeated calls read only new text.
bool bracket_run_closes_later(JsonRepairParser& p, StringState& s) {
  if (!s.open_bracket) return false;
  if (!s.space_after_bracket) {
    std::size_t i = std::max(s.scan_mark, *s.open_bracket);
    while (i < s.acc.size()) {
      const char32_t c = platform::utf8::next_code_point(s.acc, i);
      if (is_parser_whitespace(c)) {
        s.space_after_bracket = true;
        break;
      }
    }
    s.scan_mark = s.acc.size();
  }
  if (s.space_after_bracket) return false;
  return found(p, find_char_cached(p, U"]", 0));
}

bool fence_after_brace_is_content(JsonRepairParser& p, StringState& s, std::size_t offset) {
  const std::size_t k = skip_whitespace_and_comments(p, offset + 3);
  const char32_t r = s.right();
  bool container = false;
  if (auto end = balanced_container_end(p, k)) {
    container = true;
    const std::size_t a = skip_whitespace_offset(p, k + *end);
    const char32_t c = at_offset(p, a);
    if (c == '}') return false;
    if (c == ',') {
      const std::size_t b = skip_whitespace_offset(p, a + 1);
      if (at_offset(p, b) == '}' || key_follows_at(p, b)) return false;
    }
  }
  // A quote counts as the end of the value when `,`, `}` or the end of the text follows it; other
  // quotes are passed over. Without such a quote the fence is not content.
  std::size_t from = offset + 3;
  for (;;) {
    const std::size_t q = find_char_cached(p, std::u32string_view(&r, 1), from);
    if (!found(p, q)) return false;
    const char32_t after = at_offset(p, skip_whitespace_offset(p, q + 1));
    if (after == ',' || after == '}' || after == kNoChar) {
      if (container) s.container_follows = true;
      return true;
    }
    from = q + 1;
  }
}

// Judges the quote under the cursor by counting the quotes that follow the next one, at offset
// `d`, up to an unescaped `]`; an odd count (true) makes it content. In `["a "b" c", 1]`, with the
// cursor on the quote before b, one quote follows the one after b, so the result is true.
bool scan_quote_pairing(JsonRepairParser& p, StringState& s, std::size_t d, char32_t r) {
  const bool key_ctx = p.has_context(ParseContext::ObjectKey);
  const bool brace_sep = key_ctx || p.has_context(ParseContext::ObjectValue);
  std::vector<std::size_t> quotes = std::move(p.scratch_quotes);
  std::vector<std::pair<bool, std::size_t>> segments = std::move(p.scratch_segments);
  quotes.clear();
  segments.clear();
  const std::size_t n = p.size();
  std::size_t i = p.position + d;
  quotes.push_back(i);
  segments.push_back({false, 0});
  bool escaped = false;
  const std::size_t begin = i;
  for (++i; i < n; ++i) {
    const char32_t c = p.chars[i];
    if (!escaped && c == ']') break;
    bool separator = false;
    if (c == r) {
      if (!escaped) {
        quotes.push_back(i);
        segments.push_back({false, 0});
        escaped = false;
        continue;
      }
      separator = true;
    } else if (c == s.left || c == ',' || (c == ']' && escaped) || (c == '}' && brace_sep) || (c == ':' && key_ctx)) {
      separator = true;
    }
    // Marks the gap after the latest quote: a later decision on that quote would meet this
    // character first and be settled by it, not by counting.
    if (separator && !segments.back().first) segments.back() = {true, i};
    escaped = c == '\\' && !escaped;
  }
  p.charge(i - begin);
  const std::size_t l = quotes.size() - 1;
  for (std::size_t k = 0; k < l; ++k) {
    if (segments[k].first) continue;
    // Answers for later quotes are stored as well. With l = 2, the quote at `d` is content (2 - 0
    // is even) and the next one closes (2 - 1 is odd); the last has no quote after it and gets no
    // entry.
    const PairingEntry entry{quotes[k], (l - k) % 2 == 1};
    // Entries stay sorted by position, which the binary search in on_closing_delimiter needs.
    auto it = std::lower_bound(s.pairing.begin(), s.pairing.end(), entry.position,
                               [](const PairingEntry& e, std::size_t pos) { return e.position < pos; });
    if (it != s.pairing.end() && it->position == entry.position) *it = entry;
    else s.pairing.insert(it, entry);
  }
  p.scratch_quotes = std::move(quotes);
  p.scratch_segments = std::move(segments);
  return l % 2 == 1;
}

// Decides whether the quote under the cursor ends the string. State left by earlier quotes is
// tried first, then the next structural character or quote, and last the innermost context.
// Content leaves the cursor where it was; Close and Stop may have moved it.
CloseDecision on_closing_delimiter(JsonRepairParser& p, StringState& s) {
  const char32_t r = s.right();
  const std::u32string rl = r == s.left ? std::u32string(1, r) : std::u32string{r, s.left};
  const auto ctx = p.innermost();
  // A doubled closing quote: the second one closes.
  if (s.doubled_quotes && p.peek(1) == r) {
    ++p.position;
    return CloseDecision::Close;
  }
  // Without an opening quote, a quote that starts the next key ends the value.
  if (s.missing_quotes && ctx == ParseContext::ObjectValue) {
    // In `{"a": x "b": 1}` the quote before b is followed by `b":`, so it opens a key and the
    // cursor is moved back off it.
    const std::size_t q = skip_to_character(p, rl, 1);
    if (found(p, q) && at_offset(p, skip_whitespace_offset(p, q + 1)) == ':') {
      --p.position;
      return CloseDecision::Stop;
    }
    return CloseDecision::Close;
  }
  // A stray quote was kept: this one goes with it.
  if (s.unmatched_delimiter) {
    s.unmatched_delimiter = false;
    return CloseDecision::Content;
  }
  // Scan for the next delimiter, settling early on structure.
  const bool any_key = p.has_context(ParseContext::ObjectKey);
  const bool any_value = p.has_context(ParseContext::ObjectValue);
  const bool any_array = p.has_context(ParseContext::Array);
  const std::size_t n = p.size();
  std::size_t i = p.position + 1;
  bool seen_alpha = false;
  bool at_comma = false;
  bool at_delim = false;
  for (; i < n; ++i) {
    const char32_t c = p.chars[i];
    if (c == r || c == s.left) {
      at_delim = true;
      break;
    }
    // These contexts count at any depth, not just the innermost: a string in an array inside a
    // member value also closes at `}`.
    if ((any_key && (c == ':' || c == '}')) || (any_value && c == '}') || (any_array && c == ']')) {
      p.charge(i - p.position);
      return CloseDecision::Close;
    }
    if (c == ',' && (any_array || (!seen_alpha && ctx == ParseContext::ObjectValue))) {
      at_comma = true;
      break;
    }
    if (!seen_alpha && platform::unicode::is_alphabetic(c)) seen_alpha = true;
  }
  p.charge(i - p.position);
  if (!at_comma && !at_delim) return CloseDecision::Close;
  const std::size_t d = i - p.position;
  // A comma first: misplaced quote when a later quote ends a member.
  if (at_comma) {
    if (ctx != ParseContext::ObjectValue) return CloseDecision::Close;
    // In `"1", 2", "b": 3`, with the cursor on the quote after 1, the next quote is followed by a
    // comma, so this one is content. In `"1", "b": 3` the next quote is followed by b, so this one
    // closes.
    const std::size_t q = find_char_cached(p, std::u32string_view(&r, 1), d + 1);
    if (!found(p, q)) return CloseDecision::Close;
    const char32_t after = at_offset(p, skip_whitespace_offset(p, q + 1));
    return (after == ',' || after == '}') ? CloseDecision::Content : CloseDecision::Close;
  }
  // Another closing quote: judged by the context.
  if (p.chars[i] != r || p.peek(static_cast<std::int64_t>(d) - 1) == '\\') return CloseDecision::Close;
  // Of two quotes side by side the first normally closes. In `"x"", "b": 1` the second is followed
  // by a comma and a key, so the first goes on to the member rules.
  if (only_whitespace_between(p, d)) {
    if (!(ctx == ParseContext::ObjectValue && comma_then_key_follows(p, d))) return CloseDecision::Close;
  }
  if (ctx == ParseContext::Array) {
    auto it = std::lower_bound(s.pairing.begin(), s.pairing.end(), p.position,
                               [](const PairingEntry& e, std::size_t pos) { return e.position < pos; });
    if (it != s.pairing.end() && it->position == p.position) {
      if (it->close) return CloseDecision::Close;
      s.unmatched_delimiter = true;
      return CloseDecision::Content;
    }
    if (scan_quote_pairing(p, s, d, r)) {
      s.unmatched_delimiter = true;
      return CloseDecision::Content;
    }
    return CloseDecision::Close;
  }
  if (ctx == ParseContext::ObjectValue) {
    // The next quote already ends the member, as in `"say "hi", "b": 1`, so this one belongs to
    // the text.
    if (comma_then_key_follows(p, d)) return CloseDecision::Content;
    // A colon after the quote beyond the next one shows that those two enclose a key, as in `"x" y
    // "b": 1`, so the value ends here.
    const std::size_t r3 = find_char_cached(p, std::u32string_view(&r, 1), d + 1);
    if (found(p, r3)) {
      std::size_t j = p.position + r3 + 1;
      bool escaped = false;
      const std::size_t walk_from = j;
      for (; j < n; ++j) {
        const char32_t c = p.chars[j];
        if (c == ',' || c == ']' || c == '}' || (c == r && !escaped)) break;
        if (c == ':') {
          p.charge(j - walk_from);
          return CloseDecision::Close;
        }
        escaped = c == '\\' && !escaped;
      }
      p.charge(j - walk_from);
    }
    // The flag makes the next quote content too, as the partner of this one.
    s.unmatched_delimiter = true;
    return CloseDecision::Content;
  }
  if (ctx == ParseContext::ObjectKey) return CloseDecision::Content;
  return CloseDecision::Close;
}

}  // namespace krel
