// The repair context (deadline on an injected clock, log), schema
// references, preparation, validation and the locale table.
#include <gtest/gtest.h>

#include <cmath>

#include "json_schema/locale_separators.h"
#include "json_schema/object_view.h"
#include "json_schema/repair_context.h"
#include "json_schema/validator_values.h"
#include "json_values.h"

namespace {

using krel::JsonValue;
using krel::SchemaRepairContext;
namespace vjs = platform::json_schema;

using krel::test_values::json;

// Turns schema text into a ready context, with logging on unless a test switches it off. The text
// must be strict JSON and a schema that create() accepts, since the result is unwrapped right
// after the check. Schemas that create() refuses are tested by calling it directly.
std::unique_ptr<SchemaRepairContext> context(std::string_view schema, bool log = true) {
  auto c = SchemaRepairContext::create(json(schema), false, log, std::nullopt);
  EXPECT_TRUE(c.has_value()) << (c ? "" : c.error());
  return std::move(*c);
}

// The injected clock: a fixed start, an adjustable now, a read counter.
SchemaRepairContext::Clock::time_point fake_start{};
// Tests move time by setting this offset; it keeps its value until it is set again.
std::chrono::microseconds fake_elapsed{0};
// Counts calls of fake_now, so a test can prove that a deadline check did not touch the clock. The
// test resets it to 0 before counting.
int clock_reads = 0;
SchemaRepairContext::Clock::time_point fake_now() {
  ++clock_reads;
  return fake_start + fake_elapsed;
}

// The deadline check has two forms: check_deadline_now() reads the clock at once, while
// check_deadline() reads it only on every 256th call. The test counts clock reads to tell them
// apart, so adding or removing a check here shifts the later counts.
TEST(SchemaRepairContext, DeadlineOnInjectedClock) {
  auto c = context("{}");
  c->now = &fake_now;
  clock_reads = 0;
  EXPECT_FALSE(c->check_deadline_now());  // no deadline: no read, no tick
  EXPECT_EQ(c->deadline_ticks(), 0u);
  EXPECT_EQ(clock_reads, 0);

  // The limit is in milliseconds and runs from the given start, so the deadline falls at
  // fake_start plus 10 ms.
  c->set_deadline(fake_start, 10.0);
  fake_elapsed = std::chrono::milliseconds(10);  // equal is not expiry
  // These 255 calls only count ticks. The next call is the 256th and makes the first clock read;
  // elapsed time is then exactly 10 ms, so it still reports no expiry.
  for (int i = 0; i < 255; ++i) EXPECT_FALSE(c->check_deadline());
  EXPECT_EQ(clock_reads, 0);
  EXPECT_FALSE(c->check_deadline());
  EXPECT_EQ(clock_reads, 1);

  // 12480 microseconds is 12.480 ms, past the 10 ms limit; the failure text must show it with
  // three decimals.
  fake_elapsed = std::chrono::microseconds(12480);
  EXPECT_TRUE(c->check_deadline_now());
  const std::string text = c->deadline_failure();
  // The text starts with a NUL character, so the length 61 has to be passed: without it the string
  // would end at that NUL and be empty. Change the length together with the wording.
  EXPECT_EQ(text, std::string("\0krel-repair-deadline elapsed 12.480ms > deadline_ms 10.000ms", 61));
  fake_elapsed = std::chrono::milliseconds(50);
  // Once expired, the first check_deadline() call answers true without waiting for a 256th tick
  // and without a clock read, which is why the count stays at 2 and the text still says 12.480 ms,
  // not 50.
  EXPECT_TRUE(c->check_deadline());  // stays expired, keeps the first reading
  EXPECT_EQ(c->deadline_failure(), text);
  EXPECT_EQ(clock_reads, 2);
  // The value 1 would satisfy the schema {}, so this error can only come from the expired
  // deadline, which takes the place of the verdict.
  EXPECT_EQ(c->validate_against_schema(json("1"), c->root_schema()).error(), text);
}

// With logging off, entries are dropped and the length stays 0. With it on, log_length() serves as
// a mark and truncate_log(mark) takes back what was logged after it: the mark is 1, so "coerce"
// goes and "fill" stays.
TEST(SchemaRepairContext, ActionLog) {
  auto none = context("{}", false);
  EXPECT_EQ(none->log_length(), 0u);
  none->log_action({"fill", "$", "x", {}, {}, {}});
  none->truncate_log(0);
  EXPECT_EQ(none->log_length(), 0u);
  auto c = context("{}");
  c->log_action({"fill", "$", "a", {}, {}, {}});
  const std::size_t mark = c->log_length();
  c->log_action({"coerce", "$.a.b", "b", {}, {}, {}});
  c->truncate_log(mark);
  c->truncate_log(5);  // beyond the log: nothing
  auto log = c->take_log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].action, "fill");
}

// Swapped letters still score high: "nmae" against "name" is above 0.8. The walk then scores the
// properties one by one in schema order, not best first, so "name" comes before "email" although
// "email" is closer to "emial".
TEST(SchemaRepairContext, SimilarityAndPropertyRanking) {
  auto c = context(R"({"properties": {"name": {}, "email": {}}})");
  auto s = c->similarity_within_deadline("nmae", "name");
  ASSERT_TRUE(s.has_value());
  EXPECT_GT(*s, 0.8);
  krel::PropertySimilarity walk{*c, krel::find_member(c->root_schema(), "properties")->as_object(), "emial", 0, std::nullopt};
  auto first = walk.next();
  auto second = walk.next();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(second->first, "email");
  EXPECT_GT(second->second, first->second);
  // An empty result marks the end of the two properties, and the unset error shows that the walk
  // ended there without a failure.
  EXPECT_FALSE(walk.next());
  EXPECT_FALSE(walk.error);
}

// A table of references and what each resolves to. A reference wins over keywords beside it:
// {"$ref": "#/$defs/x", "type": "integer"} gives "string". It is followed through further
// references, here x to s. Pointers step through objects only, so "#/list/0" is unresolvable
// although the list has an item 0.
TEST(SchemaReferences, ResolutionTable) {
  // The odd keys exercise pointer escapes. "#/a~1b" names the key "a/b". "#/a~01" names "a~1",
  // which needs ~1 decoded before ~0; the other way round it would end up as "a/". "#/" names the
  // empty key.
  const JsonValue root = json(R"({"$defs": {"a": {"$ref": "#/$defs/a"}, "t": true, "n": 5, "s": {"type": "string"},
    "x": {"$ref": "#/$defs/s"}}, "a/b": {"type": "integer"}, "a~1": {"type": "null"}, "": {"type": "array"},
    "list": [{"type": "string"}]})");
  struct Case {
    const char* node;
    const char* outcome;  // "accept", "reject", the resolved node's type, or the error
  } cases[] = {
      {"true", "accept"},
      {"false", "reject"},
      {"3", "Schema must be an object."},
      {R"({"$ref": "#/$defs/a"})", "Circular $ref detected: #/$defs/a"},
      {R"({"$ref": "#/a~1b"})", "integer"},
      {R"({"$ref": "#/a~01"})", "null"},
      {R"({"$ref": "#/"})", "array"},
      {R"({"$ref": "#/$defs/t"})", "accept"},
      {R"({"$ref": "#/$defs/n"})", "Unresolvable $ref: #/$defs/n"},
      {R"({"$ref": "#/list/0"})", "Unresolvable $ref: #/list/0"},
      {R"({"$ref": "#/$defs/x", "type": "integer"})", "string"},
      {R"({"$ref": "#"})", "Unsupported $ref: #"},
      {R"({"$ref": "other.json#/a"})", "Unsupported $ref: other.json#/a"},
      {R"({"$ref": 1})", "$ref must be a string."},
  };
  for (const Case& c : cases) {
    // The parsed node is a temporary that is gone after this statement. Each case that ends in a
    // type goes through a reference into root, which outlives the loop, so the resolved node can
    // still be read below.
    auto r = krel::resolve_schema_node(root, json(c.node));
    std::string got;
    if (!r) got = r.error();
    else if (r->kind == krel::ResolvedSchema::Kind::AcceptAll) got = "accept";
    else if (r->kind == krel::ResolvedSchema::Kind::RejectAll) got = "reject";
    else got = std::string(krel::find_member(*r->node, "type")->text());
    EXPECT_EQ(got, c.outcome) << c.node;
  }
  // Tells a broken schema from a sound one that merely refuses the value: an unresolvable
  // reference is a defect, a schema that allows nothing is not.
  EXPECT_TRUE(krel::is_schema_defect_error("Unresolvable $ref: #/x"));
  EXPECT_FALSE(krel::is_schema_defect_error("Schema does not allow any values."));
  // Object-only keywords such as additionalProperties are enough to count as an object schema
  // without a type. The schema true is not one, and prefixItems alone does not make an array
  // schema.
  EXPECT_TRUE(krel::schema_is_object(root, json(R"({"additionalProperties": false})")));
  EXPECT_FALSE(krel::schema_is_object(root, json("true")));
  EXPECT_FALSE(krel::schema_is_array(root, json(R"({"prefixItems": []})")));
}

TEST(SchemaReferences, ChainLimit) {
  // Builds d0 to d(refs - 1), each pointing to the next, and a last definition of type null that
  // ends the chain.
  auto chain = [](int refs) {
    std::string defs;
    for (int i = 0; i < refs; ++i) defs += "\"d" + std::to_string(i) + "\": {\"$ref\": \"#/$defs/d" + std::to_string(i + 1) + "\"},";
    defs += "\"d" + std::to_string(refs) + "\": {\"type\": \"null\"}";
    return json("{\"$defs\": {" + defs + "}}");
  };
  // The starting node adds one reference of its own, so chain(200) takes 201 steps and chain(201)
  // takes 202. The limit lies between them, and the longer chain fails with the nesting text
  // although it has no cycle.
  const JsonValue ok = chain(200), too_long = chain(201);
  EXPECT_TRUE(krel::resolve_schema_node(ok, json(R"({"$ref": "#/$defs/d0"})")).has_value());  // 201 refs
  EXPECT_EQ(krel::resolve_schema_node(too_long, json(R"({"$ref": "#/$defs/d0"})")).error(),
            krel::kSchemaNestingText);
}

TEST(SchemaPreparation, ExactIntegersAndValues) {
  // True means that the text is no integer of 64 bits. 18446744073709551616 is 2^64, one above the
  // unsigned range, and -9223372036854775809 is one below the signed range. A plus sign, leading
  // zeros and "-0" are accepted; a text without digits is not.
  const std::pair<const char*, bool> texts[] = {{"+5", false}, {"-0", false}, {"007", false},
                                                {"", true},    {"-", true},   {"1.5", true},
                                                {"18446744073709551616", true}, {"-9223372036854775809", true},
                                                {"-9223372036854775808", false}};
  for (const auto& [t, inexact] : texts) EXPECT_EQ(krel::is_inexact_integer_text(t), inexact) << t;
  EXPECT_TRUE(SchemaRepairContext::create(json(R"({"minimum": -9223372036854775808})"), false, false, {}));
  // An integer that cannot be held exactly makes create() itself fail, unlike the depth and NaN
  // cases further down.
  EXPECT_FALSE(SchemaRepairContext::create(json(R"({"minimum": -9223372036854775809})"), false, false, {}));

  // The older tuple form is rewritten: an items array becomes prefixItems, and additionalItems
  // becomes items, here false.
  auto rewritten = krel::to_validator_schema(json(R"({"items": [{"type": "string"}], "additionalItems": false})"), 0);
  ASSERT_TRUE(rewritten);
  EXPECT_EQ(rewritten->object.size(), 2u);
  EXPECT_EQ(rewritten->object[0].first, "prefixItems");
  EXPECT_EQ(rewritten->object[1].first, "items");
  EXPECT_FALSE(rewritten->object[1].second.b);
  // When items is a single schema, additionalItems has no effect and is dropped, which leaves one
  // member.
  auto kept = krel::to_validator_schema(json(R"({"items": {"type": "string"}, "additionalItems": false})"), 0);
  ASSERT_EQ(kept->object.size(), 1u);
  EXPECT_EQ(kept->object[0].first, "items");

  // A missing value is validated as an empty string.
  EXPECT_EQ(krel::to_validator_value(JsonValue::missing(), 0)->s, "");
  // 400 nines lie beyond the largest double, about 1.8e308, so the number would become infinite
  // and is refused. The 30 digits used below still fit a finite double.
  EXPECT_EQ(krel::to_validator_value(JsonValue::big_integer(std::string(400, '9')), 0).error(), krel::kNonFiniteText);
  EXPECT_EQ(krel::to_validator_value(JsonValue::floating(NAN), 0).error(), krel::kNonFiniteText);

  // The validator takes the parsed value itself: the pre-check refuses what
  // the copy refuses, and the answers (message and location) match the copy's.
  auto deep = [](int levels, JsonValue inner) {
    for (int i = 0; i < levels; ++i) inner = JsonValue::array({std::move(inner)});
    return inner;
  };
  // Despite the name, the list mixes refused and accepted values, since the loop tests only that
  // both functions agree. The deep cases sit around the depth limit: deep(200, array()) holds 201
  // arrays because the innermost is one itself.
  const JsonValue refusals[] = {
      JsonValue::missing(), JsonValue::big_integer(std::string(400, '9')), JsonValue::floating(NAN),
      JsonValue::big_integer("-" + std::string(30, '9')), JsonValue::big_integer("-0"),
      json(R"([1, {"a": [2.5, 3]}])"), JsonValue::array({JsonValue::integer(1), JsonValue::floating(INFINITY)}),
      deep(200, JsonValue::integer(1)), deep(201, JsonValue::integer(1)), deep(200, JsonValue::array()),
      deep(199, JsonValue::floating(NAN))};
  for (std::size_t i = 0; i < std::size(refusals); ++i) {
    const JsonValue& v = refusals[i];
    auto copied = krel::to_validator_value(v, 0);
    auto refused = krel::validator_value_error(v, 0);
    EXPECT_EQ(refused.has_value(), !copied.has_value()) << "case " << i;
    if (refused && !copied) {
      EXPECT_EQ(*refused, copied.error());
    }
  }
  struct Direct {
    std::string_view schema;
    JsonValue instance;
  };
  // Each pair is validated twice, as the parsed value and as its copy. The pairs pick spots where
  // the two could drift apart: integers at and past the 64-bit limits, a missing value against "",
  // the key "a/b~c" that needs escaping in a location, and 1 against 1.0 under uniqueItems.
  const Direct direct[] = {
      {R"({"maximum": 18446744073709551615})", JsonValue::big_integer("18446744073709551615")},
      {R"({"maximum": 18446744073709551615})", JsonValue::big_integer("18446744073709551616")},
      {R"({"minimum": -1})", JsonValue::big_integer("-9223372036854775808")},
      {R"({"type": "integer", "const": 1e20})", JsonValue::big_integer("100000000000000000000")},
      {R"({"enum": ["", 0]})", JsonValue::missing()},
      {R"({"maxLength": 0, "properties": {"a/b~c": {"type": "string", "minLength": 2}}})",
       json(R"({"a/b~c": "x"})")},
      {R"({"uniqueItems": true})", json(R"([1, 1.0])")},
      {R"({"uniqueItems": true})", json(R"([{"a": [1]}, {"a": [1.5]}])")},
      {R"({"propertyNames": {"maxLength": 2}, "additionalProperties": {"type": "null"}})", json(R"({"ab": null, "abc": 1})")},
      {R"({"contains": {"type": "string"}, "minContains": 2})", json(R"([[], "x", {"k": "\u0001"}])")},
  };
  for (const Direct& d : direct) {
    auto v = vjs::compile(*krel::to_validator_schema(json(d.schema), 0));
    ASSERT_TRUE(v) << d.schema;
    const vjs::Outcome copied = (*v)->validate(*krel::to_validator_value(d.instance, 0), true, nullptr);
    const vjs::Outcome got = (*v)->validate(d.instance, true, nullptr);
    EXPECT_EQ(got.valid, copied.valid) << d.schema;
    // Stops the test here on a mismatch, because the block below reads both errors when got has
    // one.
    ASSERT_EQ(got.error.has_value(), copied.error.has_value()) << d.schema;
    if (got.error) {
      EXPECT_EQ(got.error->message, copied.error->message);
      EXPECT_EQ(got.error->instance_location, copied.error->instance_location);
    }
  }

  // The search goes through all nested values, not just places where a schema may stand: this
  // "uuid" sits inside an enum entry. The formats email and uri do not count.
  EXPECT_TRUE(krel::schema_has_string_formats(json(R"({"definitions": {"a": {"enum": [{"format": "uuid"}]}}})"), 0));
  EXPECT_FALSE(krel::schema_has_string_formats(json(R"({"a": {"format": "email"}, "b": {"format": "uri"}})"), 0));

  auto nest = [](int containers) {  // `containers` levels in all, the innermost holding 1
    JsonValue v = JsonValue::integer(1);
    for (int i = 0; i < containers - 1; ++i) v = JsonValue::array({std::move(v)});
    return JsonValue::object({{"default", std::move(v)}});
  };
  // The object itself is one level, so nest(200) is 199 arrays inside it and just fits. One level
  // more does not make create() fail; the context is built and keeps the reason in
  // root_validator_error().
  auto fits = SchemaRepairContext::create(nest(200), false, false, {});
  ASSERT_TRUE(fits);
  EXPECT_EQ((*fits)->root_validator_error(), nullptr);
  auto too_deep = SchemaRepairContext::create(nest(201), false, false, {});
  ASSERT_TRUE(too_deep);
  ASSERT_NE((*too_deep)->root_validator_error(), nullptr);
  EXPECT_EQ(*(*too_deep)->root_validator_error(), krel::kSchemaNestingText);
  // Built by hand because JSON text cannot express NaN. Here too create() succeeds and only the
  // root validator carries the error.
  auto nan = SchemaRepairContext::create(
      JsonValue::object({{"const", JsonValue::floating(NAN)}}), false, false, {});
  ASSERT_TRUE(nan);
  EXPECT_EQ(*(*nan)->root_validator_error(), krel::kNonFiniteText);
}

TEST(SchemaValidation, CachesAndErrors) {
  auto c = context(R"({"$defs": {"n": {"type": "integer"}}, "properties": {"p": {"type": "string"}}})");
  EXPECT_TRUE(c->validate_against_schema(json("[1]"), json("true")));
  EXPECT_EQ(c->validate_against_schema(json("1"), json("false")).error(), "Schema does not allow any values.");
  // The schemas true and false are answered without a validator, so nothing has been cached yet.
  EXPECT_EQ(c->cached_validators(), 0u);
  EXPECT_EQ(c->validate_against_schema(JsonValue::floating(NAN), json("{}")).error(), krel::kNonFiniteText);
  EXPECT_FALSE(c->value_is_valid(JsonValue::floating(NAN), json("{}")));
  // The same NaN that {} refuses passes here, because true accepts a value without looking at it.
  EXPECT_TRUE(c->validate_against_schema(JsonValue::floating(NAN), json("true")));
  // Two equal nodes outside the schema share one validator.
  EXPECT_TRUE(c->validate_against_schema(json("2"), json(R"({"maximum": 3})")));
  EXPECT_TRUE(c->validate_against_schema(json("1"), json(R"({"maximum": 3})")));
  // The two nodes were parsed separately, so they are matched by content. The count of 1 also
  // shows that the NaN checks against {} left nothing in the cache.
  EXPECT_EQ(c->cached_validators(), 1u);
  // The node is not part of the context's schema, yet its reference is looked up there and finds
  // $defs/n. The value 1 is no array, so items does not apply and it passes.
  EXPECT_TRUE(c->validate_against_schema(json("1"), json(R"({"items": {"$ref": "#/$defs/n"}, "$comment": 1})")));
  EXPECT_TRUE(c->value_is_valid(json("[1]"), json(R"({"items": {"$ref": "#/$defs/n"}})")));
  EXPECT_FALSE(c->value_is_valid(json("[\"x\"]"), json(R"({"items": {"$ref": "#/$defs/n"}})")));
  // Judged by the value alone this would pass, as 1 is not a string. The expected error comes from
  // the reference: a node from outside reaches #/$defs/n but not #/properties/p.
  EXPECT_FALSE(c->validate_against_schema(json("1"), json(R"({"not": {"$ref": "#/properties/p"}})")));
  EXPECT_EQ(c->validate_against_schema(json(R"({"a": [{"b": 1}]})"),
                                       json(R"({"properties": {"a": {"items": {"properties": {"b": {"type": "string"}}}}}})"))
                .error(),
            "1 is not of type \"string\" (at /a/0/b)");
  // Nodes of the schema are found by identity.
  const JsonValue& p = *krel::find_member(*krel::find_member(c->root_schema(), "properties"), "p");
  // Here p must be a reference into root_schema(); a copy would be a different node and would not
  // test the lookup by identity.
  EXPECT_FALSE(c->value_is_valid(json("1"), p));
  EXPECT_TRUE(c->value_is_valid(json("\"s\""), p));

  // With items as an array, its entries land in tuple, items stays unset and additional_items
  // holds the schema for what follows the tuple.
  auto schemas = krel::array_item_schemas(json(R"({"items": [{}, {}], "additionalItems": false})"));
  ASSERT_TRUE(schemas.tuple);
  EXPECT_EQ(schemas.tuple->size(), 2u);
  EXPECT_FALSE(schemas.items);
  EXPECT_TRUE(schemas.additional_items && schemas.additional_items->is_bool());
  // The guide takes a pointer to the schema. The schema false yields a failed guide with the same
  // text as validation, while a null pointer means no constraint.
  const JsonValue f = json("false");
  auto guide = c->array_parse_guide(&f);
  EXPECT_EQ(guide.kind, krel::ArrayParseGuide::Kind::Failed);
  EXPECT_EQ(guide.failure, "Schema does not allow any values.");
  EXPECT_EQ(c->array_parse_guide(nullptr).kind, krel::ArrayParseGuide::Kind::Unconstrained);
}

TEST(SchemaValidation, ObjectViewAndPatterns) {
  // Malformed parts are tolerated: properties that are no object read as empty, and required keeps
  // its strings in first-seen order without the 1 or the second "a". An additionalProperties of
  // the wrong type is passed on as it is.
  auto view = krel::object_schema_view(json(R"({"properties": [1], "required": ["a", 1, "a", "b"], "additionalProperties": []})"));
  EXPECT_TRUE(view.properties.empty());
  EXPECT_EQ(view.required, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(view.additional_properties && view.additional_properties->is_array());
  // Supported patterns are plain text with an optional ^ in front and $ behind, and match anywhere
  // unless anchored. The last two use other regex syntax and are reported as unsupported instead
  // of matched.
  const JsonValue patterns = json(R"({"^x-": 1, "_id$": 2, "^id$": 3, "id": 4, "": 5, "^": 6, "^[a-z]+$": 7, "a.b": 8})");
  auto count = [&](std::string_view key) { return krel::match_pattern_properties(patterns, key).schemas.size(); };
  EXPECT_EQ(count("x-custom"), 3u);  // ^x-, "", ^
  EXPECT_EQ(count("my-x-key"), 2u);
  EXPECT_EQ(count("user_id"), 4u);  // _id$, id, "", ^; not ^id$
  // For "id" the matches are ^id$, id, the empty pattern and ^. The pattern _id$ needs the
  // underscore and does not match.
  EXPECT_EQ(count("id"), 4u);
  EXPECT_EQ(krel::match_pattern_properties(patterns, "q").unsupported,
            (std::vector<std::string>{"^[a-z]+$", "a.b"}));
}

TEST(JsonSchemaValidator, CompileErrorsAndHostileShapes) {
  auto compile = [](std::string_view schema) {
    return vjs::compile(*krel::to_validator_schema(json(schema), 0));
  };
  // The definition reaches itself through anyOf without moving into a part of the value, so
  // checking it would never end. Compilation has to refuse it.
  EXPECT_EQ(compile(R"({"$defs": {"a": {"anyOf": [{"$ref": "#/$defs/a"}]}}, "$ref": "#/$defs/a"})").error(),
            "Circular $ref detected: #/$defs/a");
  EXPECT_NE(compile(R"({"pattern": "(?<=a)b"})").error().find("cannot be compiled: (?<=a)b"), std::string::npos);
  EXPECT_EQ(compile(R"({"$ref": "#/nope"})").error(), "Unresolvable $ref: #/nope");
  EXPECT_FALSE(compile(R"({"minLength": -1})"));
  EXPECT_FALSE(compile(R"({"type": "text"})"));
  EXPECT_FALSE(compile(R"({"required": [1]})"));
  // A recursive schema that consumes input is fine.
  auto tree = compile(R"({"$defs": {"t": {"type": "array", "items": {"$ref": "#/$defs/t"}}}, "$ref": "#/$defs/t"})");
  ASSERT_TRUE(tree);
  // Each pass through items goes one array deeper, so the recursion ends with the value's own
  // nesting.
  EXPECT_TRUE((*tree)->is_valid(*krel::to_validator_value(json("[[], [[]]]"), 0)));

  auto backtrack = compile(R"({"pattern": "(a+)+$"})");
  ASSERT_TRUE(backtrack);
  // The trailing b makes the match fail only after the long run of a's. An engine that backtracks
  // would try exponentially many ways to split the run, so the matcher must avoid that for the
  // test to finish.
  EXPECT_FALSE((*backtrack)->is_valid(vjs::Value::string(std::string(100000, 'a') + "b")));
  EXPECT_TRUE((*backtrack)->is_valid(vjs::Value::string(std::string(100000, 'a'))));
  std::string defs;
  // Each of the 40 definitions refers to the next one twice. The extra "minimum": 0 makes the two
  // branches different nodes, while both still lead to the same shared definition.
  for (int i = 0; i < 40; ++i)
    defs += "\"d" + std::to_string(i) + "\": {\"anyOf\": [{\"$ref\": \"#/$defs/d" + std::to_string(i + 1) +
            "\", \"minimum\": 0}, {\"$ref\": \"#/$defs/d" + std::to_string(i + 1) + "\"}]},";
  auto shared = compile("{\"$defs\": {" + defs + "\"d40\": {\"type\": \"string\"}}, \"$ref\": \"#/$defs/d0\"}");
  ASSERT_TRUE(shared);
  EXPECT_FALSE((*shared)->is_valid(vjs::Value::integer(1)));  // every path fails: memoised, not 2^40
  EXPECT_TRUE((*shared)->is_valid(vjs::Value::string("s")));
}

TEST(JsonSchemaValidator, PropertyNamesThroughSharedReference) {
  // Each key is its own instance: one key's verdict must not answer another's.
  auto v = vjs::compile(*krel::to_validator_schema(
      json(R"({"$defs": {"short": {"maxLength": 2}}, "propertyNames": {"$ref": "#/$defs/short"}})"), 0));
  ASSERT_TRUE(v);
  EXPECT_TRUE((*v)->is_valid(*krel::to_validator_value(json(R"({"ab": 1, "cd": 2})"), 0)));
  // "ab" passes the shared reference first. If that verdict were reused for the next key, "long"
  // with its 4 characters would wrongly pass the limit of 2.
  EXPECT_FALSE((*v)->is_valid(*krel::to_validator_value(json(R"({"ab": 1, "long": 2})"), 0)));
}

TEST(JsonSchemaValidator, NumbersAndEquality) {
  using V = vjs::Value;
  EXPECT_TRUE(vjs::json_equal(V::integer(1), V::number(1.0)));
  EXPECT_FALSE(vjs::json_equal(V::boolean(true), V::integer(1)));
  // Member order does not matter for equality, and 1 equals 1.0 inside objects too.
  EXPECT_TRUE(vjs::json_equal(V::make_object({{"a", V::integer(1)}, {"b", V::null()}}),
                              V::make_object({{"b", V::null()}, {"a", V::number(1.0)}})));
  auto max = vjs::compile(V::make_object({{"maximum", V::unsigned_integer(UINT64_MAX)}}));
  ASSERT_TRUE(max);
  EXPECT_TRUE((*max)->is_valid(V::unsigned_integer(UINT64_MAX)));
  // The double is 2^64, one above the maximum. Converting the maximum to double would round it up
  // to the same 2^64 and accept the value, so the comparison must be exact.
  EXPECT_FALSE((*max)->is_valid(V::number(18446744073709551616.0)));
  auto min = vjs::compile(V::make_object({{"exclusiveMinimum", V::integer(INT64_MIN)}}));
  EXPECT_FALSE((*min)->is_valid(V::integer(INT64_MIN)));
  // As a double, INT64_MIN + 1 rounds to -2^63 and would look equal to the excluded bound, so
  // integers have to be compared as integers.
  EXPECT_TRUE((*min)->is_valid(V::integer(INT64_MIN + 1)));
  EXPECT_FALSE((*min)->is_valid(V::number(-9223372036854775808.0)));
  auto mult = vjs::compile(V::make_object({{"multipleOf", V::unsigned_integer(3)}}));
  EXPECT_TRUE((*mult)->is_valid(V::unsigned_integer(UINT64_MAX)));  // 2^64 - 1 = 3 * 6148914691236517205
  auto tiny = vjs::compile(V::make_object({{"multipleOf", V::number(0.123456789)}}));
  // 1e308 / 0.123456789 is about 8.1e308, above the largest double. The infinite quotient must
  // count as not a multiple.
  EXPECT_FALSE((*tiny)->is_valid(V::number(1e308)));  // the quotient overflows
}

TEST(SchemaValidation, LeavesHoldingOnlyATypeAndLeavesWithMore) {
  // A leaf with nothing but `type` is told by its type alone; one more
  // keyword beside it must still count, and the failure texts are the same.
  auto c = context("{}");
  // 3.0 counts as an integer and 3.5 does not. The message for several types lists them as "null",
  // "string", although the schema names "string" first, so the texts do not follow the schema's
  // order.
  const struct {
    const char* schema;
    const char* value;
    const char* error;  // empty: valid
  } cases[] = {
      {R"({"properties": {"a": {"type": "integer"}}})", R"({"a": 3.0})", ""},
      {R"({"properties": {"a": {"type": "integer"}}})", R"({"a": 3.5})", "3.5 is not of type \"integer\" (at /a)"},
      {R"({"properties": {"a": {"type": ["string", "null"]}}})", R"({"a": null})", ""},
      {R"({"properties": {"a": {"type": ["string", "null"]}}})", R"({"a": 1})",
       "1 is not of type \"null\", \"string\" (at /a)"},
      {R"({"items": {}})", R"([1, "x", null])", ""},
      {R"({"items": {"type": "number", "maximum": 2}})", "[1, 3]", "3 is greater than the maximum of 2 (at /1)"},
      {R"({"items": {"type": "string", "minLength": 2}})", R"(["ab", "a"])", "\"a\" is shorter than 2 characters (at /1)"},
  };
  for (const auto& k : cases) {
    const auto r = c->validate_against_schema(json(k.value), json(k.schema));
    if (*k.error == '\0') {
      EXPECT_TRUE(r) << k.schema << " " << k.value;
    } else {
      ASSERT_FALSE(r) << k.schema << " " << k.value;
      EXPECT_EQ(r.error(), k.error) << k.schema << " " << k.value;
    }
  }
}

TEST(LocaleSeparators, Table) {
  using krel::kWhitespaceGrouping;
  // Tags are matched after trimming, ignoring case and with _ read as -, so " DE_ch " equals
  // "de-CH". The region can change the answer: es-ES and es-MX swap the two separators, and en-IN
  // is refused although en is known. Further subtags, as in en-US-POSIX, do not matter, while
  // malformed ones such as "e1" or "U$" are refused.
  struct Case {
    const char* tag;
    char32_t decimal, grouping;  // 0: refused
  } cases[] = {
      {"en-US", '.', ','},       {"en", '.', ','},          {"en-GB", '.', ','},       {"ja-JP", '.', ','},
      {"zh-Hant-TW", '.', ','},  {"fil-PH", '.', ','},      {"de-DE", ',', '.'},       {"de-AT", ',', '.'},
      {"de", ',', '.'},          {"de-CH", '.', U'\u2019'}, {" DE_ch ", '.', U'\u2019'}, {"es-ES", ',', '.'},
      {"es-MX", '.', ','},       {"es-US", '.', ','},       {"es-419", '.', ','},      {"fr-FR", ',', kWhitespaceGrouping},
      {"fr-CA", ',', kWhitespaceGrouping}, {"ru", ',', kWhitespaceGrouping}, {"nb-NO", ',', kWhitespaceGrouping},
      {"ar-EG", U'\u066B', U'\u066C'}, {"ur-PK", U'\u066B', U'\u066C'}, {"pt-BR", ',', '.'}, {"pt-PT", ',', '.'},
      {"en-IN", 0, 0},           {"en_in", 0, 0},           {"", 0, 0},                {"e1-US", 0, 0},
      {"en-U$", 0, 0},           {"en-US-POSIX", '.', ','},
  };
  for (const Case& c : cases) {
    auto pair = krel::locale_separator_pair(c.tag);
    // A decimal of 0 marks a tag that must give no pair, so the loop moves on before the pair is
    // read.
    if (!c.decimal) {
      EXPECT_FALSE(pair) << c.tag;
      continue;
    }
    ASSERT_TRUE(pair) << c.tag;
    EXPECT_EQ(pair->decimal, c.decimal) << c.tag;
    EXPECT_EQ(pair->grouping, c.grouping) << c.tag;
  }
}

}  // namespace
