// The schema-guided repair: dates, key ranking, patterns and fills, number
// extraction, recursion and step limits; and the text and ranking helpers
// that sit beside it.
#include <gtest/gtest.h>

#include <charconv>

#include <cmath>
#include <span>
#include <unordered_map>

#include "json_schema/date_text.h"
#include "json_schema/guided_repair.h"
#include "json_schema/locale_numbers.h"
#include "json_schema/object_view.h"
#include "rank/claim_grounding.h"
#include "rank/lexical.h"
#include "rank/near_dup.h"
#include "rank/pipeline.h"
#include "text/lines/nonblank_lines.h"
#include "json_values.h"

namespace {

using krel::DateKind;
using krel::DateParseOutcome;
using krel::JsonValue;
using krel::SchemaRepairContext;

using krel::test_values::json;
using krel::test_values::dumps;

// Salvage is off unless the caller asks for it, and no locale separators are set, so tests that
// depend on a locale go through run_repair_cases instead. The caller owns the context and reads
// its log and failure from it afterwards.
std::unique_ptr<SchemaRepairContext> context(std::string_view schema, bool salvage = false) {
  auto c = SchemaRepairContext::create(json(schema), salvage, true, std::nullopt);
  EXPECT_TRUE(c.has_value());
  return std::move(*c);
}

TEST(DateText, FormsAndOutcomes) {
  struct Case {
    std::string_view text;
    // The kind decides which spellings are open to a text. "04/13/2024" is read as a Date, yet the
    // same digits followed by "10:00" are refused as a DateTime, while "2024/04/13 10:00:00"
    // passes. A fraction of a second is accepted in a DateTime and refused in a Time.
    DateKind kind;
    DateParseOutcome::Kind outcome;
    std::string_view canonical;
  };
  using K = DateParseOutcome::Kind;
  // With slashes and the year last, a number above 12 settles which part is the day: 13/04/2024
  // and 04/13/2024 both give 2024-04-13. When both parts could be months the result is Ambiguous,
  // even for 04/04/2024, where the two readings agree. 02/30/2024 has no valid reading and is
  // Unrecognized. A short year is taken as written, so 24 becomes 0024. An offset is folded into
  // UTC (10:00 at +02:00 becomes 08:00Z), but a DateTime without an offset gets no Z.
  const Case cases[] = {
      {"2024-04-13", DateKind::Date, K::Normalized, "2024-04-13"},
      {"  2024-04-13 ", DateKind::Date, K::Normalized, "2024-04-13"},
      {"April 13, 2024", DateKind::Date, K::Normalized, "2024-04-13"},
      {"april 13 2024", DateKind::Date, K::Normalized, "2024-04-13"},
      {"13 Apr 2024", DateKind::Date, K::Normalized, "2024-04-13"},
      {"13 April, 2024", DateKind::Date, K::Normalized, "2024-04-13"},
      {"April 13,2024", DateKind::Date, K::Normalized, "2024-04-13"},
      {"2024/04/13", DateKind::Date, K::Normalized, "2024-04-13"},
      {"Apr. 13, 2024", DateKind::Date, K::Unrecognized, ""},
      {"Sept 13, 2024", DateKind::Date, K::Unrecognized, ""},
      {"13/04/2024", DateKind::Date, K::Normalized, "2024-04-13"},
      {"04/13/2024", DateKind::Date, K::Normalized, "2024-04-13"},
      {"04/05/2024", DateKind::Date, K::Ambiguous, ""},
      {"04/04/2024", DateKind::Date, K::Ambiguous, ""},
      {"4/3/2024", DateKind::Date, K::Ambiguous, ""},
      {"02/30/2024", DateKind::Date, K::Unrecognized, ""},
      {"4/13/24", DateKind::Date, K::Normalized, "0024-04-13"},
      {"2024-02-29", DateKind::Date, K::Normalized, "2024-02-29"},
      {"2023-02-29", DateKind::Date, K::Unrecognized, ""},
      {"2024-04-13T10:00:00Z", DateKind::DateTime, K::Normalized, "2024-04-13T10:00:00Z"},
      {"2024-04-13T10:00:00+02:00", DateKind::DateTime, K::Normalized, "2024-04-13T08:00:00Z"},
      {"2024-04-13T10:00:00.500+00:00", DateKind::DateTime, K::Normalized, "2024-04-13T10:00:00.5Z"},
      {"2024-04-13T23:59:60Z", DateKind::DateTime, K::Unrecognized, ""},
      {"2024-04-13T10:00", DateKind::DateTime, K::Normalized, "2024-04-13T10:00:00"},
      {"2024/04/13 10:00:00", DateKind::DateTime, K::Normalized, "2024-04-13T10:00:00"},
      {"04/13/2024 10:00", DateKind::DateTime, K::Unrecognized, ""},
      {"10:30", DateKind::Time, K::Normalized, "10:30:00"},
      {"7:05", DateKind::Time, K::Normalized, "07:05:00"},
      {"24:00", DateKind::Time, K::Unrecognized, ""},
      {"10:60", DateKind::Time, K::Unrecognized, ""},
      {"10:30:15.250", DateKind::Time, K::Unrecognized, ""},
      {"", DateKind::Date, K::Unrecognized, ""},
  };
  for (const Case& c : cases) {
    const DateParseOutcome r = krel::parse_date_text(c.text, c.kind);
    EXPECT_EQ(r.kind, c.outcome) << c.text;
    // Only Normalized rows promise a text. The other rows leave the canonical column blank and say
    // nothing about what r.text holds.
    if (c.outcome == K::Normalized) {
      EXPECT_EQ(r.text, c.canonical) << c.text;
    }
  }
}

TEST(KeyRanking, Thresholds) {
  using R = krel::KeyResolution::Kind;
  // Ranking also looks at the names the object already has. An object without members keeps that
  // rule out of the table, so the rows test scores and the schema alone.
  const JsonValue empty = JsonValue::object();
  const krel::ObjectSchemaView open = krel::object_schema_view(json(R"({"properties": {"a": {}, "b": {}}})"));
  const krel::ObjectSchemaView required =
      krel::object_schema_view(json(R"({"properties": {"a": {}, "b": {}}, "required": ["a"]})"));
  struct Case {
    // Pairs of property name and score, in the order handed to the ranking. They need not be
    // sorted: the row with b at 0.70 before a at 0.95 still picks a.
    std::vector<std::pair<std::string_view, double>> scores;
    const krel::ObjectSchemaView* view;
    R kind;
    std::string_view name;
  };
  // A Remap needs three things at once: a score of at least 0.75, a clear lead over the runner-up,
  // and a name the schema requires. A lead of 0.25 is enough and one of 0.03 is not. Missing one
  // of them lowers the answer to Suggest, which still names the property. The floor for a
  // suggestion lies between 0.59 and 0.6; below it the result is NoMatch with no name.
  const Case cases[] = {
      {{{"a", 0.75}}, &required, R::Remap, "a"},  // exactly strong, no runner-up
      {{{"a", 0.75}}, &open, R::Suggest, "a"},    // strong but not protected
      {{{"a", 0.6}}, &required, R::Suggest, "a"},
      {{{"a", 0.59}}, &required, R::NoMatch, ""},
      {{{"a", 0.90}, {"b", 0.87}}, &required, R::Suggest, "a"},  // margin 0.03 is not strong
      {{{"a", 0.80}, {"b", 0.80}}, &required, R::Suggest, "a"},  // ties keep schema order
      {{{"b", 0.70}, {"a", 0.95}}, &required, R::Remap, "a"},
      {{}, &required, R::NoMatch, ""},
  };
  for (const Case& c : cases) {
    const auto r = krel::rank_key_scores(c.scores, empty.as_object(), *c.view);
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ(r.name, c.name);
  }
  // A strong match whose name the object already has is only suggested.
  const JsonValue has_a = json(R"({"a": 1})");
  EXPECT_EQ(krel::rank_key_scores({{"a", 0.99}}, has_a.as_object(), required).kind, R::Suggest);
}

TEST(ObjectView, PatternsAndDelimiters) {
  // The schema values are plain numbers that serve as labels, so the joined output shows which
  // patterns matched. Only a literal with optional anchors is understood: a prefix (^x-), a suffix
  // (_id$) or a whole key (^id$). A dot, a character class and even an escaped dot put the pattern
  // on the unsupported list.
  const JsonValue patterns = json(R"({"^x-": 1, "_id$": 2, "^id$": 3, "a.b": 4, "^[a-z]+$": 5, "a\\.b": 6})");
  struct Case {
    std::string_view key;
    std::string_view matched;  // schema values, joined
  };
  // The anchors are what these keys probe. "my-x-key" contains x- but does not start with it, and
  // "id" meets ^id$ but not _id$, which needs the underscore. "ab" would match ^[a-z]+$ as a
  // regular expression, but an unsupported pattern contributes no schema.
  const Case cases[] = {{"x-custom", "1"}, {"my-x-key", ""}, {"user_id", "2"}, {"id", "3"}, {"ab", ""}};
  for (const Case& c : cases) {
    const auto m = krel::match_pattern_properties(patterns, c.key);
    std::string got;
    for (const JsonValue& s : m.schemas) got += dumps(s);
    EXPECT_EQ(got, c.matched) << c.key;
    // Unsupported patterns are reported for each key alike, in schema order, whether or not
    // another pattern matched. A caller can therefore tell a key that is not allowed from one that
    // could not be decided.
    EXPECT_EQ(m.unsupported, (std::vector<std::string>{"a.b", "^[a-z]+$", "a\\.b"}));
  }
  EXPECT_EQ(krel::match_pattern_properties(json(R"({"": 1, "^": 2})"), "anything").schemas.size(), 2u);
  // Spaces, hyphens, underscores and the no-break space are removed wherever they stand, not just
  // at the ends. Letter case is kept, so this is not yet the normalized name used for lookups.
  EXPECT_EQ(krel::strip_key_delimiters("First - Name\u00a0_2"), "FirstName2");
  EXPECT_EQ(krel::strip_key_delimiters(" -_ "), "");
  // Entries that are not strings are dropped and a repeated name counts once, at its first place:
  // "a", 1, "a", "b" leaves a and b.
  EXPECT_EQ(krel::object_schema_view(json(R"({"required": ["a", 1, "a", "b"]})")).required,
            (std::vector<std::string>{"a", "b"}));

  // What each object's repair asks of its node, read once.
  const krel::ObjectSchemaView plan = krel::object_schema_view(json(R"({"properties": {"a": {"type": "integer"},
      "b": {"type": "object"}, "c": {"type": "string", "format": "date"}, "d": {"type": ["null"]}, "e": {"type": "Integer"}},
      "required": ["a", "e"], "minProperties": 2})"));
  // One flag for each property, in schema order. b is an object, c carries a format and d gives
  // its type as a list, so these get 0. The flag does not vouch for the type name: e says
  // "Integer" and gets 1, though the repair refuses that type as unsupported.
  EXPECT_EQ(plan.scalar_only, (std::vector<std::uint8_t>{1, 0, 0, 0, 1}));
  // True when each required name is also a declared property, as a and e are here. In the loose
  // schema below b is required but not declared, which turns it off.
  EXPECT_TRUE(plan.required_declared);
  EXPECT_EQ(plan.min_properties, std::optional<std::int64_t>(2));
  const krel::ObjectSchemaView loose =
      krel::object_schema_view(json(R"({"properties": {"a": {}}, "required": ["a", "b"], "minProperties": 2.0})"));
  EXPECT_FALSE(loose.required_declared);
  // Only an integer counts as a bound. 2.0 is read as if no bound were given, which is why the
  // repair further down accepts {"a": 1} under "minProperties": 2.0.
  EXPECT_FALSE(loose.min_properties.has_value());

  // Past 32 properties the lookups go through indexes, with the same answers.
  for (int count : {3, 40}) {
    // Two names that normalize alike come first, so the schema has count + 2 properties: 5 in the
    // first round and 42 in the second. Each generated property pN holds N + 10, which makes p2
    // hold 12.
    std::string schema = R"({"properties": {"user_name": 1, "userName": 2)";
    for (int i = 0; i < count; ++i) schema += ", \"p" + std::to_string(i) + "\": " + std::to_string(i + 10);
    schema += "}}";
    const krel::ObjectSchemaView view = krel::object_schema_view(json(schema));
    // The indexes exist only for the larger schema. With the two leading names, a count above 30
    // means more than 32 properties.
    EXPECT_EQ(view.indexes != nullptr, count > 30);
    EXPECT_EQ(dumps(*krel::find_property(view, "p2")), "12");
    EXPECT_EQ(krel::find_property(view, "P2"), nullptr);
    // Both user_name and userName reduce to username. The two are returned together and in schema
    // order, so a caller can see that the name is not unique; find_property, by contrast, wants
    // the exact spelling.
    const auto same = krel::properties_with_normalized_name(view, "username");
    ASSERT_EQ(same.size(), 2u);
    EXPECT_EQ(same[0]->key, "user_name");
    EXPECT_EQ(same[1]->key, "userName");
  }
}

TEST(MissingValues, FillTexts) {
  struct Case {
    std::string_view schema;
    std::string_view result;  // a value, or the error text
  };
  // const wins over default, so 3 is filled in and not 4. A list of types is filled from string
  // even though null is also allowed. Nothing is invented to meet a bound: a minimum of 1 property
  // or 2 items is an error, while a minimum of 0 properties gives {}. A type name the repair does
  // not know cannot be filled at all.
  const Case cases[] = {
      {R"({"type": "number"})", "0"},
      {R"({"type": ["string", "null"]})", "\"\""},
      {R"({"enum": []})", "Enum at $.a has no values."},
      {R"({"type": "object", "minProperties": 1})", "Object at $.a requires at least 1 properties."},
      {R"({"type": "array", "minItems": 2})", "Array at $.a requires at least 2 items."},
      {R"({"type": "object", "minProperties": 0})", "{}"},
      {R"({"type": "text"})", "Cannot infer missing value at $.a."},
      {R"({"const": 3, "default": 4})", "3"},
      {R"({"type": "boolean"})", "false"},
  };
  for (const Case& c : cases) {
    // Each row has its own context, so steps used by one row cannot affect the next. The context's
    // root schema is just true; the node to fill is passed on its own with the path that the
    // messages quote.
    auto ctx = context("true");
    auto r = krel::fill_missing_value(*ctx, json(c.schema), "$.a", 0);
    EXPECT_EQ(r ? dumps(*r) : r.error(), c.result) << c.schema;
  }
  // Missing cannot be written as JSON text, so it is planted into a parsed array. The error must
  // name the element, $.a[1], and not only the array that holds it.
  JsonValue with_missing = json("[1, 2]");
  with_missing.as_array()[1] = JsonValue::missing();
  EXPECT_EQ(krel::convert_schema_literal(with_missing, "$.a", "default").error(),
            "Default value at $.a[1] is not JSON compatible.");
}

TEST(LocaleNumbers, ExtractionAndIntegers) {
  struct Case {
    std::string_view text;
    std::string_view neutral;  // empty: nothing
    bool percent;
  };
  // The text must hold exactly one number, so "5 or 6" gives nothing. A minus counts even across a
  // space, and a plus is dropped. When both separators occur the later one is the decimal mark:
  // 1.234,5 becomes 1234.5. Repeated commas are grouping only if the groups are even, so 1,234,567
  // is read and 1,00,000 is not.
  const Case cases[] = {
      {"about 12 apples", "12", false}, {"5 or 6", "", false},        {"Price: -5", "-5", false},
      {"- 5", "-5", false},             {"+5 units", "5", false},     {"50%", "50", true},
      {"1.234,5", "1234.5", false},     {"1,234,567", "1234567", false}, {"x.5", "", false},
      {"1,00,000", "", false},
  };
  for (const Case& c : cases) {
    // No locale is passed, so the role of dot and comma has to be worked out from the text itself.
    auto e = krel::extract_single_number(c.text, std::nullopt);
    if (c.neutral.empty()) {
      EXPECT_FALSE(e.has_value()) << c.text;
      continue;
    }
    ASSERT_TRUE(e.has_value()) << c.text;
    EXPECT_EQ(e->text, c.neutral) << c.text;
    EXPECT_EQ(e->percent, c.percent) << c.text;
  }
  EXPECT_EQ(dumps(*krel::parse_integer_text("007")), "7");
  // Either side of the 18 digits summed directly.
  for (const auto& [text, value] : std::initializer_list<std::pair<const char*, const char*>>{
           {"0", "0"}, {"-0", "0"}, {"+7", "7"}, {"123456789012345678", "123456789012345678"},
           {"-123456789012345678", "-123456789012345678"}, {"+123456789012345678", "123456789012345678"},
           {"9223372036854775807", "9223372036854775807"}, {"-9223372036854775808", "-9223372036854775808"},
           {"9223372036854775808", "9223372036854775808"}, {"0000000000000000000012", "12"},
           {"1a", ""}, {"", ""}, {"+", ""}, {"-", ""}, {"--1", ""}, {"+-1", ""}, {" 1", ""}}) {
    // A blank second column stands for a refused text. Leading zeros add length but no value:
    // 0000000000000000000012 is longer than 18 digits and still gives 12. The two 64-bit limits
    // and 9223372036854775808, one past the upper limit, check that nothing wraps around.
    auto v = krel::parse_integer_text(text);
    EXPECT_EQ(v ? dumps(*v) : "", value) << text;
  }
  EXPECT_EQ(dumps(*krel::parse_integer_text("-99999999999999999999")), "-99999999999999999999");
  // The sign matters for long numbers. A plus is accepted and dropped in front of 18 digits but
  // refused in front of these twenty, while the same digits with a minus are read.
  EXPECT_FALSE(krel::parse_integer_text("+99999999999999999999"));
  EXPECT_EQ(dumps(*krel::integral_float_value(-9223372036854775808.0)), "-9223372036854775808");
  // The printed digits do not show how the number is held. -2^63 would fit a signed 64-bit
  // integer, yet the conversion from a float returns it as a big integer.
  EXPECT_TRUE(krel::integral_float_value(-9223372036854775808.0)->is_big_int());
  EXPECT_EQ(dumps(*krel::integral_float_value(1e20)), "100000000000000000000");
  EXPECT_FALSE(krel::integral_float_value(3.5));
  // 1e400 is beyond the largest double, about 1.8e308. It is read as infinity and not refused, so
  // callers that need a finite number have to test for that themselves.
  EXPECT_TRUE(std::isinf(*krel::read_double("1e400")));
  EXPECT_FALSE(krel::read_double("1,5"));
  // Short decimals (read by one exact division) and the shapes beside them
  // that the general reading decides, against from_chars.
  for (const char* text : {"12.34", "-0.0", "0.1", "007.50", "-123456789012345", "999999999999999.9",
                           "1234567890123456", "0.000000000000001", "5.", ".5", "-", "1.2.3", "+1.5", "1e5"}) {
    const std::string_view t(text);
    double expected = 0;
    // from_chars does not accept a leading plus, so the reference reading starts one character
    // later for "+1.5".
    const auto [ptr, ec] = std::from_chars(t.data() + (t.starts_with('+') ? 1 : 0), t.data() + t.size(), expected);
    const auto got = krel::read_double(t);
    // from_chars stops at the first character it cannot use. "1.2.3" yields 1.2 with the pointer
    // at the second dot, and such a partial reading must be a refusal in read_double, just as the
    // lone "-" is.
    if (ec != std::errc() || ptr != t.data() + t.size()) {
      EXPECT_FALSE(got) << text;
      continue;
    }
    ASSERT_TRUE(got) << text;
    // The comparison is exact on purpose. 12.34 is 1234 / 100, and as both integers are exact
    // doubles, a single division rounds once and lands on the same bits as from_chars.
    EXPECT_EQ(*got, expected) << text;
    // -0.0 and 0.0 compare equal, so the sign of zero needs a check of its own.
    EXPECT_EQ(std::signbit(*got), std::signbit(expected)) << text;
  }
}

TEST(GuidedRepair, StepAllowanceCountsEveryValue) {
  // Seven values (the root, 1, the object, its array, 2, 3, the empty
  // array): the budget is the base plus 256 steps for each.
  auto ctx = context(R"({"type": "integer"})");
  ctx->add_step_allowance(json(R"([1, {"a": [2, 3]}, []])"));
  std::uint64_t steps = 0;
  while (ctx->take_step()) ++steps;
  // Seven values add 7 * 256 = 1792 steps to the base. The loop counts the calls that succeed, so
  // one step too many or too few is noticed.
  EXPECT_EQ(steps, SchemaRepairContext::kBaseStepBudget + 7 * SchemaRepairContext::kStepsPerValue);
  // A spent budget stays spent: asking again does not start a new count, and the failure text is
  // then available from the context.
  EXPECT_FALSE(ctx->take_step());
  EXPECT_EQ(ctx->final_failure(), std::optional<std::string>(std::string(krel::kStepBudgetText)));
}

TEST(GuidedRepair, StepAllowanceOfAReadTextIsCountedWhenTheBaseBudgetRunsOut) {
  // 1,100,001 repair steps, past the base budget: the allowance of the
  // values read (counted only then) lets the repair finish.
  std::string text = "[";
  // The elements are strings, so each of the 1,100,000 needs a real coercion to an integer. The
  // comma is written before each element but the first.
  for (int i = 0; i < 1'100'000; ++i) text += i ? ",\"1\"" : "\"1\"";
  text += "]";
  krel::RepairOptions options;
  options.schema = std::make_shared<const JsonValue>(json(R"({"type": "array", "items": {"type": "integer"}})"));
  auto repaired = krel::repair_json_text(text, options);
  ASSERT_TRUE(repaired.has_value()) << repaired.error();
  ASSERT_TRUE(repaired->value.is_array());
  EXPECT_EQ(repaired->value.as_array().size(), 1'100'000u);
  // The last element being an integer shows that the repair went on to the end and did not hand
  // back the tail unchanged once the base budget was gone.
  EXPECT_TRUE(repaired->value.as_array().back().is_int());
}

TEST(GuidedRepair, RecursiveUnionFailsAtOnce) {
  auto ctx = context(
      R"({"$defs": {"a": {"anyOf": [{"$ref": "#/$defs/a"}, {"$ref": "#/$defs/a"}]}}, "$ref": "#/$defs/a"})");
  // The definition a refers only to itself, so descending never uses up any of the value. With two
  // branches at each level a full search would double with each level of depth. The first branch
  // to hit the depth limit must therefore end the whole repair, and the error has to be the one
  // about depth, not the one about steps.
  auto r = ctx->repair_to_schema(json("[1]"), ctx->root_schema(), "$", 0);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "Input schema nesting exceeds the supported schema recursion depth.");
}

TEST(GuidedRepair, NestedUnionsStopAtTheStepBudget) {
  std::string text = "5";
  // Forty objects are wrapped around 5. Both branches of the union want an object, so the
  // innermost 5 fits neither, and that failure sends each level above to its second branch. A full
  // search would take about 2^40 attempts, which only the step budget cuts short.
  for (int i = 0; i < 40; ++i) text = "{\"c\": " + text + "}";
  auto ctx = context(R"({"$defs": {"n": {"anyOf": [
      {"type": "object", "properties": {"c": {"$ref": "#/$defs/n"}}, "required": ["c"]},
      {"type": "object", "properties": {"c": {"$ref": "#/$defs/n"}}}]}}, "$ref": "#/$defs/n"})");
  auto r = ctx->repair_to_schema(json(text), ctx->root_schema(), "$", 0);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), krel::kStepBudgetText);
}

TEST(GuidedRepair, UnsupportedPatternKeepsTheKeysItAllows) {
  auto ctx = context(R"({"type": "object", "properties": {"name": {"type": "string"}},
                        "patternProperties": {"^x_\\d+$": {"type": "integer"}}, "additionalProperties": false})");
  // The three keys take different ways: name is declared, x_12 fits the pattern, and zzz fits
  // nothing and is refused by "additionalProperties": false. The pattern uses \d, which the simple
  // matcher does not support, so x_12 must not be dropped merely because that matcher cannot
  // decide.
  auto r = ctx->repair_to_schema(json(R"({"name": "n", "x_12": 3, "zzz": 1})"), ctx->root_schema(), "$", 0);
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(dumps(*r), R"({"name": "n", "x_12": 3})");
  const auto log = ctx->take_log();
  std::vector<std::string> actions;
  for (const auto& a : log) actions.push_back(a.action + " " + a.path);
  // Both undeclared keys get a suggest entry because the pattern was not decided by the matcher,
  // but only zzz is then dropped. The suggestions for the whole object come before the drop.
  EXPECT_EQ(actions, (std::vector<std::string>{"suggest $.x_12", "suggest $.zzz", "drop_property $.zzz"}));
}

TEST(NeighbourHelpers, FingerprintsWindowsIdfMarksLines) {
  // SimHash fingerprints are the 64-bit alternative of the result, and std::get throws if another
  // one is held. Text of whitespace alone has nothing to hash and gives 0.
  EXPECT_EQ(std::get<std::uint64_t>(krel::near_dup_fingerprint("", krel::DedupMethod::SimHash)), 0u);
  EXPECT_EQ(std::get<std::uint64_t>(krel::near_dup_fingerprint("  \n ", krel::DedupMethod::SimHash)), 0u);

  struct Step {
    std::u32string chars;
    std::size_t offset;
    bool partial;
  };
  // The window is 4 characters wide. With step 2 over abcdef it starts at 0, 2 and 4, and the last
  // start has only ef left, so it is partial. It is returned even though cdef already reached the
  // end. With step 3 the starts are 0 and 3, and def is partial.
  for (const auto& [step, expected] :
       std::vector<std::pair<std::size_t, std::vector<Step>>>{{2, {{U"abcd", 0, false}, {U"cdef", 2, false}, {U"ef", 4, true}}},
                                                              {3, {{U"abcd", 0, false}, {U"def", 3, true}}}}) {
    krel::CharWindow window("abcdef", 4);
    for (const Step& s : expected) {
      auto w = window.advance(step);
      ASSERT_TRUE(w.has_value());
      EXPECT_EQ(std::u32string(w->chars, w->count), s.chars);
      // The offset is counted in bytes. It equals the character index here only because the text
      // is ASCII.
      EXPECT_EQ(w->byte_offset, s.offset);
      EXPECT_EQ(w->partial, s.partial);
    }
    EXPECT_FALSE(window.advance(step).has_value());
  }

  // Counts of documents that hold each term, out of 3. The weight is ln((1 + 3) / (1 + count)) +
  // 1: "all" gives ln(4/4) + 1 = 1, and "one" gives ln(4/2) + 1. The added ones keep a term found
  // in all documents from dropping to zero.
  std::unordered_map<std::string, std::uint64_t> df{{"all", 3}, {"one", 1}};
  std::unordered_map<std::string, double> idf;
  krel::smooth_idf_map(3, df, idf);
  EXPECT_DOUBLE_EQ(idf.at("all"), 1.0);
  EXPECT_DOUBLE_EQ(idf.at("one"), std::log(2.0) + 1.0);

  EXPECT_EQ(krel::strip_combining_marks("cafe\u0301"), "cafe");
  EXPECT_EQ(krel::strip_combining_marks("\u0915\u093F x\u20DD"), "\u0915 x");  // Mc and Me too
  EXPECT_EQ(krel::strip_combining_marks("plain"), "plain");

  // The first two lines are blank, one of them made of spaces, and are skipped. The third loses
  // its spaces and its carriage return, and the last is returned although no newline ends it.
  krel::LineCursor lines{"\r\n  \n x \r\ny"};
  EXPECT_EQ(krel::next_nonblank_line(lines), "x");
  EXPECT_EQ(krel::next_nonblank_line(lines), "y");
  EXPECT_FALSE(krel::next_nonblank_line(lines).has_value());
}

}  // namespace

namespace {

// One row of a repair table. Failing rows check the log too, since actions taken before the
// failure stay in it; a blank log means that no action was recorded.
struct RepairCase {
  std::string_view schema;
  std::string_view value;
  bool salvage;
  std::string_view result;  // the repaired value, or the error text
  std::string_view log;     // "action path|action path|..."
};

void run_repair_cases(std::span<const RepairCase> cases, std::optional<krel::LocaleSeparators> locale = {}) {
  for (const RepairCase& c : cases) {
    // Each row gets a fresh context, so neither log entries nor used steps carry over from the row
    // before.
    auto created = SchemaRepairContext::create(json(c.schema), c.salvage, true, locale);
    // A fatal failure leaves only this helper. It skips the remaining rows of the table, while the
    // calling test continues after the call.
    ASSERT_TRUE(created.has_value());
    auto& ctx = **created;
    auto r = ctx.repair_to_schema(json(c.value), ctx.root_schema(), "$", 0);
    EXPECT_EQ(r ? dumps(*r) : r.error(), c.result) << c.schema << " / " << c.value;
    std::string log;
    for (const auto& a : ctx.take_log()) log += (log.empty() ? "" : "|") + a.action + " " + a.path;
    EXPECT_EQ(log, c.log) << c.schema << " / " << c.value;
  }
}

TEST(GuidedRepair, Objects) {
  // Declares a before b, which several rows rely on: an array is mapped to members by position,
  // and members are written in this order with undeclared ones after them. {"b", "z", "a"}
  // therefore comes back as a, b, z without a log entry.
  constexpr std::string_view ab = R"({"type": "object", "properties": {"a": {"type": "integer"}, "b": {"type": "string"}}})";
  // Salvage opens the bolder repairs. Without it an array is refused where an object is expected;
  // with it [1, "x"] becomes a and b. Filling a required array also needs salvage, and a schema
  // that states minItems is not filled even when the bound is 0. Unwrapping a string that holds an
  // object works without it. A default is inserted only when it stands on the property itself, not
  // behind a $ref.
  const RepairCase cases[] = {
      {ab, "[1, 2]", false, "Expected object at $, got list.", ""},
      {ab, R"([1, "x"])", true, R"({"a": 1, "b": "x"})", "map_array_to_object $"},
      {ab, R"([{"a": 1}])", true, R"({"a": 1})", "unwrap_root_array $"},
      {ab, R"("{\"a\": 1}")", false, R"({"a": 1})", "unwrap_string $"},
      {ab, R"({"b": "y", "z": 0, "a": 2})", false, R"({"a": 2, "b": "y", "z": 0})", ""},
      // Members in schema order still meet `required` and `minProperties`.
      {R"({"type": "object", "properties": {"a": {"type": "integer"}}, "required": ["a", "b"]})", R"({"a": 1})",
       false, "Missing required properties at $: b", ""},
      {R"({"type": "object", "properties": {"a": {"type": "integer"}}, "minProperties": 2})", R"({"a": "1"})", false,
       "Object at $ does not meet minProperties.", "coerce $.a"},
      // Member paths, written only for a message or a log entry.
      {ab, R"({"a": "x", "b": "y"})", false, "Expected integer at $.a.", ""},
      {ab, R"({"a": "5", "b": 6})", false, R"({"a": 5, "b": "6"})", "coerce $.a|coerce $.b"},
      {R"({"type": "object", "properties": {"o": {"type": "object", "properties": {"n": {"type": "number"}}}}})",
       R"({"o": {"n": "1,5 or 2"}})", false, "Expected number at $.o.n.", ""},
      {R"({"type": "object", "properties": {"tags": {"type": "array"}}, "required": ["tags"]})", "{}", true,
       R"({"tags": []})", "fill_required $.tags"},
      {R"({"type": "object", "properties": {"tags": {"type": "array", "minItems": 0}}, "required": ["tags"]})", "{}",
       true, "Missing required properties at $: tags", ""},
      {R"({"type": "object", "properties": {"a": {}, "b": {}}, "required": ["a", "b"]})", "{}", false,
       "Missing required properties at $: a, b", ""},
      {R"({"type": "object", "properties": {"n": {"default": 5}}})", "{}", false, R"({"n": 5})", "insert_default $.n"},
      {R"({"type": "object", "properties": {"n": {"$ref": "#/$defs/d"}}, "$defs": {"d": {"default": 5}}})", "{}",
       false, "{}", ""},
      {R"({"type": "object", "properties": {"name": {}}, "additionalProperties": false})", R"({"qqqq": 1})", false,
       "{}", "drop_property $.qqqq"},
      {R"({"type": "object", "patternProperties": {"a.b": {}}})", R"({"k": 1})", false, R"({"k": 1})",
       "suggest $.k"},
      {R"({"type": "object", "minProperties": 2})", R"({"a": 1})", false,
       "Object at $ does not meet minProperties.", ""},
      {R"({"type": "object", "minProperties": 2.0})", R"({"a": 1})", false, R"({"a": 1})", ""},
      {R"({"type": "object", "properties": {"firstName": {"type": "string"}, "lastName": {}},
           "additionalProperties": false})",
       R"({"first_name": "x"})", false, R"({"firstName": "x"})", "remap_key $.first_name"},
  };
  run_repair_cases(cases);
}

TEST(GuidedRepair, ArraysAndScalars) {
  constexpr std::string_view ints = R"({"type": "array", "items": {"type": "integer"}})";
  // A string that is not an array is wrapped as one item unless the item type lets it be split, so
  // "1,2,3" gives three integers but "a, b" stays one string. With salvage the wrapped form of
  // "1,2,3" wins: its only item is not an integer and is dropped, which leaves []. In unions the
  // first branch that can be repaired is taken, so 5 becomes "5" when string stands before
  // integer, and that coercion is not logged. An allOf is used in place of the type beside it.
  const RepairCase cases[] = {
      {R"({"type": "array"})", R"(" [1, 2]\n")", false, "[1, 2]", "unwrap_string $"},
      {R"({"type": "array"})", R"("[1, 2")", false, R"(["[1, 2"])", "wrap_array $"},
      {R"({"type": "array"})", R"("[1, 2")", true, "[1, 2]", "unwrap_string $"},
      {R"({"type": "array"})", R"("{\"a\": 1}")", true, R"(["{\"a\": 1}"])", "wrap_array $"},
      {ints, R"("1,2,3")", false, "[1, 2, 3]", "coerce $[0]|coerce $[1]|coerce $[2]|coerce $"},
      {ints, R"("1,2,3")", true, "[]", "drop_item $[0]|coerce $[0]|coerce $[1]|coerce $[2]|wrap_array $"},
      {R"({"type": "array", "items": {"type": "string"}})", R"("a, b")", false, R"(["a, b"])", "wrap_array $"},
      {R"({"type": "array", "minItems": 2, "items": {"type": "integer"}})", R"("4,5")", false, "[4, 5]",
       "coerce $[0]|coerce $[1]|coerce $"},
      {R"({"type": "array", "minItems": 2})", "5", false, "Array at $ does not meet minItems.", "wrap_array $"},
      {R"({"type": "array", "minItems": 2.0})", "5", false, "[5]", "wrap_array $"},
      {ints, R"([1, "x", 3])", true, "[1, 3]", "drop_item $[1]"},
      {R"({"type": "array", "items": false})", "[1, 2]", true, "[]", "drop_item $[0]|drop_item $[1]"},
      {R"({"type": "array", "items": [{"type": "integer"}, {"type": "string"}]})", R"(["1", 2, 3])", false,
       R"([1, "2", 3])", "coerce $[0]|coerce $[1]"},
      {R"({"type": "boolean"})", "0.5", false, "Expected boolean at $.", ""},
      {R"({"type": "boolean"})", "-0.0", false, "false", "coerce $"},
      {R"({"type": "integer"})", "3.0", false, "3", "coerce $"},
      {R"({"type": "integer"})", "1e20", false, "100000000000000000000", "coerce $"},
      {R"({"type": "integer"})", "true", false, "Expected integer at $.", ""},
      {R"({"type": "string"})", "100.0", false, R"("100.0")", "coerce $"},
      {R"({"type": "string"})", "1e16", false, R"("1e+16")", "coerce $"},
      {R"({"type": "Integer"})", "1", false, "Unsupported schema type Integer at $.", ""},
      {R"({"type": "null"})", "0", false, "Expected null at $.", ""},
      {R"({"type": "integer"})", R"("inf")", false, "Expected integer at $.", ""},
      {R"({"type": "number"})", R"("1,5")", false, "1.5", "coerce $"},
      {R"({"type": "number"})", R"("5 or 6")", false, "Expected number at $.", ""},
      {R"({"type": "number"})", R"("x.5")", false, "Expected number at $.", ""},
      {R"({"type": "integer"})", R"("1,234")", false, "1234", "coerce $"},
      {R"({"type": "number"})", R"("1_000")", false, "1000.0", "coerce $"},
      {R"({"allOf": [{"type": "string"}, {"maxLength": 3}], "type": "integer"})", "12", false, R"("12")", "coerce $"},
      {R"({"oneOf": [{"type": "string"}, {"type": "integer"}]})", "5", false, R"("5")", ""},
      {R"({"anyOf": []})", "5", false, "No schema matched the value.", ""},
      {R"({"type": [1]})", "5", false, "No schema type matched the value.", ""},
      {R"({"const": 2})", "3", false, "Value at $ does not match const.", ""},
      {R"({"enum": [1, 2]})", "3", false, "Value at $ does not match enum.", ""},
      {"false", "1", false, "Schema does not allow any values.", ""},
  };
  run_repair_cases(cases);
  // The decimal mark comes first and the grouping mark second, so 1.234,5 is 1234.5 and 3,5 is
  // 3.5.
  const RepairCase locale_cases[] = {
      {R"({"type": "number"})", R"("3,5")", false, "3.5", "coerce $"},
      {R"({"type": "number"})", R"("1.234,5")", false, "1234.5", "coerce $"},
      {R"({"type": "number"})", R"("abc")", false, "Expected number at $.", ""},
  };
  run_repair_cases(locale_cases, krel::LocaleSeparators{U',', U'.'});
  const RepairCase space_cases[] = {{R"({"type": "number"})", R"("1 234,5")", false, "1234.5", "coerce $"}};
  // kWhitespaceGrouping stands in the place of a grouping character and lets a space separate the
  // groups, so "1 234,5" reads as 1234.5.
  run_repair_cases(space_cases, krel::LocaleSeparators{U',', krel::kWhitespaceGrouping});
}

}  // namespace

namespace {

TEST(KeyRemapping, IdleWhenValid) {
  // True promises that the pass over keys would change nothing in a value that already fits the
  // schema. That needs closed objects all the way down, with no spot where an object with unknown
  // keys could hide: an enum of scalars is fine, an enum that contains an object is not. A schema
  // that refers to itself can still qualify. False only withholds the promise, as for a $id or a
  // $ref with an escaped name.
  const std::pair<std::string_view, bool> schemas[] = {
      {R"({"properties": {"a": {"type": "string"}}, "additionalProperties": false})", true},
      {R"({"type": "array", "items": {"properties": {"t": {"type": "array", "items": {"enum": ["x", 1]}},
          "o": {"properties": {}, "additionalProperties": false}}, "additionalProperties": false}})", true},
      {R"({"$ref": "#/$defs/r", "$defs": {"r": {"properties": {"k": {"$ref": "#/$defs/r"}},
          "additionalProperties": false}}})", true},
      {R"({"type": "integer"})", true},
      {R"({"properties": {"a": {}}, "additionalProperties": false})", false},  // `a` may hold any object
      {R"({"properties": {"a": {"type": "string"}}})", false},
      {R"({"properties": {"a": {"type": "string"}}, "additionalProperties": {}})", false},
      {R"({"patternProperties": {"^x": {}}, "additionalProperties": false})", false},
      {R"({"allOf": [{"properties": {}}], "additionalProperties": false})", false},
      {R"({"items": [{"enum": [{"k": 1}]}], "type": "array"})", false},
      {R"({"$id": "https://example.com/s", "additionalProperties": false})", false},
      {R"({"$ref": "#/$defs/a%20b", "$defs": {"a b": {"additionalProperties": false}}})", false},
  };
  for (const auto& [schema, idle] : schemas) EXPECT_EQ(krel::key_pass_idle_when_valid(json(schema)), idle) << schema;

  // A closed schema still renames the keys of a value it refuses.
  krel::RepairOptions options;
  options.schema = std::make_shared<const JsonValue>(
      json(R"({"type": "object", "properties": {"firstName": {"type": "string"}}, "additionalProperties": false})"));
  options.log_actions = true;
  auto renamed = krel::repair_json_text(R"({"first_name": "x"})", options);
  ASSERT_TRUE(renamed.has_value());
  EXPECT_EQ(dumps(renamed->value), R"({"firstName": "x"})");
  // Fatal, because the next line reads the first action and an empty list would be read out of
  // bounds.
  ASSERT_EQ(renamed->actions.size(), 1u);
  EXPECT_EQ(renamed->actions[0].action, "remap_key");
  // The same options serve a second text. This value already fits the schema, so it must come back
  // unchanged and with no action, which is the promise tested above.
  auto kept = krel::repair_json_text(R"({"firstName": "y"})", options);
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(dumps(kept->value), R"({"firstName": "y"})");
  EXPECT_TRUE(kept->actions.empty());

  // Records of an array: flat ones with declared keys are passed over, the
  // others renamed at their own paths, nested ones too.
  options.schema = std::make_shared<const JsonValue>(json(R"({"type": "array", "items": {"type": "object",
      "properties": {"firstName": {"type": "string"}, "o": {"type": "object",
      "properties": {"lastName": {"type": "string"}}, "required": ["lastName"]}}, "required": ["firstName"]}})"));
  options.salvage = true;  // the number and the nested array are dropped
  auto records = krel::repair_json_text(
      R"([{"firstName": "a"}, {"first_name": "b"}, 7, [{"first_name": "e"}], {"firstName": "c", "o": {"last_name": "d"}}])",
      options);
  ASSERT_TRUE(records.has_value());
  std::string log;
  for (const auto& a : records->actions) log += (log.empty() ? "" : "|") + a.action + " " + a.path;
  // Renames come first for the whole array, then the drops. Paths use positions in the input, so
  // the last record is still $[4] although items 2 and 3 are removed. The first_name inside the
  // nested array at 3 is not renamed, because that item is an array where the schema expects an
  // object.
  EXPECT_EQ(log, "remap_key $[1].first_name|remap_key $[4].o.last_name|drop_item $[2]|drop_item $[3]");
}

}  // namespace

namespace {

TEST(ValidByConstruction, SchemasAndRepairedValues) {
  // True means that a repair that succeeds already fits the schema. It holds only for nodes with a
  // single type and the structure the repair itself enforces: items, properties, and required
  // names that are declared. One further keyword on any node, such as maxLength, format, enum or
  // $ref, makes the answer false, and so does a property without a type.
  const std::pair<std::string_view, bool> schemas[] = {
      {R"({"type": "integer"})", true},
      {R"({"type": "array", "items": {"type": "object", "properties": {"a": {"type": "number"},
          "b": {"type": "array"}}, "required": ["a"]}})", true},
      {R"({"type": "object"})", true},
      {R"({"type": "object", "properties": {"a": {"type": "string"}}, "required": ["b"]})", false},  // b undeclared
      {R"({"type": "object", "properties": {"a": {"type": "string", "maxLength": 2}}})", false},
      {R"({"type": "object", "properties": {"a": {}}})", false},
      {R"({"type": "object", "additionalProperties": false})", false},
      {R"({"type": ["integer", "null"]})", false},
      {R"({"type": "array", "items": [{"type": "integer"}]})", false},
      {R"({"type": "string", "format": "date"})", false},
      {R"({"type": "integer", "enum": [1]})", false},
      {R"({"$ref": "#/$defs/i", "$defs": {"i": {"type": "integer"}}})", false},
      {R"({"properties": {"a": {"type": "integer"}}})", false},  // no type: arrays too go their own way
  };
  for (const auto& [schema, valid] : schemas)
    EXPECT_EQ(krel::repair_output_valid_by_construction(json(schema)), valid) << schema;

  // What the repair gives under such schemas, with and without salvage, is
  // what the root validator accepts, or is left to it.
  const std::string_view shaped[] = {
      R"({"type": "array", "items": {"type": "object", "properties": {"i": {"type": "integer"},
          "n": {"type": "number"}, "s": {"type": "string"}, "b": {"type": "boolean"}, "z": {"type": "null"},
          "o": {"type": "object", "properties": {"k": {"type": "integer"}}, "required": ["k"]},
          "t": {"type": "array", "items": {"type": "integer"}}}, "required": ["i", "t"]}})",
      R"({"type": "object", "properties": {"i": {"type": "integer"}, "o": {"type": "object"}}, "required": ["o"]})",
  };
  // Each value is tried under both schemas, so many pairs are meant to fail. The large numbers are
  // there for results that are repaired but may not be plain: a 23-digit integer, 1e300 where an
  // integer is wanted, and texts such as "1e999" that overflow a double.
  const std::string_view values[] = {
      R"([{"i": "3", "n": "1,5", "s": 4, "b": "yes", "z": null, "t": "1,2", "x": [1, {"y": null}]}])",
      R"([{"i": 3.0, "t": 5, "o": {"k": "7"}}, {"i": "x", "t": []}, [1, 2]])",
      R"([{"i": "99999999999999999999999", "t": []}, {"i": 1e300, "n": "1e999", "t": ["1e400"]}])",
      R"({"i": "12", "o": {"a": [[[]]]}})",
      R"({"i": "12", "o": "{\"a\": 1}"})",
      R"({"I": 5, "o": {}})",
      R"({"i": 5})",
      R"("[{\"i\": 1, \"t\": []}]")",
      R"({"i": 1, "t": [], "o": {"k": 1}, "e": 1e308})",
  };
  int checked = 0;
  for (std::string_view schema : shaped) {
    for (std::string_view value : values) {
      for (bool salvage : {false, true}) {
        auto ctx = context(schema, salvage);
        auto r = ctx->repair_to_schema(json(value), ctx->root_schema(), "$", 0);
        // Two results are passed over: a repair that failed, and a value the plain walk refuses.
        // The claim under test covers only values that pass both.
        if (!r || !krel::plain_for_validator(*r)) continue;
        // The full check against the root schema has to agree with repaired_value_is_valid, which
        // takes no schema. If the construction rule accepted too much, the two would part here.
        EXPECT_TRUE(ctx->value_is_valid(*r, ctx->root_schema())) << schema << " / " << value << " / " << salvage;
        EXPECT_TRUE(ctx->repaired_value_is_valid(*r));
        ++checked;
      }
    }
  }
  // Thirty-six combinations run: 2 schemas, 9 values and salvage on or off. Without a floor the
  // loop could skip all of them and still pass.
  EXPECT_GE(checked, 8);  // the table reaches successful repairs
  // The plain walk refuses what the validator refuses on any schema.
  EXPECT_FALSE(krel::plain_for_validator(JsonValue::floating(std::nan(""))));
  // A 1 followed by 400 zeros has 401 digits and is far beyond the range of a double, so the size
  // of an integer matters as well as its kind.
  EXPECT_FALSE(krel::plain_for_validator(JsonValue::big_integer("1" + std::string(400, '0'))));
  JsonValue deep = JsonValue::array();
  // Each round puts the previous value into a new array of one element, which gives 251 nested
  // arrays in the end. deep is moved from and then assigned again before its next use.
  for (int i = 0; i < 250; ++i) {
    krel::JsonArray one;
    one.push_back(std::move(deep));
    deep = JsonValue::array(std::move(one));
  }
  EXPECT_FALSE(krel::plain_for_validator(deep));
  // The counterpart to the refusals: ordinary numbers, text, true and null at a small depth pass,
  // so the walk does not simply refuse whatever is nested.
  EXPECT_TRUE(krel::plain_for_validator(json(R"([1, 2.5, "x", {"a": [true, null]}])")));
}

}  // namespace
