/*
 * Turns damaged JSON text into a JsonValue by decoding it to code points and moving one shared
 * position over them. The top-level functions call parse_json_value in a loop; it picks a reader
 * by the next character and passes the result to the schema hooks when a schema applies. The
 * readers share the position, the context stack, the look-ahead caches and a work budget. Edits
 * must go through insert_open_brace or replace_text, because both bring the cached absolute
 * positions up to date. An exceeded budget or deadline is only recorded, and surfaces at the next
 * deadline_step.
 */
#include "json_repair/parser.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

#include <unicode/uchar.h>

#include "json_repair/integer_text.h"
#include "json_repair/repair_driver.h"
#include "json_repair/value_compare.h"
#include "platform/json/number_text.h"
#include "platform/unicode_props.h"
#include "platform/utf8.h"

namespace krel {

// ---- the decoded input ------------------------------------------------------

std::size_t CharBuffer::move_gap(std::size_t to) {
  // The gap keeps its width; only the characters between its old and new place cross it. With the
  // gap at 10 to 14 and `to` at 7, the three characters from 7 go to 11 and the gap becomes 7 to
  // 11.
  const std::size_t gap = gap_end_ - gap_begin_;
  std::size_t moved = 0;
  if (to < gap_begin_) {
    moved = gap_begin_ - to;
    // The ranges overlap whenever more characters move than the gap is wide, hence memmove.
    std::memmove(buf_.data() + to + gap, buf_.data() + to, moved * sizeof(char32_t));
  } else if (to > gap_begin_) {
    moved = to - gap_begin_;
    std::memmove(buf_.data() + gap_begin_, buf_.data() + gap_end_, moved * sizeof(char32_t));
  }
  gap_begin_ = to;
  gap_end_ = to + gap;
  return moved;
}

// The result is the cost that insert_open_brace charges to the budget. An insertion directly after
// the previous one finds the gap in place and costs 0; one that has to grow the buffer costs the
// whole length.
std::size_t CharBuffer::insert(std::size_t at, char32_t c) {
  if (gap_begin_ == gap_end_) {
    // Grow: the gap goes at the insertion point, sized after the text.
    const std::size_t n = size();
    // A text of 1000 characters gets room for 500 insertions and one of 10 gets room for 16, so
    // reallocation stays rare however long the text is.
    const std::size_t gap = std::max<std::size_t>(16, n / 2);
    std::vector<char32_t> grown(n + gap);
    for (std::size_t i = 0; i < at; ++i) grown[i] = (*this)[i];
    for (std::size_t i = at; i < n; ++i) grown[i + gap] = (*this)[i];
    buf_ = std::move(grown);
    gap_begin_ = at;
    gap_end_ = at + gap;
    buf_[gap_begin_++] = c;
    return n;
  }
  const std::size_t moved = move_gap(at);
  buf_[gap_begin_++] = c;
  return moved;
}

// Needs begin <= end <= size(). The whole text is rebuilt whatever the size of the range, and no
// gap is left, so the next insert allocates again.
void CharBuffer::replace(std::size_t begin, std::size_t end, const std::vector<char32_t>& with) {
  std::vector<char32_t> out;
  out.reserve(size() - (end - begin) + with.size());
  for (std::size_t i = 0; i < begin; ++i) out.push_back((*this)[i]);
  out.insert(out.end(), with.begin(), with.end());
  for (std::size_t i = end; i < size(); ++i) out.push_back((*this)[i]);
  buf_ = std::move(out);
  gap_begin_ = gap_end_ = buf_.size();
}

namespace {

std::vector<char32_t> decode(std::string_view text) {
  std::vector<char32_t> out;
  // A code point takes at least one byte, so the byte count is room enough.
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) out.push_back(platform::utf8::next_code_point(text, pos));
  return out;
}

}  // namespace

JsonRepairParser::JsonRepairParser(std::string_view text, bool strict_mode, std::unique_ptr<SchemaParseHooks> ctx)
    : chars(decode(text)), source(text), schema(std::move(ctx)), strict(strict_mode) {
  // For 1000 characters this gives 256,000 + 16,777,216 = 17,033,216.
  work_limit = static_cast<std::uint64_t>(chars.size()) * 256 + kLookaheadSlack;
  // Ill-formed bytes were decoded as U+FFFD: only the characters say that.
  edited = !platform::utf8::is_valid(text);
}

bool JsonRepairParser::has_context(ParseContext c) const {
  return std::find(contexts.begin(), contexts.end(), c) != contexts.end();
}

// Only records the overrun, so look-ahead helpers can return plain offsets without an error path.
// An error already set is kept, so the first cause is the one reported.
void JsonRepairParser::charge(std::size_t characters) {
  work += characters;
  if (work > work_limit && !deadline_error) deadline_error = std::string(kLookaheadBudget);
}

std::optional<std::string> JsonRepairParser::deadline_step() {
  // A recorded failure is returned again at every later step, even without a deadline, because the
  // look-ahead budget uses the same field.
  if (deadline_error) return deadline_error;
  if (!deadline.limited()) return std::nullopt;
  ++deadline_tick;
  // force_deadline_check sets the tick to 255; the increment makes it 256, whose low eight bits
  // are zero, so that step reads the clock.
  if ((deadline_tick & 0xFF) != 0) return std::nullopt;
  if (auto expired = deadline.check_at(now())) {
    deadline_error = repair_deadline_text(*expired);
    return deadline_error;
  }
  return std::nullopt;
}

// Level 200 is accepted and level 201 fails. The caller lowers `depth` again once the container
// has been read.
std::expected<void, std::string> JsonRepairParser::enter_nesting() {
  if (++depth > kTolerantMaxDepth) return std::unexpected(std::string(kNestingTooDeep));
  return {};
}

void JsonRepairParser::insert_open_brace(std::size_t at) {
  // The text before `at` is unchanged; an entry that only saw that text, or
  // only text after `at` that keeps its escapes, stays valid (shifted).
  std::erase_if(search_cache, [&](SearchEntry& e) {
    // A match before the insertion point cannot change. An entry without a match depends on all
    // the text after its start, so it never passes here.
    if (e.found && at > e.found_at) return false;
    if (at < e.start) {
      bool only_backslashes = true;
      for (std::size_t i = at; i < e.start && only_backslashes; ++i) only_backslashes = chars[i] == '\\';
      if (only_backslashes) return true;  // the brace would cut the escape run before the start
      // With a brace inserted at 4, a search from 10 that matched at 14 becomes a search from 11
      // that matched at 15.
      ++e.start;
      if (e.found) ++e.found_at;
      return false;
    }
    return true;  // the edit lies inside the searched span
  });
  // Both the keys and the values are absolute positions, and they are not shifted as the searches
  // are, so the whole map goes.
  container_ends.clear();
  edited = true;
  charge(chars.insert(at, U'{'));
  position = at == 0 ? 0 : at - 1;
  force_deadline_check();
}

// The length may change by any amount, so no cached position is kept. `position` is not adjusted
// here; keeping it in step is up to the caller.
void JsonRepairParser::replace_text(std::size_t begin, std::size_t end, const std::vector<char32_t>& with) {
  charge(chars.size());
  chars.replace(begin, end, with);
  edited = true;
  search_cache.clear();
  container_ends.clear();
  force_deadline_check();
}

// ---- character classes --------------------------------------------------------

namespace {

// The parser's white space below U+0100 (U+001C to U+001F included, unlike
// the White_Space property); the few above are tested one by one.
constexpr std::array<bool, 256> kLowWhitespace = [] {
  std::array<bool, 256> t{};
  for (char32_t c : {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x1C, 0x1D, 0x1E, 0x1F, 0x20, 0x85, 0xA0}) t[c] = true;
  return t;
}();

}  // namespace

bool is_parser_whitespace(char32_t c) {
  if (c < 0x100) return kLowWhitespace[c];
  return c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

bool is_quote_char(char32_t c) { return c == '"' || c == '\'' || c == 0x201C || c == 0x201D; }

bool is_alnum_char(char32_t c) {
  // Setting bit 0x20 folds `A` (0x41) to `a` (0x61), while `[` becomes `{`, which lies beyond `z`,
  // so one range test covers both cases.
  if (c < 0x80) return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
  if (c == kNoChar) return false;
  return platform::unicode::is_alphanumeric(c);
}

bool is_word_start(char32_t c) {
  if (c < 0x80) return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
  return c >= 0xAA && c != kNoChar && platform::unicode::is_alphabetic(c);
}

char32_t simple_lower(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  // kNoChar is not a code point, so it must not reach the Unicode lookup; it comes back unchanged.
  if (c == kNoChar) return c;
  return static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
}

// Decides which results read_top_level drops or overwrites. Negative zero counts as falsy, both as
// a float and as big integer text; NaN does not, since it compares unequal to zero.
bool is_falsy(const JsonValue& v) {
  switch (v.kind()) {
    case JsonKind::Null: case JsonKind::Missing: return true;
    case JsonKind::Bool: return !v.as_bool();
    case JsonKind::Int: return v.as_int() == 0;
    case JsonKind::BigInt: return v.text() == "0" || v.text() == "-0";
    case JsonKind::Float: return v.as_float() == 0.0;
    case JsonKind::String: return v.text().empty();
    case JsonKind::Array: return v.as_array().empty();
    case JsonKind::Object: return v.as_object().empty();
  }
  return false;
}

// ---- look-ahead helpers -------------------------------------------------------

bool escaped_at(JsonRepairParser& p, std::size_t i) {
  // One or three backslashes before the character escape it; two are an escaped backslash and
  // leave it free.
  std::size_t run = 0;
  while (i > run && p.chars[i - run - 1] == '\\') ++run;
  p.charge(run);
  return run % 2 == 1;
}

std::size_t skip_to_character(JsonRepairParser& p, std::u32string_view characters, std::size_t offset) {
  const std::size_t n = p.size();
  std::size_t i = p.position + offset;
  // A start past the end yields the distance to the end, or 0 when the position is already beyond
  // it.
  if (i >= n) return n - std::min(n, p.position);
  // The search may start right after a backslash, so the first escape state comes from the text
  // before it; the loop then carries it forward.
  bool escaped = escaped_at(p, i);
  const std::size_t begin = i;
  for (; i < n; ++i) {
    const char32_t c = p.chars[i];
    if (!escaped && characters.find(c) != std::u32string_view::npos) break;
    escaped = c == '\\' && !escaped;
  }
  const std::size_t covered = i - begin;
  p.charge(covered);
  // One step that scans this far can take much longer than a usual one, so the clock is read at
  // the next step instead of up to 256 steps later.
  if (covered >= 1024) p.force_deadline_check();
  // Without a match `i` is the end of the text, so position plus the result equals size().
  return i - p.position;
}

std::size_t skip_whitespace_offset(JsonRepairParser& p, std::size_t offset) {
  std::size_t i = p.position + offset;
  const std::size_t begin = i;
  while (i < p.size() && is_parser_whitespace(p.chars[i])) ++i;
  p.charge(i - begin);
  return i - p.position;
}

// Unlike skip_whitespace_offset, this moves the position and charges nothing to the budget.
void skip_whitespace(JsonRepairParser& p) {
  while (p.position < p.size() && is_parser_whitespace(p.chars[p.position])) ++p.position;
}

// Looks across white space in both directions, because the value before may have ended on either
// side of its comma.
bool comma_adjacent(JsonRepairParser& p) {
  const std::size_t ahead = skip_whitespace_offset(p, 0);
  if (p.peek(static_cast<std::int64_t>(ahead)) == ',') return true;
  std::size_t i = p.position;
  while (i > 0 && is_parser_whitespace(p.chars[i - 1])) --i;
  p.charge(p.position - i);
  return i > 0 && p.chars[i - 1] == ',';
}

// ---- the value reader -------------------------------------------------------

namespace {

struct Resolution {
  bool resolved = false;
  JsonValue node;
};

// Common exit for values that were read. The repair runs only if the schema node was resolved, the
// caller asked for it with `apply` and the hooks are present. `mark` tells the salvage loop that a
// value was read, not just the end of the text.
ParseResult finish_parsed_value(JsonRepairParser& p, JsonValue value, const Resolution& r, std::string_view path,
                                bool apply, bool mark) {
  if (mark) p.value_found = true;
  if (r.resolved && apply && p.schema)
    return p.with_schema([&](SchemaParseHooks& ctx) { return ctx.repair_to_schema(std::move(value), r.node, path, 0); });
  return value;
}

// Position 0 only: the first container must close and be followed by
// something other than a comma.
bool strict_attempt_allowed_at_start(JsonRepairParser& p) {
  // Matches brackets only, without checking the JSON between them. `{"a": 1} done` passes; `[1],
  // [2]` fails on the comma, `[1]` because nothing follows it and `[1}` on the mismatch.
  std::vector<char32_t> stack;
  bool in_string = false;
  const std::size_t n = p.size();
  for (std::size_t i = 0; i < n; ++i) {
    const char32_t c = p.chars[i];
    if (in_string) {
      // Stepping over the escaped character keeps `\"` from ending the string.
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      stack.push_back(c);
    } else if (c == ']' || c == '}') {
      if (stack.empty() || stack.back() != (c == ']' ? U'[' : U'{')) {
        p.charge(i);
        return false;
      }
      stack.pop_back();
      if (stack.empty()) {
        std::size_t j = i + 1;
        while (j < n && is_parser_whitespace(p.chars[j])) ++j;
        p.charge(j);
        return j < n && p.chars[j] != ',';
      }
    }
  }
  p.charge(n);
  return false;
}

std::optional<ParseResult> try_strict_attempt(JsonRepairParser& p, const Resolution& r, std::string_view path,
                                              bool apply, bool mark) {
  // One attempt is made per parser, and only outside containers. A refusal by the check at
  // position 0 does not use it up, so a later top-level container can still be tried.
  if (!p.strict_attempt_enabled || p.strict_attempt_done || !p.contexts.empty()) return std::nullopt;
  if (p.position == 0 && !strict_attempt_allowed_at_start(p)) return std::nullopt;
  p.strict_attempt_done = true;
  std::optional<platform::json::StrictDecoded> decoded;
  // After an edit only `chars` holds the current text, so the rest is encoded as UTF-8 again for
  // the strict reader.
  if (!p.edited) {
    decoded = platform::json::strict_decode_at(p.source, p.position);
  } else {
    std::string rest;
    rest.reserve(p.size() - p.position);
    for (std::size_t i = p.position; i < p.size(); ++i) platform::utf8::append_code_point(rest, p.chars[i]);
    decoded = platform::json::strict_decode_at(rest, 0);
  }
  p.charge(p.size() - p.position);
  // The position has not moved yet, so the tolerant readers start at the same bracket.
  if (!decoded) return std::nullopt;
  p.position += decoded->characters;
  return finish_parsed_value(p, std::move(decoded->value), r, path, apply, mark);
}

ParseResult parse_json_value_here(JsonRepairParser& p, const JsonValue* node, std::string_view path, bool apply,
                                  bool mark) {
  Resolution r;
  // A schema of `true` accepts everything, so it is handled like having no schema.
  if (p.schema && node && !(node->is_bool() && node->as_bool())) {
    auto target = p.with_schema([&](SchemaParseHooks& ctx) { return ctx.resolve_schema_ref(*node); });
    if (!target) return std::unexpected(std::move(target.error()));
    if (target->kind == SchemaTarget::Kind::RejectAll) return std::unexpected(std::string(kSchemaRejectsAll));
    if (target->kind == SchemaTarget::Kind::Resolved) {
      r.resolved = true;
      r.node = std::move(target->node);
    }
  }
  const JsonValue* inner = r.resolved ? &r.node : nullptr;
  const std::string_view inner_path = r.resolved ? path : std::string_view("$");

  // Characters that start nothing are stepped over one by one. Words and numbers count only inside
  // a container, so in `Result: {"a": 1}` the leading text is skipped and the object is read.
  for (;;) {
    if (auto failure = p.deadline_step()) return std::unexpected(std::move(*failure));
    const char32_t c = p.cur();
    // The end of the text gives an empty string and leaves `value_found` false, which is how the
    // salvage loop tells it from a real empty string.
    if (c == kNoChar) return JsonValue::string("");
    if (c == '[' || c == '{') {
      if (auto strict_read = try_strict_attempt(p, r, path, apply, mark)) return std::move(*strict_read);
    }
    const bool nested = !p.contexts.empty();
    if (c == '(') {
      // No group means the `(` is ordinary text and is skipped. The group reader was handed `mark`
      // itself, so finish_parsed_value gets false.
      if (auto group = parse_group(p, inner, inner_path, mark)) {
        if (!*group) return std::move(*group);
        return finish_parsed_value(p, std::move(**group), r, path, apply, false);
      }
      ++p.position;
      continue;
    }
    if (c == '[' || c == '{') {
      ++p.position;
      if (auto entered = p.enter_nesting(); !entered) return std::unexpected(std::move(entered.error()));
      ParseResult v = c == '[' ? parse_array(p, inner, inner_path, U']') : parse_object(p, inner, inner_path);
      --p.depth;
      if (!v) return v;
      return finish_parsed_value(p, std::move(*v), r, path, apply, mark);
    }
    if (nested && (is_quote_char(c) || is_word_start(c))) {
      ParseResult v = parse_string(p);
      if (!v) return v;
      return finish_parsed_value(p, std::move(*v), r, path, apply, mark);
    }
    if (nested && ((c >= '0' && c <= '9') || c == '-' || c == '.')) {
      return finish_parsed_value(p, parse_number_text(p), r, path, apply, mark);
    }
    if (c == '#' || c == '/') {
      // At the top level parse_comment reads the value after the comment by calling back into this
      // reader, so comments separated by stray text nest. This counter bounds that recursion,
      // which `depth` does not see.
      if (++p.comment_depth > kTolerantMaxDepth) {
        --p.comment_depth;
        return std::unexpected(std::string(kNestingTooDeep));
      }
      ParseResult v = parse_comment(p, mark);
      --p.comment_depth;
      if (!v) return v;
      // parse_comment reads the following value without a schema, so the schema is applied here.
      // Passing false for `mark` keeps a comment with nothing after it from counting as a value.
      return finish_parsed_value(p, std::move(*v), r, path, apply, false);
    }
    ++p.position;
  }
}

}  // namespace

ParseResult parse_json_value(JsonRepairParser& p, const JsonValue* node, std::string_view path, bool apply, bool mark) {
  if (mark) p.value_found = false;
  if (!p.pending_contexts.empty()) {
    std::vector<ParseContext> pending;
    // Emptying the pending list first makes the recursive call take the direct path. Afterwards as
    // many contexts are popped as were pushed, stopping early if the stack has been emptied
    // meanwhile.
    pending.swap(p.pending_contexts);
    p.contexts.insert(p.contexts.end(), pending.begin(), pending.end());
    ParseResult v = parse_json_value(p, node, path, apply, mark);
    for (std::size_t i = 0; i < pending.size() && !p.contexts.empty(); ++i) p.contexts.pop_back();
    return v;
  }
  return parse_json_value_here(p, node, path, apply, mark);
}

// ---- numbers and comments -------------------------------------------------------

JsonValue parse_number_text(JsonRepairParser& p) {
  // In an array a comma separates elements. Elsewhere it is collected with the digits, so `1,234`
  // as an object value ends up as the string `1,234`.
  const bool in_array = p.innermost_is(ParseContext::Array);
  const std::size_t start = p.position;
  std::string text;
  for (;;) {
    const char32_t c = p.cur();
    // Digit separators are dropped: `1_000` reads as 1000.
    if (c == '_') {
      ++p.position;
      continue;
    }
    const bool number_char = (c >= '0' && c <= '9') || c == '-' || c == '.' || c == 'e' || c == 'E' || c == '/' ||
                             c == ',';
    if (!number_char || (c == ',' && in_array)) break;
    text.push_back(static_cast<char>(c));
    ++p.position;
  }
  // A letter straight after the digits means this was text such as `12abc`, so the string reader
  // starts over from the first character.
  if (is_word_start(p.cur())) {
    p.position = start;
    auto word = parse_string(p);
    return word ? std::move(*word) : JsonValue::string("");
  }
  // A single trailing separator or unfinished exponent goes back to the input: `12,` gives 12 and
  // leaves the position on the comma for the object reader.
  if (!text.empty()) {
    const char last = text.back();
    if (last == ',' || last == '-' || last == '/' || last == 'e' || last == 'E') {
      text.pop_back();
      --p.position;
    }
  }
  if (text.find(',') != std::string::npos) return JsonValue::string(text);
  if (text.find_first_of(".eE") != std::string::npos) {
    if (auto d = platform::json::number_text_to_double(text)) return JsonValue::floating(*d);
    return JsonValue::string(text);
  }
  std::int64_t i = 0;
  const char* b = text.data();
  const char* e = b + text.size();
  if (!text.empty() && text != "-") {
    // The whole text must convert. `1/2` stops at the slash, and a number beyond 64 bits reports
    // an overflow; both move on to the big integer test and, if that fails too, stay strings.
    auto [ptr, ec] = std::from_chars(b, e, i);
    if (ec == std::errc() && ptr == e) return JsonValue::integer(i);
  }
  if (auto canonical = canonical_integer_text(text)) return JsonValue::big_integer(*canonical);
  return JsonValue::string(text);
}

ParseResult parse_comment(JsonRepairParser& p, bool mark) {
  for (;;) {
    const char32_t c = p.cur();
    if (c == '#') {
      // The whole stack is checked, not just the innermost context, so a `]` ends the comment even
      // inside an object within an array. The ending character is left for the container's reader.
      const bool arr = p.has_context(ParseContext::Array);
      const bool val = p.has_context(ParseContext::ObjectValue);
      const bool key = p.has_context(ParseContext::ObjectKey);
      for (;;) {
        const char32_t d = p.cur();
        if (d == kNoChar || d == '\n' || d == '\r' || (arr && d == ']') || (val && d == '}') || (key && d == ':'))
          break;
        ++p.position;
      }
    } else if (p.peek(1) == '*') {
      p.position += 2;
      // The opening `*` counts, so `/*/` is a whole comment.
      for (;;) {
        const char32_t d = p.cur();
        if (d == kNoChar) break;
        ++p.position;
        if (d == '/' && p.at(static_cast<std::int64_t>(p.position) - 2) == '*') break;
      }
    } else if (p.peek(1) == '/') {
      // Unlike a `#` comment, this one runs to the end of the line even inside a container, taking
      // any closing bracket on that line with it.
      p.position += 2;
      while (p.cur() != kNoChar && p.cur() != '\n' && p.cur() != '\r') ++p.position;
    } else {
      ++p.position;
    }
    // Inside a container the comment itself yields an empty string, and the enclosing reader
    // carries on from the position after it.
    if (!p.contexts.empty()) return JsonValue::string("");
    skip_whitespace(p);
    // Comments that follow each other directly are handled by looping, so they add nothing to
    // `comment_depth`.
    if (p.cur() == '#' || p.cur() == '/') continue;
    return parse_json_value(p, nullptr, "$", true, mark);
  }
}

// ---- the top level --------------------------------------------------------------

namespace {

ParseResult read_top_level(JsonRepairParser& p, const JsonValue* root) {
  ParseResult first = parse_json_value(p, root, "$", true, false);
  if (!first) return first;
  if (p.position >= p.size()) return first;
  std::vector<JsonValue> kept;
  kept.push_back(std::move(*first));
  while (p.position < p.size()) {
    // Contexts left over from the previous value would make this one look nested, and stray words
    // would then be read as strings.
    p.contexts.clear();
    p.pending_contexts.clear();
    const std::size_t before = p.position;
    // Asked before the read, since reading moves the position past the comma.
    const bool comma = comma_adjacent(p);
    ParseResult v = parse_json_value(p, root, "$", true, false);
    if (!v) return v;
    if (p.strict && p.position > before)
      return std::unexpected(std::string("Multiple top-level JSON elements found in strict mode."));
    if (is_falsy(*v)) {
      // The falsy result is dropped. This step may put the position one past the end, which cur()
      // reports as kNoChar.
      p.position += 1;
      continue;
    }
    // Without a comma, a value for which json_same_shape holds replaces the one before it, as a
    // later version of the same thing. With a comma both are kept, unless the earlier one is
    // falsy.
    if (!comma && json_same_shape(kept.back(), *v)) kept.back() = std::move(*v);
    else if (is_falsy(kept.back())) kept.back() = std::move(*v);
    else kept.push_back(std::move(*v));
  }
  // A single remaining value is returned as it is; only two or more are wrapped in an array.
  if (kept.size() == 1) return std::move(kept.front());
  JsonArray out;
  for (auto& v : kept) out.push_back(std::move(v));
  return JsonValue::array(std::move(out));
}

}  // namespace

ParseResult parse_top_level(JsonRepairParser& p) { return read_top_level(p, nullptr); }

ParseResult parse_with_schema(JsonRepairParser& p) {
  static constexpr std::string_view kNeedsSchema = "parse_with_schema requires a schema";
  if (!p.schema) return std::unexpected(std::string(kNeedsSchema));
  // The context keeps the schema on the heap: the reference outlives each loan.
  const JsonValue& root = p.schema->root_schema();
  // Without salvage each value is repaired as it is read and the first failure ends the call. The
  // loop below instead tries one fragment after another and returns the first that fits.
  if (!p.schema->salvage()) return read_top_level(p, &root);
  std::optional<std::string> remembered;
  while (p.position < p.size()) {
    p.contexts.clear();
    p.pending_contexts.clear();
    // `apply` is false so that the fragment comes back before its top-level repair; a failed
    // repair below then costs only this fragment. `mark` makes the call report through
    // `value_found`.
    ParseResult v = parse_json_value(p, &root, "$", false, true);
    if (!v) return v;
    // Only text without a value was left, so the result is the last fragment's error, or an empty
    // string if there was no fragment.
    if (!p.value_found) break;
    std::expected<JsonValue, std::string> repaired = std::unexpected(std::string(kNeedsSchema));
    if (p.schema) {
      repaired = p.with_schema([&](SchemaParseHooks& ctx) -> std::expected<JsonValue, std::string> {
        auto r = ctx.repair_to_schema(std::move(*v), root, "$", 0);
        if (!r) return r;
        if (auto ok = ctx.validate_against_schema(*r, root); !ok) return std::unexpected(std::move(ok.error()));
        return r;
      });
    }
    if (repaired) return std::move(*repaired);
    // The deadline and the step budget end the call; salvage never absorbs them.
    if (is_final_repair_failure(repaired.error())) return std::unexpected(std::move(repaired.error()));
    remembered = std::move(repaired.error());
    if (p.position >= p.size()) return std::unexpected(std::move(*remembered));
    if (p.schema)
      p.schema->log_action({"skip_fragment", "$", "Skipped fragment: it did not match the schema while salvaging",
                            std::nullopt, std::nullopt, std::nullopt});
  }
  if (remembered) return std::unexpected(std::move(*remembered));
  return JsonValue::string("");
}

// Picks the schema for one array element. With a tuple of two entries, indexes 0 and 1 use their
// own entry and index 2 onwards falls to `additional_items`.
ItemSchema item_schema_at(const ArrayItemSchemas* schemas, std::size_t index) {
  ItemSchema out;
  if (!schemas) return out;
  // Without a tuple all elements share `items`; if that is not an object, `true` is used, which
  // accepts anything.
  if (!schemas->tuple) {
    out.node = schemas->items && schemas->items->is_object() ? *schemas->items : JsonValue::boolean(true);
    return out;
  }
  if (index < schemas->tuple->size()) {
    const JsonValue& e = (*schemas->tuple)[index];
    if (e.is_null()) return out;
    if (e.is_bool() || e.is_object()) {
      out.node = e;
      return out;
    }
    // A tuple entry that is neither null, boolean nor object cannot be a schema, so the caller
    // gets a status instead of a node.
    out.status = ItemSchema::Status::Failed;
    return out;
  }
  const auto& extra = schemas->additional_items;
  // An object here describes the extra elements and `false` forbids them; if it is absent or
  // anything else, they are accepted.
  if (extra && extra->is_object()) out.node = *extra;
  else if (extra && extra->is_bool() && !extra->as_bool()) out.status = ItemSchema::Status::NotAllowed;
  else out.node = JsonValue::boolean(true);
  return out;
}

}  // namespace krel
