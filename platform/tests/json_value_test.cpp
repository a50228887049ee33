// The JSON value: storage, deep copies and release without recursion, the
// member insertion rule, the canonical writer and number text.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "platform/float_repr.h"
#include "platform/json/number_text.h"
#include "platform/json/value.h"
#include "platform/json/writer.h"
#include "platform/json_text.h"
#include "platform/thread.h"

namespace {

using platform::json::JsonArray;
using platform::json::JsonMember;
using platform::json::JsonObject;
using platform::json::JsonObjectBuilder;
using platform::json::JsonValue;

// ASCII escaping is on by default, so the expected texts below hold only ASCII unless a test
// passes false.
std::string dumps(const JsonValue& v, bool ensure_ascii = true) {
  std::string out;
  platform::json::dumps_value(out, v, ensure_ascii);
  return out;
}

// Members go in by push_back, not through JsonObjectBuilder, so a repeated key would stay twice.
// Elements of an initializer_list are const, so each value is copied out of the list.
JsonValue obj(std::initializer_list<std::pair<const char*, JsonValue>> members) {
  JsonObject m;
  for (const auto& [k, v] : members) m.push_back(JsonMember{k, v});
  return JsonValue::object(std::move(m));
}

TEST(JsonValue, TextsInlineAndOnTheHeap) {
  // Every inline length, each byte distinct (short texts are copied in
  // overlapping pieces).
  for (std::size_t n : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 100}) {
    // The letters start over after 26 bytes, so the bytes are distinct at the inline lengths but
    // repeat in the 100-byte text.
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += static_cast<char>('a' + i % 26);
    JsonValue v = JsonValue::string(s);
    EXPECT_EQ(v.text(), s);
    // The copy has to come before the move, because the move leaves v null. That null state is
    // part of what is tested, so reading v afterwards is intended.
    JsonValue copy = v;
    JsonValue moved = std::move(v);
    EXPECT_EQ(copy.text(), s);
    EXPECT_EQ(moved.text(), s);
    EXPECT_TRUE(v.is_null());
  }
  // Thirty digits are past any 64-bit integer, so the value has to carry its digits as text.
  EXPECT_EQ(JsonValue::big_integer("123456789012345678901234567890").text(), "123456789012345678901234567890");
}

TEST(JsonValue, CopiesAreDeepAndIndependent) {
  JsonValue a = obj({{"a", JsonValue::array({JsonValue::integer(1), JsonValue::string("a long string value!")})},
                     {"b", JsonValue::object()}});
  JsonValue b = a;
  // The write goes two levels down, through the object into its array. If the copy shared either
  // level, a would print 2 as well.
  b.as_object()[0].value.as_array()[0] = JsonValue::integer(2);
  EXPECT_EQ(dumps(a), R"({"a": [1, "a long string value!"], "b": {}})");
  EXPECT_EQ(dumps(b), R"({"a": [2, "a long string value!"], "b": {}})");
}

TEST(JsonValue, DeepTreesCopyAndReleaseOnASmallStack) {
  // The stack has 262,144 bytes and the tree at least 300,000 levels, which leaves less than one
  // byte a level. Copying, writing or releasing with one call per level would overflow it.
  auto done = platform::run_with_stack(256 * 1024, [] {
    for (int shape = 0; shape < 2; ++shape) {
      JsonValue root = JsonValue::array();
      JsonValue* at = &root;
      for (int i = 0; i < 300'000; ++i) {
        // Shape 0 nests arrays only. Shape 1 alternates arrays and objects, so each pass adds two
        // levels and both kinds of container are walked.
        if (shape == 0) {
          at->as_array().push_back(JsonValue::array());
          // The pointer into the parent stays good because each array gets exactly one element and
          // is not touched again once the walk has moved down.
          at = &at->as_array().back();
        } else {
          at->as_array().push_back(JsonValue::object());
          at->as_array().back().as_object().push_back(JsonMember{"k", JsonValue::array()});
          at = &at->as_array().back().as_object().back().value;
        }
      }
      // Both trees are destroyed at the end of each pass of the outer loop, still on the small
      // stack, so release is tested along with copying.
      JsonValue copy = root;
      std::string text;
      platform::json::dumps_value(text, copy, true);
      // Shape 0 is 300,001 arrays of two brackets each, 600,002 bytes. Shape 1 writes nine bytes a
      // pass and is far longer. A shorter text means levels were lost.
      if (text.size() < 600'000) return false;
    }
    return true;
  });
  ASSERT_TRUE(done.has_value());
  EXPECT_TRUE(*done);
}

TEST(JsonSeq, VectorOperations) {
  JsonArray a;
  EXPECT_TRUE(a.empty());
  EXPECT_EQ(a.begin(), a.end());
  for (int i = 0; i < 10; ++i) a.push_back(JsonValue::integer(i));
  // The ten integers become: text, 0, 1, 2, 3, null, 4 to 9 after both inserts. Erasing index 1
  // drops the 0, and erasing the last three drops 7, 8 and 9, which leaves the eight elements
  // printed below.
  a.insert(a.begin(), JsonValue::string("first, and long enough for the heap"));
  a.insert(a.begin() + 5, JsonValue::null());
  a.erase(a.begin() + 1);
  a.erase(a.end() - 3, a.end());
  EXPECT_EQ(dumps(JsonValue::array(a)), R"(["first, and long enough for the heap", 1, 2, 3, null, 4, 5, 6])");
  JsonArray copy = a;
  copy.resize(2);
  // Shrinking the copy to one element must leave the source at eight.
  copy.pop_back();
  EXPECT_EQ(copy.size(), 1u);
  EXPECT_EQ(a.size(), 8u);
  EXPECT_EQ(a.front().text(), "first, and long enough for the heap");
  EXPECT_TRUE(a.back().is_int());
  a.clear();
  EXPECT_TRUE(a.empty());
  JsonObject o{{"k", JsonValue::integer(1)}, {"longer key than fifteen bytes", JsonValue::array()}};
  JsonObject moved = std::move(o);
  // A moved-from object reads as empty, and the tests rely on that just as they do on the null
  // left by a moved-from value.
  EXPECT_TRUE(o.empty());
  EXPECT_EQ(dumps(JsonValue::object(moved)), R"({"k": 1, "longer key than fifteen bytes": []})");
}

TEST(JsonObjectBuilder, LastValueWinsFirstPositionStays) {
  for (int distinct : {2, 40}) {
    JsonObjectBuilder b;
    for (int i = 0; i < distinct; ++i) b.insert(std::string(1, 'a') + std::to_string(i), JsonValue::integer(i));
    b.insert(std::string_view("a0"), JsonValue::integer(-1));
    // Two members are few enough to be searched without an index, while 40 are past the limit of
    // 32. The repeated key must behave the same on both paths.
    EXPECT_EQ(b.indexed(), distinct > 32);
    JsonValue v = b.finish();
    ASSERT_EQ(v.as_object().size(), static_cast<std::size_t>(distinct));
    EXPECT_EQ(v.as_object()[0].key, "a0");
    EXPECT_EQ(v.as_object()[0].value.as_int(), -1);
  }
  // a, b, a with and without the index.
  for (int padding : {0, 40}) {
    // With padding 40, "a" lands at position 40 and "b" at 41. The third insert overwrites
    // position 40 instead of appending, so the size is 42, not 43.
    JsonObjectBuilder b;
    for (int i = 0; i < padding; ++i) b.insert("p" + std::to_string(i), JsonValue::null());
    b.insert(std::string_view("a"), JsonValue::integer(1));
    b.insert(std::string_view("b"), JsonValue::integer(2));
    // The repeat comes in as an owned string here and as a view in the loop above, so overwriting
    // is tested for both kinds of key.
    b.insert(std::string("a"), JsonValue::integer(3));
    JsonValue v = b.finish();
    const JsonObject& m = v.as_object();
    ASSERT_EQ(m.size(), static_cast<std::size_t>(padding) + 2);
    EXPECT_EQ(m[padding].key, "a");
    EXPECT_EQ(m[padding].value.as_int(), 3);
    EXPECT_EQ(m[padding + 1].key, "b");
    EXPECT_EQ(m[padding + 1].value.as_int(), 2);
  }
  JsonValue target = JsonValue::object();
  platform::json::insert_member(target, "a", JsonValue::integer(1));
  platform::json::insert_member(target, "b", JsonValue::integer(2));
  platform::json::insert_member(target, "a", JsonValue::integer(3));
  EXPECT_EQ(dumps(target), R"({"a": 3, "b": 2})");
  JsonValue not_object = JsonValue::array();
  // Inserting into a value that is not an object changes nothing, so the array still prints empty.
  platform::json::insert_member(not_object, "a", JsonValue::integer(1));
  EXPECT_EQ(dumps(not_object), "[]");

  const JsonObject members = {{"x", JsonValue()}, {"y", JsonValue()}, {"x", JsonValue()}};
  // The second argument is added to every position. "x" stands at 0 and 2 and the later place
  // wins, giving 2 + 5 = 7, while "y" at 1 gives 6.
  const auto index = platform::json::build_key_index(members, 5);
  EXPECT_EQ(index.size(), 2u);
  EXPECT_EQ(index.at("x"), 7u);
  EXPECT_EQ(index.at("y"), 6u);
}

TEST(JsonWriter, CanonicalText) {
  const double inf = std::numeric_limits<double>::infinity();
  const std::pair<JsonValue, const char*> cases[] = {
      {obj({{"a", JsonValue::array({JsonValue::integer(1), JsonValue::floating(2.5), JsonValue::null()})},
            {"b", JsonValue::boolean(true)}}),
       R"({"a": [1, 2.5, null], "b": true})"},
      {JsonValue::array(), "[]"},
      {JsonValue::object(), "{}"},
      {JsonValue::array({JsonValue::object()}), "[{}]"},
      {obj({{"a", JsonValue::missing()}}), R"({"a": ""})"},
      {JsonValue::integer(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
      {JsonValue::big_integer("123456789012345678901234567890"), "123456789012345678901234567890"},
      {JsonValue::floating(0.1), "0.1"},
      {JsonValue::floating(100.0), "100.0"},
      {JsonValue::floating(1e16), "1e+16"},
      {JsonValue::floating(1e-05), "1e-05"},
      {JsonValue::floating(0.0001), "0.0001"},
      {JsonValue::floating(-0.0), "-0.0"},
      {JsonValue::floating(5e-324), "5e-324"},
      {JsonValue::floating(1.7976931348623157e308), "1.7976931348623157e+308"},
      {JsonValue::array({JsonValue::floating(std::nan("")), JsonValue::floating(inf), JsonValue::floating(-inf)}),
       "[NaN, Infinity, -Infinity]"},
      {obj({{"k\tey", JsonValue::string("a\"b\\c\b\f\n\r\t\x01\x1f")}}),
       R"({"k\tey": "a\"b\\c\b\f\n\r\t\u0001\u001f"})"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(dumps(value), text);
}

TEST(JsonWriter, StringsWithAndWithoutEnsureAscii) {
  // Each row holds the UTF-8 input, the text with ASCII escaping and the text without it. U+1F600
  // lies above U+FFFF and so needs a surrogate pair: 0xF600 remains after subtracting 0x10000,
  // giving d83d and de00. The byte 0x7f is escaped too, although it is ASCII.
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"\xc3\xa9", R"("\u00e9")", "\"\xc3\xa9\""},
      {"\xf0\x9f\x98\x80", R"("\ud83d\ude00")", "\"\xf0\x9f\x98\x80\""},
      {"\x7f", R"("\u007f")", "\"\x7f\""},
      {"plain text that is longer than one word", R"("plain text that is longer than one word")",
       R"("plain text that is longer than one word")"},
  };
  for (const auto& [text, ascii, raw] : cases) {
    EXPECT_EQ(dumps(JsonValue::string(text), true), ascii);
    EXPECT_EQ(dumps(JsonValue::string(text), false), raw);
  }
  // Ill-formed bytes from an engine never read past the end.
  std::string out;
  // The byte 0xE2 starts a three-byte sequence, but only one more byte follows, so decoding has to
  // stop at the end of the view.
  platform::json::append_string(out, "a\xe2\x82", true);
  EXPECT_EQ(out, R"("a\ufffd")");  // one maximal ill-formed subpart
}

TEST(FloatText, IntegralFloats) {
  EXPECT_EQ(platform::format_integral_float(3.0), "3");
  EXPECT_EQ(platform::format_integral_float(1e20), "100000000000000000000");
  // The sign of zero is dropped here, whereas the JSON writer keeps it as "-0.0".
  EXPECT_EQ(platform::format_integral_float(-0.0), "0");
  EXPECT_EQ(platform::format_integral_float(-12.0), "-12");
  EXPECT_EQ(platform::format_integral_float(1e300), "1" + std::string(300, '0'));
  // Doubles of this size are multiples of 16,384, and the expected number is not one. The text is
  // the shortest digits that read back to the same double, padded with zeros, not the exact value.
  EXPECT_EQ(platform::format_integral_float(1.2345678901234568e20), "123456789012345680000");
  // Fractions, NaN and infinity have no integral text, so the result is empty.
  EXPECT_FALSE(platform::format_integral_float(0.5));
  EXPECT_FALSE(platform::format_integral_float(std::nan("")));
  EXPECT_FALSE(platform::format_integral_float(std::numeric_limits<double>::infinity()));
}

TEST(NumberText, ReadsCorrectlyRoundedWithRangeEnds) {
  using platform::json::number_text_to_double;
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(number_text_to_double("0.1"), 0.1);
  // A leading plus, a bare trailing point and a bare leading point are accepted here, though
  // strict JSON allows none of them.
  EXPECT_EQ(number_text_to_double("+5"), 5.0);
  EXPECT_EQ(number_text_to_double("1E5"), 100000.0);
  EXPECT_EQ(number_text_to_double("1."), 1.0);
  EXPECT_EQ(number_text_to_double(".5"), 0.5);
  // Overflow and underflow are not failures: they give infinity or zero with the sign of the text.
  EXPECT_EQ(number_text_to_double("1e400"), inf);
  EXPECT_EQ(number_text_to_double("-1e400"), -inf);
  EXPECT_EQ(number_text_to_double("1e-400"), 0.0);
  const auto neg_zero = number_text_to_double("-1e-400");
  ASSERT_TRUE(neg_zero);
  // Negative zero compares equal to zero, so the sign bit needs its own check.
  EXPECT_TRUE(*neg_zero == 0.0 && std::signbit(*neg_zero));
  // Out of range against the exponent's sign: where the digits stand decides.
  EXPECT_EQ(number_text_to_double("1" + std::string(400, '0') + "e-5"), inf);
  // The digits alone are 1e-401 and the exponent raises them to 1e-396, still far below the
  // smallest double, so a positive exponent ends in zero.
  EXPECT_EQ(number_text_to_double("0." + std::string(400, '0') + "1e5"), 0.0);
  // This lies just above half of the smallest subnormal, so it rounds up to it rather than down to
  // zero.
  EXPECT_EQ(number_text_to_double("2.4703282292062328e-324"), 5e-324);
  // The exponent itself does not fit in 64 bits, so it must not wrap around while it is read.
  EXPECT_EQ(number_text_to_double("1e99999999999999999999"), inf);
  // The whole text has to be a number. "1e" fails although its prefix "1" would do, and so do the
  // names of NaN and infinity.
  for (const char* bad : {"", "-", "+", "nan", "inf", "infinity", "nan(1)", "1e", "1e+", "0x10", "1.2.3", "e5", "."})
    EXPECT_FALSE(number_text_to_double(bad)) << bad;
}

}  // namespace
