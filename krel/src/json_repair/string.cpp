// Strings of the tolerant parser: quoted with straight, single or
// typographic quotes, unquoted words and literals, missing, doubled and
// stray quotes, escapes, and a fenced value inside a string.
#include <string>

#include "json_repair/string_state.h"

namespace krel {

namespace {

bool is_hex(char32_t c) { return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }
unsigned hex_value(char32_t c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

// `count` hex digits at absolute index i, or nothing.
std::optional<unsigned> read_hex(const JsonRepairParser& p, std::size_t i, int count) {
  unsigned v = 0;
  for (int k = 0; k < count; ++k) {
    const char32_t c = p.at(static_cast<std::int64_t>(i + k));
    if (c == kNoChar || !is_hex(c)) return std::nullopt;
    v = v * 16 + hex_value(c);
  }
  return v;
}

bool is_low_quote(char32_t c) { return c == 0x201E; }

// Rule F.13: the accumulator ends with a backslash and the current
// character follows it. True when handled (the loop restarts at step 1).
bool apply_escape(JsonRepairParser& p, StringState& s) {
  // Each true return has swapped the stored backslash for what it stands for. A false return has
  // changed nothing: the backslash stays as content, so `\q` keeps both characters.
  const char32_t c = p.cur();
  const char32_t g = s.top();
  if (c == '\\') {
    // One backslash is already in the accumulator, so the run ahead plus one is the full count.
    // With four in the text, run is 3, total is 4 and two are stored. An odd total, or a run that
    // ends at the current delimiter, goes to the single-step branch below.
    std::size_t run = 0;
    while (p.peek(static_cast<std::int64_t>(run)) == '\\') ++run;
    p.charge(run);
    const std::size_t total = run + 1;
    const char32_t after = p.peek(static_cast<std::int64_t>(run));
    if (total % 2 == 0 && after != g) {
      s.pop_last();
      for (std::size_t k = 0; k < total / 2; ++k) s.push_char('\\');
      p.position += run;
      return true;
    }
  } else if (c == '"' && g == 0) {
    s.replace_last('"');
    s.delimiters.pop_back();
    ++p.position;
    return true;
  } else if ((is_quote_char(c) || is_low_quote(c)) && c != g) {
    s.replace_last(c);
    ++p.position;
    return true;
  }
  if (c == '\\' || c == 'b' || c == 'n' || c == 'r' || c == 't' || c == g) {
    char32_t v = c;
    if (c == 'b') v = 0x08;
    else if (c == 'n') v = '\n';
    else if (c == 'r') v = '\r';
    else if (c == 't') v = '\t';
    s.replace_last(v);
    ++p.position;
    // The replacement can leave a backslash at the end again. With `\\"` in the text and '"' as
    // the delimiter, the first two become one backslash, and this loop turns that one into the
    // quote, kept as content.
    while (s.ends_with('\\') && (p.cur() == g || p.cur() == '\\')) {
      s.replace_last(p.cur());
      ++p.position;
    }
    return true;
  }
  if (c == 'u' || c == 'x') {
    const int digits = c == 'u' ? 4 : 2;
    auto v = read_hex(p, p.position + 1, digits);
    if (!v) return false;
    std::size_t consumed = 1 + digits;
    char32_t out = *v;
    if (c == 'u' && *v >= 0xD800 && *v <= 0xDBFF && p.peek(5) == '\\' && p.peek(6) == 'u') {
      auto low = read_hex(p, p.position + 7, 4);
      if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
        out = 0x10000 + ((*v - 0xD800) << 10) + (*low - 0xDC00);
        consumed += 6;
      } else {
        out = 0xFFFD;
      }
    } else if (*v >= 0xD800 && *v <= 0xDFFF) {
      out = 0xFFFD;
    }
    s.replace_last(out);
    p.position += consumed;
    return true;
  }
  return false;
}

// Returns the literal at the position when one matches.
std::optional<JsonValue> try_literal(JsonRepairParser& p) {
  static constexpr std::pair<std::u32string_view, int> kWords[] = {{U"true", 1}, {U"false", 0}, {U"null", 2}, {U"none", 2}};
  for (const auto& [word, kind] : kWords) {
    bool match = true;
    for (std::size_t k = 0; k < word.size() && match; ++k)
      match = simple_lower(p.peek(static_cast<std::int64_t>(k))) == word[k];
    if (!match) continue;
    // The word must end here, or `nullable` would be cut to null. The position moves only after
    // this test, so a mismatch leaves the word to the unquoted reader.
    const char32_t after = p.peek(static_cast<std::int64_t>(word.size()));
    if (after == kNoChar || is_parser_whitespace(after) || after == ')' || after == ',' || after == ']' || after == '}') {
      p.position += word.size();
      if (kind == 2) return JsonValue::null();
      return JsonValue::boolean(kind == 1);
    }
  }
  return std::nullopt;
}

// Rule B: a plain quoted string accepted at once.
std::optional<JsonValue> fast_path(JsonRepairParser& p) {
  // Looks ahead with its own index and moves the position only on acceptance, so after a refusal
  // the full reader starts at the same quote.
  const std::size_t n = p.size();
  std::size_t q = p.position + 1;
  while (q < n) {
    const char32_t c = p.chars[q];
    if (c == '"') break;
    if (c == '\\' || c == '\n' || c == '\r') {
      p.charge(q - p.position);
      return std::nullopt;
    }
    ++q;
  }
  p.charge(q - p.position);
  if (q >= n) return std::nullopt;
  std::size_t f = q + 1;
  while (f < n && is_parser_whitespace(p.chars[f])) ++f;
  p.charge(f - q);
  const char32_t next = f < n ? p.chars[f] : kNoChar;
  // The closing quote is believed only if what follows fits the innermost context. In an array,
  // `"ab" , 1` read from position 0 has q = 3 and next = ','; the position becomes 4, which leaves
  // the space and the comma to the caller. `"a"b"` is refused because b follows the second quote.
  bool accept = false;
  if (p.contexts.empty()) accept = next == kNoChar;
  else if (p.contexts.back() == ParseContext::ObjectKey) accept = next == ':';
  else if (p.contexts.back() == ParseContext::ObjectValue) accept = next == ',' || next == '}' || next == kNoChar;
  else accept = next == ',' || next == ']' || next == kNoChar;
  if (!accept) return std::nullopt;
  std::string content;
  content.reserve(q - p.position);
  for (std::size_t i = p.position + 1; i < q; ++i) platform::utf8::append_code_point(content, p.chars[i]);
  p.position = q + 1;
  return JsonValue::string(content);
}

bool only_whitespace_to_end(JsonRepairParser& p, std::size_t offset) {
  const std::size_t off = skip_whitespace_offset(p, offset);
  return p.position + off >= p.size();
}

enum class Flow { Loop, Stop, StopEnd };

}  // namespace

// Reads one string; a comment, a literal word or a fenced block met in its place gives its own
// value instead. Once the quotes are settled, the loop tests the current character for an ending,
// takes it, then examines the next one for escapes and closing quotes. A passed deadline leaves
// the loop like any other ending, so the stored error is checked right after it.
ParseResult parse_string(JsonRepairParser& p) {
  // A comment where a string was expected; skip to where a string can begin.
  if (p.cur() == '#' || p.cur() == '/') {
    if (++p.comment_depth > kTolerantMaxDepth) {
      --p.comment_depth;
      return std::unexpected(std::string(kNestingTooDeep));
    }
    ParseResult v = parse_comment(p, false);
    --p.comment_depth;
    return v;
  }
  // Skipping can cross much text before the main loop and its deadline step are reached, hence the
  // forced check from 1024 characters on. Running out of text gives an empty string, not a
  // failure.
  const std::size_t skip_from = p.position;
  while (p.cur() != kNoChar && !is_quote_char(p.cur()) && !is_alnum_char(p.cur())) ++p.position;
  p.charge(p.position - skip_from);
  if (p.position - skip_from >= 1024) p.force_deadline_check();
  if (p.cur() == kNoChar) return JsonValue::string("");

  // A plain quoted string, accepted at once.
  if (p.cur() == '"') {
    if (auto v = fast_path(p)) return std::move(*v);
  }

  // The opening quote, or a literal word, or a string without quotes.
  StringState s;
  // r closes the string and s.left opens it; only U+201C makes them differ. A string opened by
  // U+201D, or by no quote, keeps '"' for both.
  const char32_t c0 = p.cur();
  char32_t r = '"';
  if (c0 == 0x201C) {
    s.left = 0x201C;
    r = 0x201D;
    ++p.position;
  } else if (c0 == '\'') {
    s.left = r = '\'';
    ++p.position;
  } else if (c0 == '"' || c0 == 0x201D) {
    ++p.position;
  } else {
    const char32_t lower = simple_lower(c0);
    if ((lower == 't' || lower == 'f' || lower == 'n') && !p.innermost_is(ParseContext::ObjectKey)) {
      if (auto literal = try_literal(p)) return std::move(*literal);
    }
    s.missing_quotes = true;
  }
  s.delimiters.push_back(r);

  // A fenced value inside the string.
  if (p.peek(0) == '`' && p.peek(1) == '`' && p.peek(2) == '`' && p.peek(3) == 'j' && p.peek(4) == 's' &&
      p.peek(5) == 'o' && p.peek(6) == 'n') {
    const std::size_t tick = skip_to_character(p, U"`", 7);
    if (p.peek(static_cast<std::int64_t>(tick)) == '`' && p.peek(static_cast<std::int64_t>(tick + 1)) == '`' &&
        p.peek(static_cast<std::int64_t>(tick + 2)) == '`') {
      p.position += 7;
      if (auto entered = p.enter_nesting(); !entered) return std::unexpected(std::move(entered.error()));
      ParseResult v = parse_json_value(p, nullptr, "$", true, false);
      --p.depth;
      if (!v) return v;
      // A result of false does not count as a value here: the string read goes on from where the
      // nested parse left the position.
      if (!(v->is_bool() && !v->as_bool())) return v;
    }
  }

  // Doubled quotes at the start.
  if (!s.missing_quotes && p.cur() == s.left) {
    const char32_t n = p.peek(1);
    const auto ctx = p.innermost();
    if ((ctx == ParseContext::ObjectKey && n == ':') || (ctx == ParseContext::ObjectValue && (n == ',' || n == '}')) ||
        (ctx == ParseContext::Array && (n == ',' || n == ']'))) {
      ++p.position;
      return JsonValue::string("");
    }
    if (n == s.left) {
      if (p.strict) return std::unexpected(std::string("Found doubled quotes followed by another quote."));
      return JsonValue::string("");
    }
    const std::size_t size_left = p.size() - p.position;
    const std::size_t q = skip_to_character(p, std::u32string_view(&r, 1), 1);
    // For `""abc""` the position is 1, q is 4 and offset 5 is again a quote: both ends are
    // doubled, and the second opening quote is dropped.
    if (q < size_left && p.peek(static_cast<std::int64_t>(q + 1)) == r) {
      s.doubled_quotes = true;
      ++p.position;
    } else {
      bool unmatched = false;
      // The second quote may be content. In the object value `""hi" there",` a quote follows hi at
      // q = 3 and another lies at q2 = 10 with a comma behind it. That last one is taken as the
      // closer, so the string begins with a quote.
      if (q < size_left && ctx == ParseContext::ObjectValue) {
        bool content = false;
        for (std::size_t k = 1; k < q && !content; ++k)
          content = !is_parser_whitespace(p.peek(static_cast<std::int64_t>(k)));
        if (content) {
          const std::size_t q2 = skip_to_character(p, std::u32string_view(&r, 1), q + 1);
          if (q2 < size_left) {
            const char32_t after = p.peek(static_cast<std::int64_t>(skip_whitespace_offset(p, q2 + 1)));
            unmatched = after == ',' || after == '}' || after == kNoChar;
          }
        }
      }
      if (unmatched) {
        s.push_char(s.left);
        s.unmatched_delimiter = true;
        ++p.position;
      } else {
        const char32_t m = p.peek(static_cast<std::int64_t>(skip_whitespace_offset(p, 1)));
        if (is_quote_char(m) || m == '[' || m == '{') {
          if (p.strict)
            return std::unexpected(std::string("Found doubled quotes followed by another quote while parsing a string."));
          ++p.position;
          return JsonValue::string("");
        }
        // An empty string then white space and another element is an
        // empty element with its comma missing.
        if (ctx == ParseContext::Array && is_parser_whitespace(n)) {
          ++p.position;
          return JsonValue::string("");
        }
        // Before a comma or a closer the quote stays under the position, so the loop below ends at
        // once with an empty string; otherwise it is skipped as a stray.
        if (!(m == ',' || m == ']' || m == '}')) ++p.position;
      }
    }
  }

  bool stopped_at_end = false;
  for (;;) {
    char32_t c = p.cur();
    // The closing quote, or the end.
    if (c == r && s.top() != 0) break;
    if (c == kNoChar) {
      stopped_at_end = true;
      break;
    }
    // The deadline (and the look-ahead budget).
    if (p.deadline_step()) break;
    const auto ctx = p.innermost();
    // An unquoted string ends at structure.
    if (s.missing_quotes) {
      if (ctx == ParseContext::Array && (c == ',' || c == ']')) break;
      if (ctx == ParseContext::ObjectKey && (c == ':' || is_parser_whitespace(c))) break;
    }
    auto take = [&] {
      s.push_char(c);
      ++p.position;
    };
    // Low quotes open inner quotations that U+201D closes.
    if (is_low_quote(c) && !s.ends_with('\\')) {
      // The 0 on top keeps the test at the head of the loop from taking a quote inside the inner
      // quotation as the end.
      s.delimiters.push_back(0);
      take();
      continue;
    }
    if (c == 0x201D && s.top() == 0) {
      s.delimiters.pop_back();
      take();
      continue;
    }
    // A container inside the value is copied whole.
    if (s.container_follows ||
        (c == '{' && ctx == ParseContext::ObjectValue && p.peek(-1) != '\\' &&
         identifier_then_colon(p, skip_whitespace_offset(p, 1)))) {
      if ((c == '(' || c == '[' || c == '{') && !s.ends_with('\\')) {
        if (auto end = balanced_container_end(p, 0)) {
          // Appended directly, not through push_char: a balanced run leaves no bracket open, so
          // brace_depth has nothing to count.
          for (std::size_t k = 0; k < *end; ++k) platform::utf8::append_code_point(s.acc, p.chars[p.position + k]);
          p.position += *end;
          s.container_follows = false;
          s.bracket_stack.clear();
          continue;
        }
      }
    }
    // A comma in an object value: the next member, or content?
    if (c == ',' && ctx == ParseContext::ObjectValue && !s.container_follows && s.bracket_stack.empty()) {
      // Once a look-ahead has found no further delimiter, later commas count as content without
      // looking again. A Member verdict leaves the comma unread for the caller.
      const AfterComma a = s.no_future_delimiter_seen ? AfterComma::String : classify_after_comma(p);
      if (a == AfterComma::Member) break;
      if (a == AfterComma::Container) s.container_follows = true;
      if (a == AfterComma::StringNoFutureDelimiter) s.no_future_delimiter_seen = true;
      take();
      continue;
    }
    // Brackets opened inside the string are tracked to their closers.
    if (c == '[' || c == '{') {
      if (s.container_follows) {
        s.container_follows = false;
        // Reached when the container was not copied whole. While this stack holds anything, commas
        // skip the member test above, so `[1, 2` does not split the string.
        s.bracket_stack.push_back(c);
      } else if (!s.bracket_stack.empty()) {
        s.bracket_stack.push_back(c);
      }
    } else if ((c == ']' || c == '}') && !s.bracket_stack.empty() && s.bracket_stack.back() == (c == ']' ? U'[' : U'{')) {
      s.bracket_stack.pop_back();
      take();
      continue;
    }
    // A closing brace in an object value, unless the quote is still to come.
    if (c == '}' && ctx == ParseContext::ObjectValue && !s.ends_with(r)) {
      if (s.brace_depth > 0) {
        take();
        continue;
      }
      const bool b = p.peek(1) == '\\';
      const std::size_t size_left = p.size() - p.position;
      const std::size_t ro = find_char_cached(p, std::u32string_view(&r, 1), 1);
      bool stop = false;
      // The next right delimiter decides. With a comma, a brace or the end behind it, it looks
      // like this string's own closer, and the brace is content. In `"x}, "b": 1` the next quote
      // has b behind it and the one after that a colon: those two enclose a key, so the string is
      // x.
      if (ro < size_left) {
        const char32_t after = p.peek(static_cast<std::int64_t>(skip_whitespace_offset(p, ro + 1)));
        if (!(after == ',' || after == '}' || after == kNoChar)) {
          const std::size_t lo = find_char_cached(p, std::u32string_view(&s.left, 1), ro + 1);
          if (lo < size_left) {
            const char32_t a2 = p.peek(static_cast<std::int64_t>(skip_whitespace_offset(p, lo + 1)));
            stop = (a2 == ':' || a2 == kNoChar) && !b;
          }
        }
      } else if (find_char_cached(p, U":", 1) < size_left) {
        stop = true;
      } else {
        const std::size_t i = skip_whitespace_offset(p, 1);
        const std::size_t j = find_char_cached(p, U"}", i);
        // With neither quote nor colon left, another brace close behind ends the string too: for
        // `x}}`, i and j are both 1.
        stop = j - i <= 1 && !b;
      }
      if (stop) break;
    }
    // A closing bracket in an array when no quote follows.
    if (c == ']' && p.has_context(ParseContext::Array) && !s.ends_with(r) &&
        find_char_cached(p, std::u32string_view(&r, 1), 0) >= p.size() - p.position)
      break;
    // A brace at the end, or before a code fence.
    if (c == '}' && ctx == ParseContext::ObjectValue) {
      if (only_whitespace_to_end(p, 1)) break;
      const std::size_t f = skip_whitespace_offset(p, 1);
      if (p.peek(static_cast<std::int64_t>(f)) == '`' && p.peek(static_cast<std::int64_t>(f + 1)) == '`' &&
          p.peek(static_cast<std::int64_t>(f + 2)) == '`') {
        if (!fence_after_brace_is_content(p, s, f)) break;
        take();
        continue;
      }
    }
    // Take the character; the checks below look at the next one.
    take();
    if (p.cur() == kNoChar) {
      stopped_at_end = true;
      break;
    }
    c = p.cur();
    // Escapes.
    if (s.ends_with('\\') && apply_escape(p, s)) continue;
    c = p.cur();
    // A colon in a quoted key ends it when no quoted value follows.
    if (c == ':' && !s.missing_quotes && p.innermost_is(ParseContext::ObjectKey)) {
      const std::size_t size_left = p.size() - p.position;
      const std::size_t lo = find_char_cached(p, std::u32string_view(&s.left, 1), 1);
      // The key may have lost its closing quote. In `{"a: "x"}` the quoted piece after the colon
      // has a brace behind it, so it is a value and the key is a. With no quote ahead at all, the
      // key ends here as well.
      if (lo >= size_left) break;
      const std::size_t ro = find_char_cached(p, std::u32string_view(&r, 1), lo + 1);
      if (ro < size_left) {
        const char32_t after = p.peek(static_cast<std::int64_t>(skip_whitespace_offset(p, ro + 1)));
        if (after == ',' || after == '}') break;
      }
    }
    // A quotation mark closes an inner quotation.
    if (c == '"' && s.top() == 0) {
      s.delimiters.pop_back();
      s.push_char(c);
      ++p.position;
      continue;
    }
    // The right delimiter: content, close, or stop elsewhere.
    if (c == r) {
      if (p.innermost_is(ParseContext::ObjectValue) && bracket_run_closes_later(p, s)) {
        s.push_char(c);
        ++p.position;
        continue;
      }
      if (!s.ends_with('\\')) {
        // Close has no branch: control returns to the head of the loop, where a right delimiter
        // under the position ends the read.
        const CloseDecision d = on_closing_delimiter(p, s);
        if (d == CloseDecision::Content) {
          s.push_char(p.cur());
          ++p.position;
          continue;
        }
        if (d == CloseDecision::Stop) break;
      }
    }
  }

  // The end of the string.
  if (p.deadline_error) return std::unexpected(*p.deadline_error);
  const char32_t stop = stopped_at_end ? kNoChar : p.cur();
  // An unquoted key stopped by white space needs a colon or comma next. For `foo bar: 1` the
  // position moves to bar and an empty string is returned, so foo is dropped.
  if (s.missing_quotes && p.innermost_is(ParseContext::ObjectKey) && stop != kNoChar && is_parser_whitespace(stop)) {
    skip_whitespace(p);
    if (p.cur() == kNoChar || (p.cur() != ':' && p.cur() != ',')) return JsonValue::string("");
  }
  const bool closed = stop != kNoChar && stop == s.right();
  if (closed) ++p.position;
  // Trailing white space survives only before a closing quote: `"ab "` keeps its space, an
  // unquoted or unclosed string loses it. A string ending in a line break is trimmed even when
  // closed.
  if (!closed || s.missing_quotes || (!s.acc.empty() && s.acc.back() == '\n')) {
    while (!s.acc.empty() && is_parser_whitespace(s.last())) s.pop_last();
  }
  return JsonValue::string(s.acc);
}

}  // namespace krel
