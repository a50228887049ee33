#pragma once
// The tolerant parser: reads text that is meant to be JSON but may be
// damaged into a value. The state below is shared by the readers of
// arrays, groups, strings and objects (one file each).
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "json_repair/json_value.h"
#include "json_repair/parse_schema.h"
#include "text/deadline.h"

namespace krel {

inline constexpr std::size_t kTolerantMaxDepth = 200;
inline constexpr std::string_view kNestingTooDeep = "Input nesting exceeds the supported parser recursion depth.";
inline constexpr std::string_view kLookaheadBudget =
    "Input exceeds the tolerant parser's look-ahead budget (256 characters per input character).";
// Look-ahead characters allowed per call: 256 per input character plus this.
inline constexpr std::uint64_t kLookaheadSlack = 16u << 20;

using ParseResult = std::expected<JsonValue, std::string>;

enum class ParseContext : std::uint8_t { ObjectKey = 0, ObjectValue = 1, Array = 2 };

// No character (end of input, or an index outside the input).
inline constexpr char32_t kNoChar = 0xFFFFFFFF;
inline constexpr std::size_t kNoContainerEnd = static_cast<std::size_t>(-1);

// The decoded input. A gap at the last insertion point makes an insertion
// near the previous one cheap, so splitting a long run of objects stays
// linear.
class CharBuffer {
 public:
  explicit CharBuffer(std::vector<char32_t> chars) : buf_(std::move(chars)), gap_begin_(buf_.size()), gap_end_(buf_.size()) {}
  std::size_t size() const { return buf_.size() - (gap_end_ - gap_begin_); }
  char32_t operator[](std::size_t i) const { return buf_[i < gap_begin_ ? i : i + (gap_end_ - gap_begin_)]; }
  // Inserts `c` before index `at`; returns the characters moved.
  std::size_t insert(std::size_t at, char32_t c);
  // Replaces [begin, end) by `with`.
  void replace(std::size_t begin, std::size_t end, const std::vector<char32_t>& with);

 private:
  std::size_t move_gap(std::size_t to);
  std::vector<char32_t> buf_;
  std::size_t gap_begin_, gap_end_;
};

// One memoised search: the first unescaped character of `pattern` from
// `start` on (absolute positions).
struct SearchEntry {
  std::array<char32_t, 6> pattern{};
  std::uint8_t pattern_len = 0;
  std::size_t start = 0;
  bool found = false;
  std::size_t found_at = 0;
};

// What one array element's quote pairing leaves for later quotes.
struct PairingEntry {
  std::size_t position;
  bool close;
};

struct JsonRepairParser {
  using NowFn = Deadline::Clock::time_point (*)();

  // `text` (UTF-8) must outlive the parser.
  JsonRepairParser(std::string_view text, bool strict, std::unique_ptr<SchemaParseHooks> schema = nullptr);

  CharBuffer chars;
  // The text the characters were decoded from; it stands for them until
  // the first edit (or from the start, when it is not valid UTF-8).
  std::string_view source;
  bool edited = false;
  std::vector<ParseContext> contexts;
  std::vector<ParseContext> pending_contexts;
  std::vector<SearchEntry> search_cache;
  // Where the container opening at an absolute position ends (just past its
  // closer), or kNoContainerEnd; a scan records every opener it pushed.
  std::unordered_map<std::size_t, std::size_t> container_ends;
  std::vector<std::size_t> scratch_quotes;
  std::vector<std::pair<bool, std::size_t>> scratch_segments;
  std::unique_ptr<SchemaParseHooks> schema;
  std::optional<std::string> deadline_error;
  Deadline deadline;
  NowFn now = &Deadline::Clock::now;  // tests inject their own clock
  std::size_t position = 0;
  std::size_t depth = 0;
  std::size_t comment_depth = 0;
  std::uint32_t deadline_tick = 0;
  bool strict = false;
  bool strict_attempt_enabled = true;
  bool strict_attempt_done = false;
  bool value_found = false;

  // Look-ahead work so far and its ceiling; past it every step fails.
  std::uint64_t work = 0;
  std::uint64_t work_limit = 0;

  // ---- character access ----
  std::size_t size() const { return chars.size(); }
  // The character at i; negative indexes count from the end.
  char32_t at(std::int64_t i) const {
    const auto n = static_cast<std::int64_t>(chars.size());
    if (i < 0) i += n;
    return (i < 0 || i >= n) ? kNoChar : chars[static_cast<std::size_t>(i)];
  }
  char32_t cur() const { return position < chars.size() ? chars[position] : kNoChar; }
  char32_t peek(std::int64_t offset) const { return at(static_cast<std::int64_t>(position) + offset); }

  // ---- contexts ----
  std::optional<ParseContext> innermost() const {
    return contexts.empty() ? std::nullopt : std::optional<ParseContext>(contexts.back());
  }
  bool innermost_is(ParseContext c) const { return !contexts.empty() && contexts.back() == c; }
  bool has_context(ParseContext c) const;
  void pop_context() {
    if (!contexts.empty()) contexts.pop_back();
  }

  // ---- limits and the clock ----
  // Counts look-ahead characters; past the budget the next step fails.
  void charge(std::size_t characters);
  // Once in 256 steps (or at once after a forced check) the clock is read.
  std::optional<std::string> deadline_step();
  void force_deadline_check() {
    if (deadline.limited()) deadline_tick = 255;
  }
  std::expected<void, std::string> enter_nesting();

  // ---- edits ----
  // Inserts `{` at `at` and puts the position just before it.
  void insert_open_brace(std::size_t at);
  void replace_text(std::size_t begin, std::size_t end, const std::vector<char32_t>& with);

  // ---- the schema context, lent out for one call ----
  template <typename F>
  auto with_schema(F&& f) {
    std::unique_ptr<SchemaParseHooks> ctx = std::move(schema);
    auto result = f(*ctx);
    schema = std::move(ctx);
    return result;
  }
};

// ---- character classes ----
bool is_parser_whitespace(char32_t c);
bool is_quote_char(char32_t c);
bool is_alnum_char(char32_t c);
inline bool is_ident_start(char32_t c) { return c == '_' || is_alnum_char(c); }
inline bool is_ident_char(char32_t c) { return c == '_' || c == '-' || is_alnum_char(c); }
// Starts a word at the top-level dispatch: an ASCII letter or an Alphabetic
// character from U+00AA on.
bool is_word_start(char32_t c);
char32_t simple_lower(char32_t c);

// ---- readers ----
ParseResult parse_top_level(JsonRepairParser& p);
ParseResult parse_with_schema(JsonRepairParser& p);
ParseResult parse_json_value(JsonRepairParser& p, const JsonValue* node, std::string_view path, bool apply, bool mark);
JsonValue parse_number_text(JsonRepairParser& p);
ParseResult parse_comment(JsonRepairParser& p, bool mark);
ParseResult parse_array(JsonRepairParser& p, const JsonValue* node, std::string_view path, char32_t closing);
ParseResult parse_string(JsonRepairParser& p);
ParseResult parse_object(JsonRepairParser& p, const JsonValue* node, std::string_view path);
// The group whose `(` is at the position; at the top level the line rules
// decide first (nothing when they do not hold: the caller skips the `(`).
std::optional<ParseResult> parse_group(JsonRepairParser& p, const JsonValue* node, std::string_view path, bool mark);
ParseResult parse_parenthesized(JsonRepairParser& p, const JsonValue* node, std::string_view path);
bool group_line_rules_hold(JsonRepairParser& p);

// Falsy values of the top level.
bool is_falsy(const JsonValue& v);

// ---- look-ahead (never moves the position; offsets relative to it) ----
std::size_t skip_to_character(JsonRepairParser& p, std::u32string_view characters, std::size_t offset);
std::size_t skip_whitespace_offset(JsonRepairParser& p, std::size_t offset);
void skip_whitespace(JsonRepairParser& p);
bool comma_adjacent(JsonRepairParser& p);
std::size_t find_char_cached(JsonRepairParser& p, std::u32string_view pattern, std::size_t offset);
std::size_t skip_whitespace_and_comments(JsonRepairParser& p, std::size_t offset);
bool only_whitespace_between(JsonRepairParser& p, std::size_t n);
bool identifier_then_colon(JsonRepairParser& p, std::size_t offset);
bool key_follows_at(JsonRepairParser& p, std::size_t offset);
bool comma_then_key_follows(JsonRepairParser& p, std::size_t offset);
std::optional<std::size_t> balanced_container_end(JsonRepairParser& p, std::size_t offset);

enum class AfterComma { Member, String, StringNoFutureDelimiter, Container };
AfterComma classify_after_comma(JsonRepairParser& p);
std::string_view after_comma_label(AfterComma a);

// Whether the input character at absolute index i is preceded by an odd run
// of backslashes.
bool escaped_at(JsonRepairParser& p, std::size_t i);

}  // namespace krel
