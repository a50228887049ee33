// The strict JSON reader.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <random>
#include <string>

#include "platform/json/arena.h"
#include "platform/json/strict_reader.h"
#include "platform/json/writer.h"

namespace {

using platform::json::JsonKind;
using platform::json::JsonValue;
using platform::json::StrictJsonReader;

// The outcome of one parse: the value, or nullopt when the text is refused, and the byte offset at
// which the reader stood afterwards.
struct Read {
  std::optional<JsonValue> value;
  std::size_t position;
};

Read read(std::string_view text) {
  StrictJsonReader r{text};
  auto v = platform::json::parse_strict_json(r);
  // The position is taken after the parse has moved it: "[1, 2] x" gives 6, with the rest left
  // unread.
  return {std::move(v), r.position};
}

std::string dumps(const JsonValue& v) {
  std::string out;
  platform::json::dumps_value(out, v, true);
  return out;
}

TEST(StrictReader, ReadsValuesAndStopsAfterThem) {
  // text, canonical result, bytes consumed
  const std::tuple<const char*, const char*, std::size_t> cases[] = {
      {"[1, 2]", "[1, 2]", 6},
      {"[1, 2] x", "[1, 2]", 6},
      {"01", "0", 1},
      {"1.", "1", 1},
      {"1e", "1", 1},
      {"1E5", "100000.0", 3},
      {"-0", "0", 2},
      {"-0.0", "-0.0", 4},
      {"truex", "true", 4},
      {"NaN", "NaN", 3},
      {"Infinity", "Infinity", 8},
      {"-Infinity", "-Infinity", 9},
      {"1e400", "Infinity", 5},
      {"[-1, -Infinity, -0.5]", "[-1, -Infinity, -0.5]", 21},
      {"-0.0000012", "-1.2e-06", 10},
      {"0.000000000012", "1.2e-11", 14},
      {"0.00000000000000000", "0.0", 19},
      {"-Inf", "", 0},
      {"-", "", 0},
      {R"({"a": 1, "a": 2})", R"({"a": 2})", 16},
      {R"({"b": 1, "a": 2, "b": 3})", R"({"b": 3, "a": 2})", 24},
      {"12345678901234567890", "12345678901234567890", 20},
      {"-12345678901234567890", "-12345678901234567890", 21},
      {"-9223372036854775808", "-9223372036854775808", 20},
      {"9223372036854775807", "9223372036854775807", 19},
      {R"("\ud83d\ude00")", R"("\ud83d\ude00")", 14},
      {R"("\ud83d")", R"("\ufffd")", 8},
      {R"("\ude00x")", R"("\ufffdx")", 9},
      {R"("\ud83d\u0041")", R"("\ufffdA")", 14},
      {R"("\ud83d\ud83d\ude00")", R"("\ufffd\ud83d\ude00")", 20},
      {R"("\"\\\/\b\f\n\r\t")", R"("\"\\/\b\f\n\r\t")", 18},
      {" [ ]", "", 0},
  };
  for (const auto& [text, canonical, consumed] : cases) {
    const Read r = read(text);
    if (*canonical == '\0') {
      EXPECT_FALSE(r.value) << text;  // leading white space is the caller's
      continue;
    }
    ASSERT_TRUE(r.value) << text;
    EXPECT_EQ(dumps(*r.value), canonical) << text;
    EXPECT_EQ(r.position, consumed) << text;
  }
  // 12345678901234567890 is above 2^63 - 1 and needs the big kind. The lowest 64-bit integer still
  // is an Int, although its magnitude alone would not fit.
  EXPECT_EQ(read("12345678901234567890").value->kind(), JsonKind::BigInt);
  EXPECT_EQ(read("-9223372036854775808").value->kind(), JsonKind::Int);
}

TEST(StrictReader, NumbersAgreeWithFromChars) {
  // Integers of every length up to 18 digits, and decimals with short and
  // long mantissas and exponents: the exact fast path, the eight-digit runs
  // and the correctly rounded fallback must all agree.
  std::mt19937_64 rng(5);
  for (int i = 0; i < 200000; ++i) {
    std::string text = (rng() & 1) ? "-" : "";
    const int int_digits = 1 + static_cast<int>(rng() % 18);
    // The first digit is never 0, because the reader would stop after a leading zero and the
    // position check would fail.
    text += static_cast<char>('1' + rng() % 9);
    for (int k = 1; k < int_digits; ++k) text += static_cast<char>('0' + rng() % 10);
    const bool real = rng() % 3 != 0;
    if (real) {
      const int frac_digits = static_cast<int>(rng() % 20);
      if (frac_digits > 0) {
        text += '.';
        for (int k = 0; k < frac_digits; ++k) text += static_cast<char>('0' + rng() % 10);
      }
      // Exponents from -40 to 39 keep each value finite and away from underflow, so from_chars
      // gives a value to compare for every text.
      if (rng() % 2) text += "e" + std::to_string(static_cast<int>(rng() % 80) - 40);
    }
    const Read r = read(text);
    ASSERT_TRUE(r.value) << text;
    ASSERT_EQ(r.position, text.size()) << text;
    // The branch goes by the kind that was read, not by real: with no fraction digits and no
    // exponent drawn, a text meant as real is still an integer. Its 18 digits at most fit in 64
    // bits.
    if (r.value->is_int()) {
      std::int64_t expected = 0;
      std::from_chars(text.data(), text.data() + text.size(), expected);
      ASSERT_EQ(r.value->as_int(), expected) << text;
    } else {
      ASSERT_TRUE(r.value->is_float()) << text;
      double expected = 0;
      std::from_chars(text.data(), text.data() + text.size(), expected);
      ASSERT_EQ(r.value->as_float(), expected) << text;
    }
  }
}

TEST(StrictReader, NumbersFollowedByMoreTextAgreeWithFromChars) {
  // With text after it a number is read in whole words: every shape at the
  // edges of that path (a "0" integer part, zeros after the point, 16 and
  // 17 integer digits, fractions of up to 24 digits, on each side of a
  // sixteen-digit step, 19 and 20 significant digits, exponents of 1 to 5
  // digits) reads what the general reader does, and stops where it does.
  std::mt19937_64 rng(11);
  const auto digits = [&](std::string& s, int n) {
    for (int k = 0; k < n; ++k) s += static_cast<char>('0' + rng() % 10);
  };
  for (int i = 0; i < 300000; ++i) {
    std::string number = (rng() & 1) ? "-" : "";
    if (rng() % 3 == 0) {
      number += '0';
    } else {
      number += static_cast<char>('1' + rng() % 9);
      digits(number, static_cast<int>(rng() % 18));
    }
    bool real = false;
    if (rng() % 4 != 0) {
      number += '.';
      // In about a third of the cases up to 11 zeros follow the point, which moves the first
      // significant digit away from it.
      number.append(rng() % 3 == 0 ? static_cast<std::size_t>(rng() % 12) : 0, '0');
      // At least one digit must follow the point, or the number would end before it and the array
      // would be refused.
      digits(number, 1 + static_cast<int>(rng() % 24));
      real = true;
    }
    if (rng() % 3 == 0) {
      number += (rng() & 1) ? 'e' : 'E';
      // 0 writes no sign, 1 a plus and 2 a minus.
      const int sign = static_cast<int>(rng() % 3);
      if (sign == 1) number += '+';
      if (sign == 2) number += '-';
      digits(number, 1 + static_cast<int>(rng() % 5));
      real = true;
    }
    // The same number stands twice: once with a comma and more text behind it, once with 0 to 11
    // spaces before the bracket, so its distance from the end of the text varies.
    const std::string text = "[" + number + ", " + number + std::string(rng() % 12, ' ') + "]";
    const Read r = read(text);
    ASSERT_TRUE(r.value) << text;
    ASSERT_EQ(r.position, text.size()) << text;
    for (const JsonValue& v : r.value->as_array()) {
      if (!real && v.is_int()) {
        std::int64_t expected = 0;
        std::from_chars(number.data(), number.data() + number.size(), expected);
        ASSERT_EQ(v.as_int(), expected) << text;
      } else if (!real) {
        ASSERT_TRUE(v.is_big_int()) << text;
      } else {
        ASSERT_TRUE(v.is_float()) << text;
        double expected = 0;
        const auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), expected);
        if (ec == std::errc::result_out_of_range) continue;  // the infinities and zeros: other tests
        ASSERT_EQ(ptr, number.data() + number.size()) << text;
        // Compared apart from the value because -0.0 == 0.0 holds.
        ASSERT_EQ(std::signbit(v.as_float()), std::signbit(expected)) << text;
        ASSERT_EQ(v.as_float(), expected) << text;
      }
    }
  }
  // Where the words end the read stops as the general reader stops.
  const std::tuple<const char*, const char*> stops[] = {
      {"[01234567, 1]", ""},           {"[1.e5, 1]", ""},
      {"[1e, 1]", ""},                 {"[0.0000000000, 1]", "[0.0, 1]"},
      {"[1e00005, 1]", "[100000.0, 1]"}, {"[1234567812345678, 1]", "[1234567812345678, 1]"},
      {"[-0.0, 1]", "[-0.0, 1]"},       {"[0e12, 1]", "[0.0, 1]"},
  };
  // A number that stops early spoils the array around it: in "[01234567, 1]" it ends after the 0,
  // and the next character is neither a comma nor a bracket. On its own, "01" is read as 0.
  for (const auto& [text, canonical] : stops) {
    const Read r = read(text);
    if (*canonical == '\0') {
      EXPECT_FALSE(r.value) << text;
      continue;
    }
    ASSERT_TRUE(r.value) << text;
    EXPECT_EQ(dumps(*r.value), canonical) << text;
  }
}

TEST(StrictReader, Refusals) {
  // Names are matched by case, so "nan" fails where "NaN" is read. The string with \t holds a real
  // tab character, which must be escaped inside JSON strings, while "\\x" is an escape JSON does
  // not have.
  for (const char* text : {"[1,]", R"({"a": 1,})", "{a: 1}", "'x'", ".5", "nan", "-inf", "-", "[", "[1", "{",
                           R"({"a")", R"({"a" 1})", R"("abc)", "\"a\tb\"", "\"\\x\"", "\"\\u12G4\"", "\"\\",
                           R"("\ud83d\u12G4")", "+1", "", "tru", "[1 2]"})
    EXPECT_FALSE(read(text).value) << text;
}

TEST(StrictReader, NestedObjectsShareTheMemberStack) {
  // The second "a" replaces a whole object with 3 and keeps the first place, and the repeated "x"
  // is settled within its own object.
  const Read r = read(R"({"a": {"x": 1, "x": 2}, "b": [{"y": 1}, {}], "a": 3, "c": {"z": {"w": [1]}}})");
  ASSERT_TRUE(r.value);
  EXPECT_EQ(dumps(*r.value), R"({"a": 3, "b": [{"y": 1}, {}], "c": {"z": {"w": [1]}}})");
  // A wide inner object (indexed) between members of an outer one.
  std::string text = R"({"o": 1, "wide": {)";
  std::string expected = R"({"o": 2, "wide": {)";
  for (int i = 0; i < 40; ++i) {
    text += (i ? ", " : "") + ("\"k" + std::to_string(i) + "\": " + std::to_string(i));
    // k0 comes again as the last member with the value 40, so the result shows 40 in the first
    // place.
    expected += (i ? ", " : "") + ("\"k" + std::to_string(i) + "\": " + std::to_string(i == 0 ? 40 : i));
  }
  text += R"(, "k0": 40}, "o": 2})";
  expected += "}}";
  const Read w = read(text);
  ASSERT_TRUE(w.value);
  EXPECT_EQ(dumps(*w.value), expected);
}

// Keys with escapes are unescaped into the scanner's scratch, which the
// next string reuses: each must keep its own text, and equal the same key
// written plainly, in narrow and wide objects, nested, in an arena or not.
TEST(StrictReader, EscapedKeysKeepTheirTextAndMatchPlainOnes) {
  std::string wide = "{";
  std::string wide_expected = "{";
  for (int i = 0; i < 40; ++i) {
    wide += (i ? ", " : "") + ("\"\\u006b_long_key_name_" + std::to_string(i) + "\": " + std::to_string(i));
    wide_expected += (i ? ", " : "") + ("\"k_long_key_name_" + std::to_string(i) + "\": " +
                                        std::to_string(i == 3 ? 99 : i));
  }
  // A plainly written key must find the escaped one at index 3 and replace its value, not add a
  // member.
  wide += R"(, "k_long_key_name_3": 99})";
  wide_expected += "}";
  const std::pair<std::string, std::string> cases[] = {
      {R"({"\u0061": 1, "b": {"\u0063\u0063": 2, "cc": 3, "d\n": {"e": 4}}, "a": 5})",
       R"({"a": 5, "b": {"cc": 3, "d\n": {"e": 4}}})"},
      {R"({"\"quoted key that is long\"": {"x\ty": [1, {"\u00e9": 2}]}, "\"quoted key that is long\"": 6})",
       R"({"\"quoted key that is long\"": 6})"},
      {R"([{"\\": 1}, {"\\": 2, "/": 3, "\/": 4}])", R"([{"\\": 1}, {"\\": 2, "/": 4}])"},
      {wide, wide_expected},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(dumps(*read(text).value), expected) << text;
    // Declared before the value read into it, so it is destroyed after that value.
    platform::json::JsonArena arena;
    StrictJsonReader r{text};
    r.arena = &arena;
    auto v = platform::json::parse_strict_json(r);
    ASSERT_TRUE(v) << text;
    EXPECT_EQ(dumps(*v), expected) << text;
  }
}

// Keys are copied in overlapping pieces up to 16 bytes: every length, each
// byte distinct, beside a value text of the same length.
TEST(StrictReader, KeysAndTextsOfEveryLength) {
  for (std::size_t n = 0; n <= 40; ++n) {
    std::string key;
    // Within 52 letters no byte repeats, so a piece copied to the wrong place shows up as a
    // different key.
    for (std::size_t i = 0; i < n; ++i) key += "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"[i % 52];
    // The second key differs from the first only by its final x, and must not be taken for a
    // duplicate. At n = 0 the keys are "" and "x".
    const std::string text = "{\"" + key + "\": \"" + key + "\", \"" + key + "x\": 1}";
    platform::json::JsonArena arena;
    StrictJsonReader r{text};
    r.arena = &arena;
    // The heap tree and the arena tree go through the same checks.
    for (const auto& v : {read(text).value, platform::json::parse_strict_json(r)}) {
      ASSERT_TRUE(v) << text;
      ASSERT_EQ(v->as_object().size(), 2u);
      EXPECT_EQ(v->as_object()[0].key, key);
      EXPECT_EQ(v->as_object()[0].value.text(), key);
      EXPECT_EQ(v->as_object()[1].key, key + "x");
    }
  }
}

// 200 open levels are accepted and 201 refused, for arrays and objects alike. The texts are well
// formed, so depth is the only reason for a refusal.
TEST(StrictReader, NestingLimit) {
  const std::string ok = std::string(200, '[') + std::string(200, ']');
  EXPECT_TRUE(read(ok).value);
  const std::string deep = std::string(201, '[') + std::string(201, ']');
  EXPECT_FALSE(read(deep).value);
  std::string objects;
  for (int i = 0; i < 201; ++i) objects += R"({"a":)";
  objects += "1" + std::string(201, '}');
  EXPECT_FALSE(read(objects).value);
}

TEST(StrictReader, FlagsNumbersNoFiniteDoubleOr64BitIntegerHolds) {
  const std::pair<const char*, bool> cases[] = {
      {"[1, -2.5, 1e308, 9223372036854775807, -9223372036854775808, \"NaN\"]", false},
      {"[1, NaN]", true},
      {"{\"a\": Infinity}", true},
      {"[-Infinity]", true},
      {"[1e400]", true},
      {"[-1e400]", true},
      {"[9223372036854775808]", true},
      {"[-123456789012345678901234567890]", true},
  };
  for (const auto& [text, odd] : cases) {
    StrictJsonReader r{text};
    // The flag does not refuse anything: the text is still read, and the caller learns of such
    // numbers from the reader. The string "NaN" does not set it.
    ASSERT_TRUE(platform::json::parse_strict_json(r)) << text;
    EXPECT_EQ(r.odd_numbers, odd) << text;
  }
}

TEST(StrictReader, StringsAndEscapes) {
  // The reader starts behind the opening quote and stops behind the closing one: 2 letters, 6
  // bytes of escape, 1 letter and the quote make 10.
  StrictJsonReader r{R"(ab\u00e9c" tail)"};
  EXPECT_EQ(platform::json::parse_strict_string(r), "ab\xc3\xa9"
                                                     "c");
  EXPECT_EQ(r.position, 10u);
  StrictJsonReader h{"00Ff"};
  EXPECT_EQ(platform::json::parse_strict_hex4(h), 0xFF);
  StrictJsonReader bad{"0g00"};
  EXPECT_FALSE(platform::json::parse_strict_hex4(bad));
}

TEST(StrictReader, DecodeAtCountsCharacters) {
  // "é€" are two characters (five bytes) before the value.
  const std::string text = "\xc3\xa9\xe2\x82\xac  [\"\xf0\x9f\x98\x80\"] rest";
  // The start is counted in characters, so 2 means byte 5 here. White space before the value is
  // skipped, unlike in parse_strict_json, and is included in the count returned, which runs from
  // the start and not from the beginning of the text.
  auto d = platform::json::strict_decode_at(text, 2);
  ASSERT_TRUE(d);
  EXPECT_EQ(dumps(d->value), R"(["\ud83d\ude00"])");
  EXPECT_EQ(d->characters, 7u);  // two spaces, [ " 😀 " ]
  // Character 1 is the euro sign, which begins no value; 100 lies past the end.
  EXPECT_FALSE(platform::json::strict_decode_at(text, 1));
  EXPECT_FALSE(platform::json::strict_decode_at(text, 100));
}

}  // namespace
