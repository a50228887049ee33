// Value comparisons, integer text and schema node helpers of the repair.
#include <gtest/gtest.h>

#include <string>

#include "json_repair/integer_text.h"
#include "json_repair/value_compare.h"

namespace {

using krel::JsonValue;

// A failed parse is recorded against its text and yields a default JsonValue, so the table row
// built from it still exists and the test goes on. EXPECT is needed here: a fatal ASSERT compiles
// only in functions that return void.
JsonValue parse(std::string_view text) {
  platform::json::StrictJsonReader r{text};
  auto v = platform::json::parse_strict_json(r);
  EXPECT_TRUE(v) << text;
  return v ? std::move(*v) : JsonValue();
}

// Seventeen members a0..a16 with the given values, in the given key order.
std::string wide_object(bool reversed, const char* last_value) {
  std::string s = "{";
  for (int k = 0; k < 17; ++k) {
    // k counts places in the text while i names the member, so the reversed form writes a16 first
    // and a0 last with the same pairs of name and value.
    const int i = reversed ? 16 - k : k;
    if (k) s += ", ";
    // Only a16 takes last_value, and it is pasted in as raw JSON: "16.0" gives a float and "\"x\""
    // a string. The other members hold their own index.
    s += "\"a" + std::to_string(i) + "\": " + (i == 16 ? std::string(last_value) : std::to_string(i));
  }
  return s + "}";
}

TEST(JsonValuesEqual, PythonEquality) {
  // 100000000000000000000 is past 64 bits (2^64 is about 1.8e19), so that row sets a big integer
  // against the float 1e20. The wide objects have opposite key order and differ only in a16, 16
  // against 16.0.
  const std::pair<JsonValue, JsonValue> equal[] = {
      {parse("true"), parse("1")},
      {parse("false"), parse("0.0")},
      {parse("1"), parse("1.0")},
      {parse("100000000000000000000"), parse("1e20")},
      {parse(R"({"a": 1, "b": 2})"), parse(R"({"b": 2, "a": 1.0})")},
      {parse("[1, [1, {\"x\": null}]]"), parse("[1.0, [true, {\"x\": null}]]")},
      {parse("0.0"), parse("-0.0")},
      {parse(wide_object(false, "16")), parse(wide_object(true, "16.0"))},
      {parse("\"\\u00e9\""), parse("\"\xc3\xa9\"")},
  };
  for (const auto& [a, b] : equal) {
    std::string ta, tb;
    krel::dumps_value(ta, a, true);
    krel::dumps_value(tb, b, true);
    // Both orders are asked, since a comparison that branches on the type of its left side could
    // be right one way round and wrong the other.
    EXPECT_TRUE(krel::json_values_equal(a, b)) << ta << " / " << tb;
    EXPECT_TRUE(krel::json_values_equal(b, a)) << ta << " / " << tb;
  }
  // NaN and missing are unequal even to themselves. 18446744073709551617 is 2^64 + 1, which rounds
  // to 2^64 as a double, so turning the integer into a float before comparing would make that pair
  // equal.
  const std::pair<JsonValue, JsonValue> unequal[] = {
      {parse("NaN"), parse("NaN")},
      {parse("[1, 2]"), parse("[2, 1]")},
      {parse("\"1\""), parse("1")},
      {JsonValue::missing(), JsonValue::missing()},
      {parse("0.5"), parse("0")},
      {parse("18446744073709551617"), parse("18446744073709551616.0")},
      // Integers meet floats through the float's shortest digits padded with
      // zeros: -2^63 is spelled -9223372036854776000 that way.
      {parse("-9223372036854775808"), parse("-9.223372036854775808e18")},
      {parse("null"), parse("false")},
      {parse(R"({"a": 1})"), parse(R"({"a": 1, "b": 2})")},
      {parse(R"({"a": 1})"), parse(R"({"b": 1})")},
      {parse("[]"), parse("{}")},
      {parse(wide_object(false, "16")), parse(wide_object(true, "17"))},
  };
  for (const auto& [a, b] : unequal) {
    EXPECT_FALSE(krel::json_values_equal(a, b));
    EXPECT_FALSE(krel::json_values_equal(b, a));
  }
}

TEST(JsonSameShape, StructureOnly) {
  const std::pair<JsonValue, JsonValue> same[] = {
      {parse(R"({"a": 1})"), parse(R"({"a": 2})")},
      {parse("1"), parse("123456789012345678901234567890")},
      {parse(R"([true, "x"])"), parse(R"([false, "y"])")},
      {parse("{}"), parse("{}")},
      {parse(wide_object(false, "16")), parse(wide_object(true, "99"))},
  };
  for (const auto& [a, b] : same) EXPECT_TRUE(krel::json_same_shape(a, b));
  // Kinds, lengths and key names count here, and kinds are kept apart more strictly than in
  // json_values_equal: 1 and true are equal there but have different shapes.
  const std::pair<JsonValue, JsonValue> different[] = {
      {parse(R"({"a": 1})"), parse(R"({"a": 1.5})")},
      {parse("[1]"), parse("[1, 1]")},
      {parse("[1]"), parse("[true]")},
      {parse(R"({"a": 1})"), parse(R"({"b": 1})")},
      {JsonValue::missing(), JsonValue::missing()},
      {parse(wide_object(false, "16")), parse(wide_object(true, "\"x\""))},
  };
  for (const auto& [a, b] : different) EXPECT_FALSE(krel::json_same_shape(a, b));
}

TEST(IntegerText, CanonicalForms) {
  EXPECT_EQ(krel::canonical_int_text(parse("true")), "1");
  EXPECT_EQ(krel::canonical_int_text(parse("-42")), "-42");
  EXPECT_EQ(krel::canonical_int_text(parse("99999999999999999999")), "99999999999999999999");
  EXPECT_FALSE(krel::canonical_int_text(parse("1.0")));
  EXPECT_TRUE(krel::integral_float_equals(parse("100000000000000000000"), 1e20));
  EXPECT_FALSE(krel::integral_float_equals(parse("1"), 1.5));
  EXPECT_FALSE(krel::integral_float_equals(parse("\"1\""), 1.0));

  // Leading zeros go and a zero loses its minus, so -0012 becomes -12 and -000 becomes 0. A plus
  // sign, a fraction, a stray letter or a digit outside ASCII refuses the whole text, which a null
  // second column marks.
  const std::pair<const char*, const char*> cases[] = {
      {"007", "7"}, {"-0012", "-12"}, {"-000", "0"}, {"0", "0"}, {"-0", "0"}, {"123", "123"},
      {"", nullptr}, {"-", nullptr}, {"+5", nullptr}, {"1.0", nullptr}, {"12a", nullptr},
      {"\xd9\xa3", nullptr},  // ARABIC-INDIC DIGIT THREE
  };
  for (const auto& [text, expected] : cases) {
    const auto got = krel::canonical_integer_text(text);
    if (expected) EXPECT_EQ(got, expected) << text;
    else EXPECT_FALSE(got) << text;
  }
}

TEST(SchemaNodes, AsObjectAndKeywordsWithoutType) {
  using Form = krel::SchemaAsObject::Form;
  EXPECT_EQ(krel::schema_node_as_object(parse("null"))->form, Form::none);
  const auto b = krel::schema_node_as_object(parse("false"));
  EXPECT_EQ(b->form, Form::boolean);
  EXPECT_FALSE(b->boolean);
  const auto o = krel::schema_node_as_object(parse(R"({"type": "string", "minLength": 1})"));
  EXPECT_EQ(o->form, Form::object);
  EXPECT_EQ(o->members.size(), 2u);
  for (const char* bad : {"[]", "1", "\"s\""})
    EXPECT_EQ(krel::schema_node_as_object(parse(bad)).error(), "Schema must be an object.");
  EXPECT_EQ(krel::schema_node_as_object(JsonValue::missing()).error(), "Schema must be an object.");

  const JsonValue schema = parse(R"({"type": "x", "types": 1, "type": "y", "items": {"a": [1]}})");
  // The cursor holds the position, so each call resumes after the member last returned and an
  // empty result ends the loop. Names are compared whole: "types" is returned although it begins
  // with "type".
  krel::SchemaKeywordCursor cursor{schema.as_object()};
  // The reader keeps one "type" member (the last value, the first place).
  std::vector<std::string> keys;
  while (auto m = krel::next_non_type_keyword(cursor)) keys.push_back(m->key);
  EXPECT_EQ(keys, (std::vector<std::string>{"types", "items"}));
  const JsonValue only_type = parse(R"({"type": "object"})");
  krel::SchemaKeywordCursor empty{only_type.as_object()};
  EXPECT_FALSE(krel::next_non_type_keyword(empty));
}

}  // namespace
