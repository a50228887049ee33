/*
 * Compares the exact text written for objects, numbers and content operators with what is
 * expected. `ser` and `ops` turn one value into a string, and the tables list input beside output.
 * The Fixed6 tests use fmt's six-decimal formatting as the reference for append_fixed6, over
 * chosen edge values and seeded random ones. Where the text alone would not show that tokens stay
 * apart, it is also parsed again and compared with the starting object.
 */
#include "pdf_kolim/serialize.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include <fmt/format.h>

#include "object/fixed_decimal.h"
#include "pdf_kolim/parser.h"

namespace pdf_kolim {
namespace {

std::string ser(const Object& o) {
  std::string out;
  serialize_object(out, o);
  return out;
}

std::string ops(const Operator& op) {
  std::string out;
  serialize_content_operations(out, op);
  return out;
}

TEST(SerializeObject, Table) {
  struct Case {
    Object object;
    std::string expected;
  };
  // The rows fix these rules: dictionary keys come out sorted, so Count precedes Type whatever the
  // order given. A string with a newline or a byte above ASCII turns to hex, while parentheses and
  // backslashes are escaped in literal form. A stream inside an object is written as the
  // placeholder "(stream)". Integer 3 and real 3 stay distinct as "3" and "3.000000".
  const Case cases[] = {
      {Dictionary{{"Type", Object::name("Page")}, {"Count", 3}}, "<</Count 3/Type /Page>>"},
      {Dictionary{}, "<<>>"},
      {Object::real(3), "3.000000"},
      {Object::integer(3), "3"},
      {Object::real(-0.0000001), "-0.000000"},
      {Object::integer(-42), "-42"},
      {Object::string("A\n"), "<410A>"},
      {Object::string("caf\xE9"), "<636166E9>"},
      {Object::string("Hello (World)"), "(Hello \\(World\\))"},
      {Object::string("a\\b"), "(a\\\\b)"},
      {Object::string(""), "()"},
      {Object::stream(Dictionary{{"Length", 3}}, platform::SharedBytes(std::string("abc"))), "(stream)"},
      {Object::reference(12, 0), "12 0 R"},
      {Object::name("A B"), "/A#20B"},
      {Object::name("Type"), "/Type"},
      {Object::name("a#b/c(d)%e"), "/a#23b#2Fc#28d#29#25e"},
      {Object(nullptr), "null"},
      {Object(true), "true"},
      {Array{1, Object::real(0.5), Object::name("N"), Array{}}, "[1 0.500000 /N []]"},
      {Dictionary{{"K", Array{Object::reference(1, 2)}}, {"A", Dictionary{{"B", false}}}},
       "<</A <</B false>>/K [1 2 R]>>"},
  };
  for (const auto& c : cases) EXPECT_EQ(ser(c.object), c.expected) << c.object.debug();
}

TEST(SerializeObject, SameBytesWhateverTheMapOrder) {
  Dictionary a, b;
  // Both dictionaries hold the same 200 pairs, inserted in opposite orders, so output that
  // followed insertion or hash order would be likely to differ.
  for (int i = 0; i < 200; ++i) a.set(fmt::format("K{}", i), i);
  for (int i = 199; i >= 0; --i) b.set(fmt::format("K{}", i), i);
  EXPECT_EQ(ser(a), ser(b));
  EXPECT_EQ(ser(a), ser(a));
}

TEST(SerializeObject, DeepNestingDoesNotRecurse) {
  Object deep = Array{};
  // One stack frame per level could exhaust the stack at this depth. Destroying `deep` at the end
  // of the test puts the same strain on Object's own clean-up.
  for (int i = 0; i < 200'000; ++i) deep = Array{std::move(deep)};
  const std::string out = ser(deep);
  // 200,000 wrappers and the innermost empty array give 200,001 pairs of brackets, or 400,002
  // bytes.
  EXPECT_EQ(out.size(), 2u * 200'001);
  EXPECT_EQ(out.substr(0, 3), "[[[");
}

// Names of every kind read back unchanged through the lexer.
TEST(SerializeObject, NamesReadBack) {
  // The last name is built with its length so that the "l" after the NUL is kept.
  const std::string names[] = {
      "",        "A B",      "#",       "a/b",   "x\ty",       "\x01\x7F", "caf\xC3\xA9",
      "\xC3\xA9 \xE2\x82\xAC", "\xFF\xFE", "\xE9#20", "[<{%}>]()", std::string("nul\0l", 5),
  };
  for (const auto& n : names) {
    // The 1 after the name shows where the name ends: the empty name is a bare slash and must not
    // take in the number that follows.
    const std::string text = ser(Array{Object::name(n), 1});
    auto parsed = parse_pdf_object(text);
    ASSERT_TRUE(parsed) << text;
    EXPECT_EQ(parsed->object, (Array{Object::name(n), 1})) << text;
  }
}

TEST(Fixed6, MatchesCorrectlyRoundedFormatting) {
  std::mt19937_64 rng(7);
  // ASSERT_EQ inside a lambda leaves just the lambda, so later values are still checked. A failure
  // prints the bit pattern, from which the exact double can be rebuilt.
  auto check = [](double v) {
    std::string ours;
    append_fixed6(ours, v);
    ASSERT_EQ(ours, fmt::format("{:.6f}", v)) << std::bit_cast<std::uint64_t>(v);
  };
  // Two of these are exact ties at the sixth decimal: 0.0078125 is 7812.5 millionths and 0.0234375
  // is 23437.5. One has an even number below it and the other an odd one, so together they tell
  // rounding to even from always rounding up or down. The list also holds both zeros, the smallest
  // subnormal and the largest finite double.
  for (double v : {0.0, -0.0, 1.0, 0.5, -2.25, 0.0078125, 0.0234375, 0.0000005, 1e-300, 4.9e-324, 123456.7890125,
                   9007199254740993.0, 1e22, 3.4028234663852886e+38, 1.7976931348623157e308, -1e30})
    check(v);
  check(static_cast<double>(0.1f));
  for (int i = 0; i < 20'000; ++i) {
    const auto bits = rng();
    // Random bits reach all exponents, so most values are huge or tiny; the scaled values below
    // fill in the middle. NaN and infinity are skipped because fmt spells them as words, while
    // append_fixed6 writes digits.
    const double v = std::bit_cast<double>(bits);
    if (std::isfinite(v)) check(v);
    // Values of everyday magnitude, floats among them.
    const double scale = std::ldexp(1.0, static_cast<int>(rng() % 80) - 40);
    // A value in [-0.5, 0.5) times a power of two from 2^-40 to 2^39.
    const double w = (static_cast<double>(rng() >> 11) / 9007199254740992.0 - 0.5) * scale;
    check(w);
    check(static_cast<double>(static_cast<float>(w)));
    // Dyadic values, among them exact ties at the sixth decimal.
    check(static_cast<double>(rng() % 10'000'000) / std::ldexp(1.0, static_cast<int>(rng() % 24)));
  }
}

TEST(Fixed6, SinglePrecisionMatchesItsExactValue) {
  std::mt19937 rng(11);
  // Widening a float to double is exact, so fmt's digits for the double are the right answer for
  // the float as well.
  auto check = [](float v) {
    std::string ours;
    append_fixed6(ours, v);
    ASSERT_EQ(ours, fmt::format("{:.6f}", static_cast<double>(v))) << std::bit_cast<std::uint32_t>(v);
  };
  for (float v : {0.0f, -0.0f, 0.1f, 1.0f / 128, 3.0f / 256, 16777216.0f, 1e13f, 1.7e13f, 2e13f, 3e38f, 1e-45f,
                  std::numeric_limits<float>::max()})
    check(v);
  for (int i = 0; i < 200'000; ++i) {
    const float v = std::bit_cast<float>(static_cast<std::uint32_t>(rng()));
    if (std::isfinite(v)) check(v);
  }
}

// PDF numbers have no form for NaN or infinity, and writing either as a word would break the
// syntax. NaN becomes zero, and minus infinity the lowest finite float.
TEST(Fixed6, NonFiniteValuesStayNumbers) {
  std::string out;
  append_fixed6(out, std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(out, "0.000000");
  out.clear();
  append_fixed6(out, -std::numeric_limits<double>::infinity());
  EXPECT_EQ(out, "-340282346638528859811704183484516925440.000000");
}

TEST(SerializeOperations, Table) {
  Dictionary image{{"W", 8}, {"H", 8}, {"BPC", 1}};
  struct Case {
    Operator op;
    std::string expected;
  };
  // Operands come first, then the keyword and a newline. Modes and styles such as Tr, J and j are
  // written as integers, measures with six decimals. In a TJ array a string needs no space beside
  // a number, since its parentheses already part them. An operator made with `other` keeps the
  // kind of each operand, so integer 1 and real 2 give "1 2.000000". An inline image puts each
  // entry on its own line, then ID, one space and the raw data.
  const Case cases[] = {
      {op::ShowTextArray{{TextArrayElement::text("A"), TextArrayElement::adjustment(-120),
                          TextArrayElement::text("B")}},
       "[(A)-120.000000(B)] TJ\n"},
      {op::SetDash{{}, 0}, "[] 0.000000 d\n"},
      {op::SetDash{{3, 1.5f}, 2}, "[3.000000 1.500000] 2.000000 d\n"},
      {op::SetFillColorN{{0.1f, 0.2f}, std::string("P1")}, "0.100000 0.200000 /P1 scn\n"},
      {op::SetStrokeColorN{{1}, {}}, "1.000000 SCN\n"},
      {op::SetFillColor{{0.5f}}, "0.500000 sc\n"},
      {op::SetFont{"F1", 12}, "/F1 12.000000 Tf\n"},
      {op::SetTextRenderMode{2}, "2 Tr\n"},
      {op::SetLineCap{1}, "1 J\n"},
      {op::SetLineJoin{255}, "255 j\n"},
      {op::MoveText{1, -2}, "1.000000 -2.000000 Td\n"},
      {op::ConcatMatrix{1, 0, 0, 1, 72, 720}, "1.000000 0.000000 0.000000 1.000000 72.000000 720.000000 cm\n"},
      {op::Rectangle{0, 0, 10.5f, 20}, "0.000000 0.000000 10.500000 20.000000 re\n"},
      {op::ShowText{"Hi (x)"}, "(Hi \\(x\\)) Tj\n"},
      {op::NextLineShowText{"\x01"}, "<01> '\n"},
      {op::NextLineShowTextSpaced{1, 2, "a"}, "1.000000 2.000000 (a) \"\n"},
      {op::PaintXObject{"Im 1"}, "/Im#201 Do\n"},
      {op::SetExtGState{"GS0"}, "/GS0 gs\n"},
      {op::BeginText{}, "BT\n"},
      {op::FillEvenOdd{}, "f*\n"},
      {op::NextLine{}, "T*\n"},
      {op::BeginMarkedContent{"Span"}, "/Span BMC\n"},
      {Operator::marked_content_props("Span", Dictionary{{"MCID", 3}}), "/Span <</MCID 3>> BDC\n"},
      {Operator::marked_content_props("OC", Object::name("oc1")), "/OC /oc1 BDC\n"},
      {op::BeginMarkedContentProps{"X", {}}, "/X null BDC\n"},
      {Operator::other("d0", {Object::integer(1), Object::real(2)}), "1 2.000000 d0\n"},
      {Operator::other("BX", {}), "BX\n"},
      {Operator::other("MP", {Object::stream(Dictionary{}, {})}), "(stream) MP\n"},
      {Operator::inline_image(image, "xy"), "BI\n/BPC 1\n/H 8\n/W 8\nID xy\nEI\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(ops(c.op), c.expected);
}

// Two adjustments in a row keep a separator so they read back as two numbers.
TEST(SerializeOperations, AdjacentAdjustmentsStayApart) {
  const std::string out = ops(op::ShowTextArray{
      {TextArrayElement::adjustment(1), TextArrayElement::adjustment(2), TextArrayElement::text("A")}});
  EXPECT_EQ(out, "[1.000000 2.000000(A)] TJ\n");
  // The parser takes one object, the array, and does not object to the operator keyword that
  // follows it.
  auto parsed = parse_pdf_object(out);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->object, (Array{Object::real(1), Object::real(2), Object::string("A")}));
}

TEST(SerializeOperations, EveryKindHasItsKeyword) {
  // The index is cast straight to the enum, so this relies on kinds being numbered in sequence
  // from zero. The last kind is not checked here.
  for (std::size_t k = 0; k + 1 < kOperatorKindCount; ++k)
    EXPECT_FALSE(operator_keyword(static_cast<OperatorKind>(k)).empty()) << k;
  EXPECT_EQ(operator_keyword(OperatorKind::NextLineShowTextSpaced), "\"");
  EXPECT_EQ(operator_keyword(OperatorKind::SetFillColorN), "scn");
  EXPECT_EQ(operator_keyword(OperatorKind::EndMarkedContent), "EMC");
  // Pins the number itself, so inserting or reordering kinds ahead of this one fails here.
  EXPECT_EQ(Operator(op::EndMarkedContent{}).kind_number(), 63);
  EXPECT_EQ(Operator::other("sh2", {}).keyword(), "sh2");
}

}  // namespace
}  // namespace pdf_kolim
