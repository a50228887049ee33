// The tolerant parser: one table of damaged texts per rule group, the
// comma classification, container scans, the search memo across edits,
// the deadline tick and the work bound on hostile input.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "json_repair/parser.h"
#include "json_repair/repair_driver.h"

namespace {

using Case = std::pair<std::string, std::string>;

// The tolerant parser's reading of `text` as canonical text; '' for the
// empty string, "error: ..." for a failure.
std::string tolerant(std::string_view text, bool strict = false) {
  krel::JsonRepairParser parser(text, strict);
  auto value = krel::parse_top_level(parser);
  if (!value) return "error: " + value.error();
  // Text with no usable container reads as an empty string. The '' form keeps that result apart
  // from a nested empty string, which prints as two double quotes.
  if (value->is_string() && value->text().empty()) return "''";
  std::string out;
  krel::dumps_value(out, *value, false);
  return out;
}

// The damaged text is streamed into the failure message, since the cases share one source line and
// could not be told apart otherwise.
void expect_table(const std::vector<Case>& cases, bool strict = false) {
  for (const auto& [text, expected] : cases) EXPECT_EQ(tolerant(text, strict), expected) << text;
}

// What stands between two top-level values decides whether both survive. Two objects with the same
// key and no comma yield the second one, a comma collects both in an array, and an object followed
// by a non-empty array also keeps both. Scalars outside a container are treated as prose.
TEST(TolerantParser, TopLevel) {
  // The last two rows mark the depth limit: 200 nested arrays parse, and the 201st opener gives an
  // error text instead of deeper recursion.
  expect_table({
      {R"(Here is the result: {"a": 1} Thanks)", R"({"a": 1})"},
      {R"({"a": 1} {"a": 2})", R"({"a": 2})"},
      {R"({"a": 1}, {"a": 2})", R"([{"a": 1}, {"a": 2}])"},
      {R"([] {"a": 1})", R"({"a": 1})"},
      {R"({"a": 1} null)", R"({"a": 1})"},
      {R"({"a": 1} [2])", R"([{"a": 1}, [2]])"},
      {"value: 123", "''"},
      {R"(value: "text")", "''"},
      {"123", "''"},
      {"", "''"},
      {"# note\n{\"a\": 1}", R"({"a": 1})"},
      {"// c\n/* d */ [1]", "[1]"},
      {std::string(200, '[') + std::string(200, ']'), std::string(200, '[') + std::string(200, ']')},
      {std::string(201, '['), "error: Input nesting exceeds the supported parser recursion depth."},
  });
}

// A comma inside a number depends on the container. As an object value 1,000 is kept whole as a
// string, while in an array the comma separates, so the items are 1 and 000, which reads as 0.
TEST(TolerantParser, Numbers) {
  // Integers too long for 64 bits keep their digits. A lone minus sign yields no item, leading
  // zeros are dropped, and an exponent without digits splits off, so 1e becomes 1 and the string
  // e.
  expect_table({
      {"[12abc, 1_000, +5, .5, 1/2]", R"(["12abc", 1000, 5, 0.5, "1/2"])"},
      {R"({"a": 1,000})", R"({"a": "1,000"})"},
      {"[1,000]", "[1, 0]"},
      {"[99999999999999999999", "[99999999999999999999]"},
      {"[-0012, -]", "[-12]"},
      {"[1e]", R"([1, "e"])"},
      {"[1e5, 2E-2, 5.]", "[100000.0, 0.02, 5.0]"},
      {"[1-2]", R"(["1-2"])"},
  });
}

// The comma tells a meant empty string from a stray pair of quotes: it is kept in ["", 1] and
// dropped in ["" 1]. Likewise bare dots are an elision and vanish, but quoted dots are data.
TEST(TolerantParser, Arrays) {
  // A wrong closer still ends the array. A key with a colon inside an array opens an object there,
  // unless the array sits in an object that lacks its closing bracket: then "b": 2 goes back to
  // the enclosing object, next to k.
  expect_table({
      {"[1 2 3]", "[1, 2, 3]"},
      {"[1,,2,]", "[1, 2]"},
      {"[1, ..., 5]", "[1, 5]"},
      {R"(["...", 5])", R"(["...", 5])"},
      {R"(["", 1])", R"(["", 1])"},
      {R"(["" 1])", "[1]"},
      {"[1, # c ] 2]", R"([1, ""])"},
      {"[1, 2", "[1, 2]"},
      {"[1, 2}", "[1, 2]"},
      {R"({"a": [1, 2)", R"({"a": [1, 2]})"},
      {R"([{"a": 1}}])", R"([{"a": 1}])"},
      {R"(["a": 1])", R"([{"a": 1}])"},
      {R"({"k": [{"x": 1}, "b": 2})", R"({"k": [{"x": 1}], "b": 2})"},
      {R"(["a" "b"])", R"(["a", "b"])"},
  });
}

// As in Python, the comma makes the sequence: (1) is the number 1, while (1,) is an array of one
// item.
TEST(TolerantParser, Groups) {
  // At top level a group counts when nothing else shares its line, so (1, 2) followed by a newline
  // and more is read, but (1, 2) and more is prose. Inside a group a foreign closer is skipped,
  // which is why (1, 2] 3) has three items.
  expect_table({
      {"(1, 2)", "[1, 2]"},
      {"(1)", "1"},
      {"(1,)", "[1]"},
      {"()", "[]"},
      {"(true)", "true"},
      {"(None)", "null"},
      {"(1, 2", "[1, 2]"},
      {"[(1, 2), 3]", "[[1, 2], 3]"},
      {"(1, 2] 3)", "[1, 2, 3]"},
      {"  (1, 2)  \nmore", "[1, 2]"},
      {"see (1) here", "''"},
      {"(1, 2) and more", "''"},
      {"(x)", "''"},
  });
}

// A quote inside a string is a delimiter or content depending on what follows it. Bare values face
// the same choice at a comma: hello, world stays one string because no member follows, whereas a
// comma before "b": 1 ends the value.
TEST(TolerantParser, Strings) {
  // Words such as True, None and NULL become literals when they stand whole, so trueish stays a
  // string. A surrogate pair joins into one character and a lone half becomes U+FFFD. The \f
  // escape is not decoded; its backslash is kept and escaped again on output.
  expect_table({
      {R"({"a": "say "hi" now"})", R"({"a": "say \"hi\" now"})"},
      {R"(["a "b" c"])", R"(["a \"b\" c"])"},
      {R"({"a": hello world, "b": 1})", R"({"a": "hello world", "b": 1})"},
      {R"({"a": hello, world})", R"({"a": "hello, world"})"},
      {R"({"a": True, "b": None, "c": trueish, "d": NULL})", R"({"a": true, "b": null, "c": "trueish", "d": null})"},
      {R"j({"a": f({x: 1}), "b": 2})j", R"j({"a": "f({x: 1})", "b": 2})j"},
      {R"({"a": "x})", R"({"a": "x"})"},
      {R"({"a": "abc   )", R"({"a": "abc"})"},
      {"{'a': 'b'}", R"({"a": "b"})"},
      {"{\"a\": \u201chi\u201d}", R"({"a": "hi"})"},
      {"{\"a\": \"\u201elow\u201d inner\"}", "{\"a\": \"\u201elow\u201d inner\"}"},
      {R"({"a": "x\ty\\z\x41\u00e9\ud83d\ude00\ud83d\f"})", "{\"a\": \"x\\ty\\\\zA\u00e9\U0001F600\uFFFD\\\\f\"}"},
      {"{\"a\": \"```json\n{\"b\": 1}\n```\"}", R"({"a": {"b": 1}})"},
      {R"({"a": bare "next": 1})", R"({"a": "bare", "next": 1})"},
      {R"({"a": "x, "b": 1})", R"({"a": "x", "b": 1})"},
      {"{_id: 1}", R"({"id": 1})"},
  });
}

// An array that follows a member without a key of its own is folded into that member's array.
// Plain lists are joined; if the member already holds rows, the new array is appended as another
// row.
TEST(TolerantParser, Objects) {
  // Loose cells after the rows are regrouped by row width. With rows of two, 5, 6 becomes [5, 6],
  // but a single 5 cannot fill a row and stays as it is. A repeated key overwrites after a comma;
  // without one, inside an array, it starts a new object, as if a brace had been lost.
  expect_table({
      {R"({"a": })", R"({"a": ""})"},
      {R"({"a": 1}, "b": 2})", R"({"a": 1, "b": 2})"},
      {R"({\"a\": \"b\"})", R"({"a": "b"})"},
      {R"({"a": [1, 2], [3, 4]})", R"({"a": [1, 2, 3, 4]})"},
      {R"({"a": [1, 2], [[3, 4]]})", R"({"a": [1, 2, 3, 4]})"},
      {R"({"t": [[1, 2]], [3, 4], [5, 6]})", R"({"t": [[1, 2], [3, 4], [5, 6]]})"},
      {R"({"t": [[1, 2], [3, 4], 5, 6], [7, 8]})", R"({"t": [[1, 2], [3, 4], [5, 6], [7, 8]]})"},
      {R"({"t": [[1, 2], 5], [7, 8]})", R"({"t": [[1, 2], 5, [7, 8]]})"},
      {R"({"a": 1, "a": 2})", R"({"a": 2})"},
      {R"([{"a": 1, "a": 2}])", R"([{"a": 2}])"},
      {R"([{"a": 1 "a": 2}])", R"([{"a": 1}, {"a": 2}])"},
      {R"([{"a": 1])", R"([{"a": 1}])"},
      {"{}", "{}"},
      {"{ }", "{}"},
      {"{ /* a: 1 */ }", "{}"},
      {R"({"a": "b" "c": 1})", R"({"a": "b", "c": 1})"},
      {"{key: 1, other: 'x'}", R"({"key": 1, "other": "x"})"},
      {R"({"a": 1, // c
"b": 2,})",
       R"({"a": 1, "b": 2})"},
      {R"({"name": "John", "age": 30)", R"({"name": "John", "age": 30})"},
  });
}

// Strict mode turns these repairs into errors. A single trailing space after [1] already counts as
// extra content. A duplicate key is refused in an object inside an array, while the same object at
// top level keeps the last value.
TEST(TolerantParser, StrictRefusals) {
  expect_table(
      {
          {R"({"a": 1} {"b": 2})", "error: Multiple top-level JSON elements found in strict mode."},
          {"[1] ", "error: Multiple top-level JSON elements found in strict mode."},
          {R"({"a": })", "error: Parsed value is empty in strict mode while parsing object."},
          {R"({"a" 1})", "error: Missing ':' after key in strict mode while parsing object."},
          {R"({"a": """"})", "error: Found doubled quotes followed by another quote."},
          {R"({"a": "" "b"})", "error: Found doubled quotes followed by another quote while parsing a string."},
          {R"([{"a": 1, "a": 2}])", "error: Duplicate key found in strict mode while parsing object."},
          {R"({"": 1})", "error: Empty key found in strict mode while parsing object."},
          {"{ }", "error: Parsed object is empty but contains extra characters in strict mode."},
          {R"({"a": ""})", R"({"a": ""})"},
          {R"({"a": 1, "a": 2})", R"({"a": 2})"},
      },
      true);
}

// The parser over `text` with the position on its first comma, reading the
// value of an object member.
krel::JsonRepairParser at_first_comma(std::string_view text) {
  krel::JsonRepairParser p(text, false);
  // The text needs a comma, and what precedes it must be ASCII: find counts bytes, while the
  // parser's positions count characters. The curly quotes in the table come after the comma for
  // this reason.
  p.position = text.find(',');
  // The classifier is called without a parse around it, so the context that a parse would have
  // pushed is set by hand.
  p.contexts = {krel::ParseContext::ObjectValue};
  return p;
}

// The label says what the text after a comma is: the next member, a container, or more of the
// current string. A closing brace straight after the comma counts as member because the value is
// over. With no quote left further on, the answer is the separate label
// string_no_future_delimiter.
TEST(TolerantParser, CommaClassification) {
  const std::vector<Case> cases = {
      {R"({"a": "x, "b": 1})", "member"},
      {R"({"a": x, b: 2})", "member"},
      {R"({"a": x, b: c})", "member"},
      {R"({"a": x, b: true})", "member"},
      {R"({"a": x, `b: c)", "member"},
      {R"({"a": x, `b`: c)", "string"},
      {R"({"a": x, })", "member"},
      {R"({"a": x,   )", "member"},
      {R"({"a": x, [1, 2]})", "container"},
      {R"({"a": x, {y})", "container"},
      {R"({"a": "x, y})", "string_no_future_delimiter"},
      {R"({"a": "x, y "z"})", "string"},
      {R"({"a": x, b: c "d"})", "string"},
      {R"({"a": x, y [1]})", "string"},
      {"{\"a\": x, \u201ckey\u201d: 1}", "string"},
      {R"({"a": x, y "k": 1})", "member"},
  };
  for (const auto& [text, label] : cases) {
    auto p = at_first_comma(text);
    const std::size_t before = p.position;
    EXPECT_EQ(krel::after_comma_label(krel::classify_after_comma(p)), label) << text;
    // Classification is a lookahead; the caller goes on reading from the comma, so the position
    // must not move.
    EXPECT_EQ(p.position, before);
  }
}

TEST(TolerantParser, BalancedContainerEnd) {
  krel::JsonRepairParser closed(R"([1, "a]", 2] tail)", false);
  // The result is one past the closer: the array closes at 11, giving 12. The bracket at 6 is
  // inside quotes and is not counted.
  EXPECT_EQ(krel::balanced_container_end(closed, 0), std::optional<std::size_t>(12));
  krel::JsonRepairParser open("[1, 2", false);
  EXPECT_EQ(krel::balanced_container_end(open, 0), std::nullopt);
  // The bracket at 6 has no partner, yet the parenthesis at 11 still closes the one at 1.
  krel::JsonRepairParser plain("x(see [this) y)", false);
  EXPECT_EQ(krel::balanced_container_end(plain, 1), std::optional<std::size_t>(12));  // from the position
  // A later scan that starts on an opener an earlier scan pushed reads the
  // recorded answer, and agrees with a fresh scan.
  krel::JsonRepairParser nested(R"({"a": [1, {"b": [2]}, 3], "c": [)", false);
  // The outer object has no end, so this scan runs through the whole text and records what it
  // learns about the inner openers on the way.
  EXPECT_EQ(krel::balanced_container_end(nested, 0), std::nullopt);
  const auto inner = krel::balanced_container_end(nested, 6);
  krel::JsonRepairParser fresh(R"({"a": [1, {"b": [2]}, 3], "c": [)", false);
  EXPECT_EQ(inner, krel::balanced_container_end(fresh, 6));
  // The array opened at 6 closes at 23.
  EXPECT_EQ(inner, std::optional<std::size_t>(24));
}

TEST(TolerantParser, SearchMemoAcrossEdits) {
  krel::JsonRepairParser p(R"(ab"c"d e f ] g ])", false);
  // The result is a distance from the position, not an index, so it shrinks by one for each step
  // of the loop below, from 11 down to 0.
  const std::size_t first = krel::find_char_cached(p, U"]", 0);
  EXPECT_EQ(first, 11u);
  // work counts characters scanned, so an unchanged value proves that no search ran.
  const auto work = p.work;
  for (std::size_t start = 0; start <= 11; ++start) {
    p.position = start;
    EXPECT_EQ(krel::find_char_cached(p, U"]", 0), 11 - start);
  }
  EXPECT_EQ(p.work, work) << "served by the memo";
  // An insertion inside the searched span drops the entry: the search runs
  // again and sees the shifted bracket.
  p.insert_open_brace(7);
  p.position = 0;
  EXPECT_EQ(krel::find_char_cached(p, U"]", 0), 12u);
  EXPECT_GT(p.work, work);
  // One after the found bracket keeps it.
  p.insert_open_brace(14);
  const auto after = p.work;
  p.position = 0;
  EXPECT_EQ(krel::find_char_cached(p, U"]", 0), 12u);
  EXPECT_EQ(p.work, after);
  EXPECT_EQ(p.at(7), U'{');
  EXPECT_EQ(p.at(14), U'{');
  // With the position at 0, an offset of -1 wraps round to the last character. Offsets beyond the
  // front give kNoChar instead.
  EXPECT_EQ(p.at(-1), U']');
  EXPECT_EQ(p.at(-100), krel::kNoChar);
}

TEST(TolerantParser, SearchMemoDropsWhatAnEditUnescapes) {
  // The quote at 2 is escaped; a brace inserted before it frees it.
  krel::JsonRepairParser p(R"(x\"y")", false);
  p.position = 2;
  EXPECT_EQ(krel::find_char_cached(p, U"\"", 0), 2u);  // the one at 4
  p.insert_open_brace(2);
  // The text is now x, backslash, brace, quote, y, quote. The freed quote is at 3, under the
  // position. Merely shifting the old entry would point to the quote at 5 and answer 2.
  p.position = 3;
  EXPECT_EQ(krel::find_char_cached(p, U"\"", 0), 0u);
}

TEST(TolerantParser, GapBufferInsertions) {
  std::u32string expected = U"0123456789";
  krel::CharBuffer buffer(std::vector<char32_t>(expected.begin(), expected.end()));
  // The offsets run on, jump forward, return to the front and go near the end, so the insertion
  // point moves both ways. Comparing the whole content after each insertion catches characters
  // lost or doubled by a move.
  for (std::size_t at : {3u, 4u, 10u, 0u, 13u, 5u}) {
    buffer.insert(at, U'{');
    expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(at), U'{');
    ASSERT_EQ(buffer.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(buffer[i], expected[i]) << at << " " << i;
  }
}

// The parser calls a free function for the time, so the count has to live outside the test body.
int clock_reads = 0;
krel::Deadline::Clock::time_point counting_now() {
  ++clock_reads;
  return krel::Deadline::Clock::time_point{};
}

TEST(TolerantParser, DeadlineTickReadsTheClockOnceIn256) {
  krel::JsonRepairParser p("[1, 2]", false);
  // The budget is 1000 ms from the clock's epoch, and counting_now stays at the epoch, so these
  // steps cannot run out of time.
  p.deadline = krel::Deadline(1000.0, krel::Deadline::Clock::time_point{});
  p.now = &counting_now;
  clock_reads = 0;
  // Steps 1 to 255 skip the clock, step 256 reads it, and step 257 starts the next round.
  for (int i = 0; i < 255; ++i) ASSERT_FALSE(p.deadline_step());
  EXPECT_EQ(clock_reads, 0);
  ASSERT_FALSE(p.deadline_step());
  EXPECT_EQ(clock_reads, 1);
  ASSERT_FALSE(p.deadline_step());
  EXPECT_EQ(clock_reads, 1);
  p.insert_open_brace(1);  // an edit forces the next reading
  ASSERT_FALSE(p.deadline_step());
  EXPECT_EQ(clock_reads, 2);
  // Past the budget the step fails, and every later step with it.
  p.now = [] { return krel::Deadline::Clock::time_point{} + std::chrono::seconds(2); };
  // Without this the step could skip the clock and miss that 2000 ms have passed.
  p.force_deadline_check();
  const auto failure = p.deadline_step();
  ASSERT_TRUE(failure);
  EXPECT_TRUE(krel::is_repair_deadline_text(*failure));
  EXPECT_EQ(p.deadline_step(), failure);
}

TEST(TolerantParser, LostBracesSplitInLinearWork) {
  std::string text = R"([{"a":1 )";
  for (int i = 0; i < 200000; ++i) text += R"("a":1 )";
  text += "}]";
  krel::JsonRepairParser p(text, false);
  auto value = krel::parse_top_level(p);
  ASSERT_TRUE(value);
  ASSERT_TRUE(value->is_array());
  // The first object plus one for each of the 200000 repeated keys.
  EXPECT_EQ(value->as_array().size(), 200001u);
  // The text has 1200010 characters, so the bound is about 77 million. Rescanning the rest of the
  // text at each split would take over a hundred billion.
  EXPECT_LT(p.work, 64 * text.size());
}

TEST(TolerantParser, HostileShapesEndInAValueOrAMessage) {
  std::string braces = R"({"a": x )";
  // None of these openers has a closer. If each one scanned for its end afresh, it would walk to
  // the end of the text and the total would grow with the square of the length.
  for (int i = 0; i < 200000; ++i) braces += "{b: ";
  krel::JsonRepairParser p(braces, false);
  auto value = krel::parse_top_level(p);
  ASSERT_TRUE(value);
  EXPECT_TRUE(value->is_object());
  EXPECT_LT(p.work, 64 * braces.size());  // the container ends are recorded

  std::string fences = "[";
  // A fence inside a string starts a nested parse, so these strings recurse without a bracket
  // between them. They must count against the same depth limit, or 50000 levels could exhaust the
  // stack.
  for (int i = 0; i < 50000; ++i) fences += "\"```json ";
  EXPECT_EQ(tolerant(fences), "error: Input nesting exceeds the supported parser recursion depth.");

  std::string escaped = "{";
  // Whether 300 levels of escaped keys give a value or an error is left open; the call has to come
  // back with either.
  for (int i = 0; i < 300; ++i) escaped += "{\\\"a\\\": ";
  const std::string result = tolerant(escaped);
  EXPECT_FALSE(result.empty());
}

TEST(TolerantParser, LookaheadBudgetStopsRunawayScans) {
  krel::JsonRepairParser p("[1, 2, 3]", false);
  p.work_limit = 10;
  // The limit is passed before parsing starts, so even well-formed text ends in the budget
  // message.
  p.charge(11);
  auto value = krel::parse_top_level(p);
  ASSERT_FALSE(value);
  EXPECT_EQ(value.error(), krel::kLookaheadBudget);
}

}  // namespace

namespace {

// A schema layer that reads only what the parse-time hooks need: tuple
// items with additionalItems, properties, required, additionalProperties.
class FakeSchemaContext : public krel::SchemaParseHooks {
 public:
  explicit FakeSchemaContext(krel::JsonValue root, bool salvage = false) : root_(std::move(root)), salvage_(salvage) {}
  std::vector<krel::RepairAction> log;

  bool salvage() const override { return salvage_; }
  const krel::JsonValue& root_schema() const override { return root_; }
  // Boolean schemas accept or reject everything; other nodes resolve to themselves, and no
  // reference is followed.
  std::expected<krel::SchemaTarget, std::string> resolve_schema_ref(const krel::JsonValue& node) override {
    if (node.is_bool()) return krel::SchemaTarget{node.as_bool() ? krel::SchemaTarget::Kind::AcceptAll
                                                                 : krel::SchemaTarget::Kind::RejectAll, {}};
    return krel::SchemaTarget{krel::SchemaTarget::Kind::Resolved, node};
  }
  std::expected<krel::JsonValue, std::string> repair_to_schema(krel::JsonValue value, const krel::JsonValue&,
                                                               std::string_view, std::size_t) override {
    // A member that was never read arrives as a missing value and becomes null. Other values pass
    // unchanged, so differences in the results come from the parser's hooks, not from conversions
    // here.
    if (value.is_missing()) return krel::JsonValue::null();
    return value;
  }
  std::expected<void, std::string> validate_against_schema(const krel::JsonValue&, const krel::JsonValue&) override {
    return {};
  }
  void log_action(krel::RepairAction action) override { log.push_back(std::move(action)); }
  krel::ArrayParseGuide array_parse_guide(const krel::JsonValue* node) override {
    krel::ArrayParseGuide g;
    const krel::JsonValue* items = member(node, "items");
    // Without an items array the default guide goes back, and the parser gets no tuple to follow.
    if (!items || !items->is_array()) return g;
    g.kind = krel::ArrayParseGuide::Kind::ArraySchema;
    g.schema = *node;
    g.item_schemas.tuple = items->as_array();
    if (const krel::JsonValue* extra = member(node, "additionalItems")) g.item_schemas.additional_items = *extra;
    return g;
  }
  krel::ObjectParseGuide object_parse_guide(const krel::JsonValue* node) override {
    krel::ObjectParseGuide g;
    const krel::JsonValue* props = member(node, "properties");
    if (!props) return g;
    g.kind = krel::ObjectParseGuide::Kind::ObjectSchema;
    g.schema = *node;
    for (const auto& m : props->as_object()) g.view.properties.push_back(m);
    if (const krel::JsonValue* req = member(node, "required"))
      for (const auto& r : req->as_array()) g.view.required.emplace_back(r.text());
    // An absent keyword leaves the view's default in place, which is different from an explicit
    // false.
    if (const krel::JsonValue* extra = member(node, "additionalProperties")) g.view.additional_properties = *extra;
    return g;
  }
  bool schema_is_array(const krel::JsonValue& node) override { return member(&node, "items") != nullptr; }
  std::vector<krel::JsonValue> match_pattern_properties(const krel::JsonValue&, std::string_view) override {
    return {};
  }

 private:
  // A null node, a node that is no object and an absent key all give nullptr. The result points
  // into node and is valid as long as node is.
  static const krel::JsonValue* member(const krel::JsonValue* node, std::string_view key) {
    if (!node || !node->is_object()) return nullptr;
    for (const auto& m : node->as_object())
      if (m.key == key) return &m.value;
    return nullptr;
  }
  krel::JsonValue root_;
  bool salvage_;
};

krel::JsonValue schema_of(std::string_view json) {
  platform::json::StrictJsonReader reader{json};
  // The result is dereferenced unchecked, so a schema passed here has to be valid strict JSON.
  return *platform::json::parse_strict_json(reader);
}

struct SchemaRead {
  std::string text;
  std::vector<krel::RepairAction> log;
};

SchemaRead read_with_schema(std::string_view text, std::string_view schema) {
  auto ctx = std::make_unique<FakeSchemaContext>(schema_of(schema));
  // The parser takes ownership of the context in the next statement; this pointer is the way back
  // to the log.
  FakeSchemaContext* view = ctx.get();
  krel::JsonRepairParser p(text, false, std::move(ctx));
  auto value = krel::parse_with_schema(p);
  // The log is copied while p, which owns the context, is still alive.
  SchemaRead out{value ? std::string() : "error: " + value.error(), view->log};
  if (value) krel::dumps_value(out.text, *value, false);
  return out;
}

TEST(TolerantParserSchemaHooks, ExtraTupleItemsAreDroppedAndLogged) {
  // Two tuple schemas cover items 0 and 1. With additionalItems false the third, at index 2, is
  // dropped and logged as $[2].
  const auto r = read_with_schema("[1, 2, 3", R"({"items": [{}, {}], "additionalItems": false})");
  EXPECT_EQ(r.text, "[1, 2]");
  ASSERT_EQ(r.log.size(), 1u);
  EXPECT_EQ(r.log[0].action, "drop_item");
  EXPECT_EQ(r.log[0].path, "$[2]");
  EXPECT_EQ(r.log[0].detail, "Dropped extra array item not allowed by the schema");
}

TEST(TolerantParserSchemaHooks, ObjectMembersFollowTheSchema) {
  const char* schema = R"({"properties": {"id": {}, "n": {"default": 5}}, "additionalProperties": false})";
  const auto r = read_with_schema("{id: 1, extra: 2", schema);
  EXPECT_EQ(r.text, R"({"id": 1, "n": 5})");
  // The log follows the parse: extra is dropped as it is read, and the default for n is filled in
  // after the members.
  ASSERT_EQ(r.log.size(), 2u);
  EXPECT_EQ(r.log[0].action, "drop_property");
  EXPECT_EQ(r.log[0].path, "$.extra");
  EXPECT_EQ(r.log[1].action, "insert_default");
  EXPECT_EQ(r.log[1].path, "$.n");
  EXPECT_EQ(read_with_schema("{n: 1", R"({"properties": {"id": {}}, "required": ["id"]})").text,
            "error: Missing required properties at $: id");
  // A false schema allows nothing, so the text does not matter.
  EXPECT_EQ(read_with_schema("[1", "false").text, "error: Schema does not allow any values.");
}

TEST(TolerantParserSchemaHooks, NoContextNoSchemaRead) {
  krel::JsonRepairParser p("[1]", false);
  // Without a context the function returns an error instead of reading a schema through a null
  // pointer.
  EXPECT_EQ(krel::parse_with_schema(p).error(), "parse_with_schema requires a schema");
}

}  // namespace
