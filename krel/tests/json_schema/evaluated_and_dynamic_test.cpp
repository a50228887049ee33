// What in-place applicators evaluated (unevaluatedProperties / Items),
// dynamic references through the resources entered, and how both sit with
// the remembered verdicts of shared targets.
#include <gtest/gtest.h>

#include "json_schema/validator_values.h"
#include "json_values.h"

namespace {

using krel::JsonValue;
namespace vjs = platform::json_schema;

using krel::test_values::json;

std::shared_ptr<const vjs::Validator> compile(std::string_view schema) {
  auto v = vjs::compile(*krel::to_validator_schema(json(schema), 0));
  EXPECT_TRUE(v.has_value()) << schema << ": " << (v ? "" : v.error());
  return v ? *v : nullptr;
}

vjs::Value value(std::string_view text) { return *krel::to_validator_value(json(text), 0); }

TEST(JsonSchemaEvaluated, VerdictTable) {
  struct Case {
    std::string_view schema, instance;
    bool valid;
  };
  const Case cases[] = {
      // additionalProperties evaluates what it validated.
      {R"({"additionalProperties": {"type": "integer"}, "unevaluatedProperties": false})", R"({"a": 1})", true},
      {R"({"properties": {"a": {}}, "allOf": [{"properties": {"b": {}}}], "unevaluatedProperties": false})",
       R"({"a": 1, "b": 2, "c": 3})", false},
      // A failed anyOf branch evaluates nothing; a passing one does even after another passed.
      {R"({"anyOf": [{"required": ["a"]}, {"properties": {"b": {"const": 2}}}], "unevaluatedProperties": false})",
       R"({"a": 1, "b": 2})", false},
      {R"({"anyOf": [{"properties": {"a": {}}}, {"properties": {"b": {}}}], "unevaluatedProperties": false})",
       R"({"a": 1, "b": 2})", true},
      {R"({"if": {"prefixItems": [{"const": 1}]}, "else": {"prefixItems": [{}, {}]}, "unevaluatedItems": false})",
       R"([2, 3])", true},
      {R"({"if": {"prefixItems": [{"const": 1}]}, "else": {"prefixItems": [{}, {}]}, "unevaluatedItems": false})",
       R"([1, 3])", false},
      // A shared target answers once without and once with what it evaluated.
      {R"({"$defs": {"a": {"properties": {"x": {}}}}, "not": {"not": {"$ref": "#/$defs/a"}},
          "allOf": [{"$ref": "#/$defs/a"}], "unevaluatedProperties": false})", R"({"x": 1})", true},
      {R"({"$defs": {"a": {"properties": {"x": {}}}}, "allOf": [{"$ref": "#/$defs/a"}],
          "not": {"not": {"$ref": "#/$defs/a"}}, "unevaluatedProperties": false})", R"({"x": 1, "y": 2})", false},
      // Dynamic anchors: the outermost resource in scope wins, so a strict
      // tree applies its rule to every child.
      {R"({"$id": "https://example.com/strict", "$dynamicAnchor": "node", "$ref": "tree",
          "unevaluatedProperties": false,
          "$defs": {"tree": {"$id": "tree", "$dynamicAnchor": "node", "type": "object",
                             "properties": {"data": true, "kids": {"items": {"$dynamicRef": "#node"}}}}}})",
       R"({"kids": [{"kids": [{"daat": 1}]}]})", false},
      {R"({"$id": "https://example.com/strict", "$dynamicAnchor": "node", "$ref": "tree",
          "unevaluatedProperties": false,
          "$defs": {"tree": {"$id": "tree", "$dynamicAnchor": "node", "type": "object",
                             "properties": {"data": true, "kids": {"items": {"$dynamicRef": "#node"}}}}}})",
       R"({"kids": [{"kids": [{"data": 1}]}]})", true},
      // The same tree reached twice at one instance through different scopes.
      {R"({"$defs": {"tree": {"$id": "https://example.com/tree", "$dynamicAnchor": "node",
                             "properties": {"kids": {"items": {"$dynamicRef": "#node"}}}},
                    "strict": {"$id": "https://example.com/strict", "$dynamicAnchor": "node",
                               "$ref": "tree", "unevaluatedProperties": false}},
          "allOf": [{"$ref": "https://example.com/tree"}, {"$ref": "https://example.com/strict"}]})",
       R"({"kids": [{"x": 1}]})", false},
      // Anchors and resources by `$id`, relative and absolute.
      {R"({"$id": "https://example.com/a/root", "$ref": "b#num", "$defs": {"b": {"$id": "/a/b",
          "$defs": {"n": {"$anchor": "num", "type": "number"}}}}})", R"("x")", false},
      {R"({"$id": "https://example.com/a/root", "$ref": "b#num", "$defs": {"b": {"$id": "/a/b",
          "$defs": {"n": {"$anchor": "num", "type": "number"}}}}})", R"(1)", true},
      // Enums of strings only are looked up by text: JSON equality still holds.
      {R"({"enum": ["a", "b", "c", "d", "e"]})", R"("c")", true},
      {R"({"enum": ["a", "b", "c", "d", "e"]})", R"("cc")", false},
      {R"({"enum": ["a", "b", "c", "d", "e"]})", R"(["a"])", false},
      {R"({"enum": ["1", "b", "c", "d", "e"]})", R"(1)", false},
      // "." and ".." segments: both spellings name the same resource.
      {R"({"$id": "https://example.com/a/b/root", "$ref": "../c/./num",
          "$defs": {"n": {"$id": "/a/x/../c/num", "type": "number"}}})", R"("x")", false},
      {R"({"$id": "https://example.com/a/b/root", "$ref": "../c/./num",
          "$defs": {"n": {"$id": "/a/x/../c/num", "type": "number"}}})", R"(1)", true},
  };
  for (const Case& c : cases) {
    auto v = compile(c.schema);
    ASSERT_TRUE(v) << c.schema;
    EXPECT_EQ(v->is_valid(value(c.instance)), c.valid) << c.schema << " on " << c.instance;
  }
}

TEST(JsonSchemaEvaluated, FirstErrorNamesTheMemberOrItem) {
  auto props = compile(R"({"properties": {"a": {}}, "unevaluatedProperties": false})");
  auto e = props->first_error(value(R"({"a": 1, "b~/": 2})"));
  ASSERT_TRUE(e);
  EXPECT_EQ(e->message, "Unevaluated properties are not allowed (\"b~/\" was unexpected)");
  EXPECT_EQ(e->instance_location, "");
  auto nested = compile(R"({"prefixItems": [{}], "unevaluatedItems": {"type": "string"}})");
  e = nested->first_error(value(R"(["x", "y", 3])"));
  ASSERT_TRUE(e);
  EXPECT_EQ(e->instance_location, "/2");
  auto items = compile(R"({"prefixItems": [{}], "unevaluatedItems": false})");
  e = items->first_error(value(R"([1, 2])"));
  ASSERT_TRUE(e);
  EXPECT_EQ(e->message, "Unevaluated items are not allowed (item 1 was unexpected)");
}

TEST(JsonSchemaEvaluated, BoundsHold) {
  // An anchor or resource that is not there is a compile error naming it.
  EXPECT_EQ(vjs::compile(*krel::to_validator_schema(json(R"({"$dynamicRef": "#nope"})"), 0)).error(),
            "Unresolvable $ref: #nope");
  EXPECT_EQ(vjs::compile(*krel::to_validator_schema(json(R"({"$ref": "other.json"})"), 0)).error(),
            "Unresolvable $ref: other.json");
  // A dynamic reference looping in place: refused when its static target
  // closes the loop, answered when only the scope does.
  EXPECT_EQ(vjs::compile(*krel::to_validator_schema(
                json(R"({"$dynamicAnchor": "a", "anyOf": [{"type": "null"}, {"allOf": [{"$dynamicRef": "#a"}]}]})"),
                0))
                .error(),
            "Circular $ref detected: #a");
  auto loop = compile(R"({"$id": "https://example.com/outer", "$dynamicAnchor": "x", "$ref": "inner",
      "$defs": {"inner": {"$id": "inner", "anyOf": [{"type": "null"}, {"$dynamicRef": "#x"}],
                          "$defs": {"d": {"$dynamicAnchor": "x", "type": "string"}}}}})");
  EXPECT_TRUE(loop->is_valid(value("null")));
  auto e = loop->first_error(value("1"));
  ASSERT_TRUE(e);
  EXPECT_FALSE(loop->is_valid(value("1")));
  // Shared targets under unevaluatedProperties stay linear: 40 definitions,
  // each with two branches naming the next.
  std::string defs;
  for (int i = 0; i < 40; ++i)
    defs += "\"d" + std::to_string(i) + "\": {\"anyOf\": [{\"$ref\": \"#/$defs/d" + std::to_string(i + 1) +
            "\"}, {\"$ref\": \"#/$defs/d" + std::to_string(i + 1) + "\"}]},";
  auto chain = compile(R"({"$defs": {)" + defs +
                       R"("d40": {"properties": {"x": {}}}}, "$ref": "#/$defs/d0", "unevaluatedProperties": false})");
  EXPECT_TRUE(chain->is_valid(value(R"({"x": 1})")));
  EXPECT_FALSE(chain->is_valid(value(R"({"x": 1, "y": 2})")));
}

}  // namespace
