/*
 * Parses small object texts and checks the resulting value, the unread remainder and the warnings,
 * or the kind of failure. Warnings collect in a per-thread list that outlives a call, so tests
 * that look at them empty it before parsing. Stream tests cover how the end of the data is found
 * and whether the data is shared with the source or copied. The last tests cover the nesting limit
 * and a long run of random input.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "pdf_kolim/error.h"
#include "pdf_kolim/limits.h"
#include "pdf_kolim/parser.h"
#include "pdf_kolim/warnings.h"
#include "platform/log.h"

namespace pdf_kolim {
namespace {

// Leftover warnings would show up in the next test on the same thread, so the list is emptied on
// both sides of each test.
class ParserTest : public ::testing::Test {
 protected:
  void SetUp() override { take_thread_warnings(); }
  void TearDown() override { take_thread_warnings(); }
};

// Parses an input that is expected to succeed. On failure it records a non-fatal error and returns
// a null object, so callers must check the type before they use the content.
Object parse_ok(std::string_view input, std::string_view expected_rest = "") {
  auto r = parse_pdf_object(input);
  EXPECT_TRUE(r) << input << ": " << (r ? "" : r.error().display());
  if (!r) return Object();
  EXPECT_EQ(r->rest, expected_rest) << input;
  return r->object;
}

TEST_F(ParserTest, ReferencesAndNumbers) {
  struct Case {
    std::string input;
    Object expected;
    std::string rest;
  };
  // A reference needs two integers and an R marker. If any part does not fit, only the first
  // integer is taken and the remainder starts right after it, space included. Numbers are cut to
  // their field width: generation 65537 keeps its low 16 bits and becomes 1, and id -1 becomes
  // 4294967295. Comments may stand between the parts.
  const Case cases[] = {
      {"12 0 R", Object::reference(12, 0), ""},
      {"12 0 obj", Object(12), " 0 obj"},
      {"12 0.0 R", Object(12), " 0.0 R"},
      {"5 65537 R", Object::reference(5, 1), ""},
      {"-1 0 R", Object::reference(4294967295u, 0), ""},
      {"12 0 RG", Object(12), " 0 RG"},
      {"12 % c\n 0 % d\n R x", Object::reference(12, 0), " x"},
      {"1" + std::string(400, '0') + ".0", Object(3.4028234663852886e+38), ""},
      {"true", Object(true), ""},
      {"null", Object(), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_ok(c.input, c.rest), c.expected) << c.input;
  EXPECT_FALSE(parse_pdf_object("9223372036854775808"));
}

TEST_F(ParserTest, ArraysAndDictionaries) {
  struct Case {
    std::string input;
    Object expected;
    std::string rest;
  };
  // In [1 2 3 R] the marker takes the two integers before it, so 1 stays an element of its own. A
  // repeated key keeps its last value, a bare word counts as a name, and a key with no value at
  // the end of the input is dropped.
  const Case cases[] = {
      {"[1 2", Object(Array{Object(1), Object(2)}), ""},
      {"[1 2 3 R]", Object(Array{Object(1), Object::reference(2, 3)}), ""},
      {"[/A/B(c)<64>]", Object(Array{Object::name("A"), Object::name("B"), Object::string("c"), Object::string("d")}),
       ""},
      {"<</Type /Page /Type /Pages>>", Object(Dictionary{{"Type", Object::name("Pages")}}), ""},
      {"<</Type Catalog>>", Object(Dictionary{{"Type", Object::name("Catalog")}}), ""},
      {"<</A 1 /B", Object(Dictionary{{"A", Object(1)}}), ""},
      {"<</A [1 2]>> 5", Object(Dictionary{{"A", Object(Array{Object(1), Object(2)})}}), " 5"},
      {"<</P 3 0 R/K[]>>", Object(Dictionary{{"P", Object::reference(3, 0)}, {"K", Object(Array{})}}), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_ok(c.input, c.rest), c.expected) << c.input;

  struct Bad {
    std::string input;
    ParseKind kind;
  };
  // An array may break off right after an element, as in the table above, but not after a trailing
  // space: "[1 2 " fails.
  const Bad bad[] = {
      {"[1 2 ", ParseKind::Char}, {"[1 2 endobj", ParseKind::Tag}, {"<<1 2>>", ParseKind::Tag},
      {"]", ParseKind::Tag},      {"<</A ]>>", ParseKind::Alt},    {"endstream", ParseKind::Tag},
  };
  for (const auto& b : bad) {
    auto r = parse_pdf_object(b.input);
    ASSERT_FALSE(r) << b.input;
    EXPECT_EQ(r.error().kind, b.kind) << b.input;
    EXPECT_EQ(r.error().severity, ParseSeverity::Error) << b.input;
  }
}

TEST_F(ParserTest, Strings) {
  struct Case {
    std::string input;
    std::string bytes;
  };
  // Octal escapes take at most three digits, so \0053 is the byte 5 followed by the character 3,
  // and \400 is 256, whose low eight bits are 0. A backslash before a line break removes both, and
  // an unknown escape keeps its backslash. In hex strings spaces are dropped and an odd last digit
  // is filled with 0, so <4 1 4> gives 41 40.
  const Case cases[] = {
      {"(a\\nb)", "a\nb"},   {"(\\101)", "A"},        {"(a\\\nb)", "ab"},     {"(a\\\r\nb)", "ab"},
      {"(a\\\rb)", "ab"},    {"(\\q)", "\\q"},        {"(\\400)", std::string(1, '\0')},
      {"(\\0053)", "\x05" "3"}, {"(a\r\nb)", "a\r\nb"}, {"(\\(\\)\\\\)", "()\\"},
      {"<4 1 4>", "\x41\x40"}, {"<ZZ>", std::string(1, '\0')}, {"<48656C6C6F>", "Hello"}, {"<7>", "\x70"},
  };
  for (const auto& c : cases) {
    Object o = parse_ok(c.input);
    ASSERT_TRUE(o.is_string()) << c.input;
    EXPECT_EQ(*o.as_string(), c.bytes) << c.input;
  }
  EXPECT_EQ(unescape_literal_string("a\\"), "a\\");
  // The literal is cut at its NUL when it is converted without a length, so the d never reaches
  // the function.
  EXPECT_EQ(strip_whitespace_bytes(" a\tb\nc\0d"), "abc");
  // With an explicit length the NUL is passed in, and it is kept: it does not count as whitespace
  // here.
  EXPECT_EQ(strip_whitespace_bytes(std::string_view("a\0b", 3)), std::string("a\0b", 3));
}

TEST_F(ParserTest, NamesWithEscapes) {
  EXPECT_EQ(parse_ok("/Caf#E9"), Object::name("Caf\xc3\xa9"));
  EXPECT_NE(parse_ok("/Caf\xe9"), parse_ok("/Na\xefve"));
}

// One stream input with the data, the exact warning messages in order and the remainder it must
// give.
struct StreamCase {
  std::string input;
  std::string data;
  std::vector<std::string> warnings;
  std::string rest;
};

const std::string kLen3 = "Stream /Length 3 is incorrect, falling back to endstream scan";
const std::string kCrAlone =
    "SPEC VIOLATION: Stream keyword followed by CR alone (should be CRLF or LF). Accepting in lenient mode for "
    "compatibility. PDF Spec: ISO 32000-1:2008, Section 7.3.8.1";
const std::string kNoNewline =
    "SPEC VIOLATION: No newline after stream keyword (should be CRLF or LF). PDF Spec: ISO 32000-1:2008, Section "
    "7.3.8.1";

TEST_F(ParserTest, StreamData) {
  // A declared length is accepted only if endstream follows at that point, with whitespace allowed
  // before it. Otherwise a warning is given and the data runs to the next endstream, less the line
  // break in front of it. A length given as a reference, or no length at all, leads to the same
  // scan without a length warning.
  const StreamCase cases[] = {
      {"<</Length 5>>stream\r\nhello\nendstream", "hello", {}, ""},
      {"<</Length 3>>stream\r\nhello\nendstream", "hello", {kLen3}, ""},
      {"<</Length 99>>stream\r\nhello\nendstream", "hello",
       {"Stream /Length 99 is incorrect, falling back to endstream scan"}, ""},
      {"<</Length -4>>stream\nhello\nendstream", "hello",
       {"Stream /Length -4 is incorrect, falling back to endstream scan"}, ""},
      // A short length followed by other bytes no longer truncates the data.
      {"<</Length 2>>stream\n1234\nendstream", "1234",
       {"Stream /Length 2 is incorrect, falling back to endstream scan"}, ""},
      {"<</Length 8 0 R>>stream\nabc\r\nendstream", "abc", {}, ""},
      {"<</Length 3>>stream\nabc \r\n endstream endobj", "abc", {}, " endobj"},
      {"<<>>stream\rabc\rendstream", "abc", {kCrAlone}, ""},
      {"<<>>streamabc\nendstream", "abc", {kNoNewline}, ""},
      {"<</Length 3>> % c\n stream\nabcendstream", "abc", {}, ""},
  };
  for (const auto& c : cases) {
    take_thread_warnings();
    Object o = parse_ok(c.input, c.rest);
    ASSERT_TRUE(o.is_stream()) << c.input;
    EXPECT_EQ(o.as_stream()->data.view(), c.data) << c.input;
    std::vector<std::string> got;
    for (auto& w : take_thread_warnings()) got.push_back(w.message);
    EXPECT_EQ(got, c.warnings) << c.input;
  }
}

TEST_F(ParserTest, StreamDataSharesTheSourceItLiesIn) {
  // Both ends of the data (declared length or endstream scan) and every
  // position of the input within its source.
  for (const std::string input : {"<</Length 5>>stream\r\nhello\nendstream", "<<>>stream\nhello\r\nendstream",
                                  "<</Length 9>>stream\nhello\nendstream"}) {
    for (const std::string& around : {std::string(), std::string("1 0 obj\n")}) {
      // Sharing is decided by address, so the input has to be a view into this buffer and not the
      // original string.
      const platform::SharedBytes source(around + input + around);
      const std::string_view in = source.view().substr(around.size(), input.size());
      take_thread_warnings();
      auto shared = parse_pdf_object(in, &source);
      ASSERT_TRUE(shared) << input;
      const platform::SharedBytes& data = shared->object.as_stream()->data;
      EXPECT_EQ(data.view(), "hello") << input;
      EXPECT_TRUE(data.is_slice()) << input;
      // The data must start at the very bytes of the input, which proves that nothing was copied.
      EXPECT_EQ(data.data(), in.data() + in.find("hello")) << input;
      // Input outside the source is copied.
      const platform::SharedBytes other(input);
      // This source holds the same text at another address, so equal content alone must not lead
      // to sharing.
      auto copied = parse_pdf_object(in, &other);
      ASSERT_TRUE(copied);
      EXPECT_EQ(copied->object.as_stream()->data.view(), "hello");
      EXPECT_FALSE(copied->object.as_stream()->data.is_slice());
    }
  }
}

TEST_F(ParserTest, WrongLengthGivesOneStructuredWarningAndALogLine) {
  // The sink must exist before the parse, as it can only record what is logged during its
  // lifetime.
  platform::log::CaptureSink capture(platform::log::Level::Warn);
  auto r = parse_pdf_object("<</Length 3>>stream\r\nhello\nendstream");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->object.as_stream()->data.view(), "hello");
  auto warnings = take_thread_warnings();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], (StructuredWarning{WarningCategory::SpecViolation, std::nullopt, kLen3, "7.3.8.2"}));
  auto records = capture.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].target, "pdf_kolim::parser");
  EXPECT_EQ(records[0].message, kLen3);
}

TEST_F(ParserTest, StreamWithoutEndFails) {
  // The second input declares a length of 3, but no endstream follows there or later, so the scan
  // fails as well.
  for (std::string input : {"<<>>stream\nabc", "<</Length 3>>stream\nabcdefghijklmnop"}) {
    auto r = parse_pdf_object(input);
    ASSERT_FALSE(r) << input;
    EXPECT_EQ(r.error().kind, ParseKind::Eof);
  }
  auto r = parse_pdf_object("<<>>stream\nabc");
  // The failure points at the first data byte: 4 for the dictionary, 6 for the keyword and 1 for
  // the newline make 11.
  EXPECT_EQ(r.error().position("<<>>stream\nabc"), 11u);
}

TEST_F(ParserTest, StreamDataIsOneSharedCopy) {
  Object o = parse_ok("<</Length 5>>stream\nhello\nendstream");
  Object copy = o;
  EXPECT_TRUE(copy.as_stream()->data.shares_buffer_with(o.as_stream()->data));
}

TEST_F(ParserTest, NestingIsBounded) {
  auto nested = [](char open, int levels) {
    std::string s;
    // Only a square bracket selects arrays; any other character gives dictionaries with the key K.
    for (int i = 0; i < levels; ++i) s += open == '[' ? "[" : "<</K ";
    return s;
  };
  // The limit itself is accepted, one more level is not.
  const auto limit = static_cast<int>(limits::kMaxObjectNesting);
  std::string ok = nested('[', limit) + std::string(limit, ']');
  auto good = parse_pdf_object(ok);
  ASSERT_TRUE(good);
  EXPECT_EQ(good->object.nesting_depth(), limits::kMaxObjectNesting);

  // Inputs without closers are included because "[1 2" on its own is accepted. Here the limit must
  // be reported before the missing closers matter.
  for (std::string input : {nested('[', 200) + std::string(200, ']'), nested('[', 200), nested('<', 200),
                            nested('[', limit + 1), "<</A " + nested('[', 150)}) {
    auto r = parse_pdf_object(input);
    ASSERT_FALSE(r) << input.substr(0, 20);
    EXPECT_EQ(r.error().kind, ParseKind::NestingLimit);
    PdfError e = r.error().to_error(input);
    EXPECT_NE(e.display().find("deeper than 100 levels"), std::string::npos) << e.display();
  }
  // Deep nesting far past the limit costs no stack.
  std::string huge(1'000'000, '[');
  EXPECT_FALSE(parse_pdf_object(huge));
}

// Mutated and random object byte strings: every outcome is a value or a
// clean failure whose remaining input is a suffix of the input.
TEST_F(ParserTest, SurvivesRandomAndMutatedInput) {
  const std::string seeds[] = {
      "<</Type/Page/Parent 3 0 R/MediaBox[0 0 612 792]/Contents 5 0 R/Resources<</Font<</F1 7 0 R>>>>>>",
      "<</Length 12/Filter/FlateDecode>>stream\r\n0123456789ab\r\nendstream",
      "[(Hello\\051 \\\\ World) <48656c6c6f> /N#41me 1.5 -.25 true false null [1 [2 [3]]]]",
      "<</A<</B<</C[1 2 3 R]>>>>/D(\\101\\102)/E<>>>",
      "BT /F1 12 Tf 72 712 Td (text) Tj ET",
  };
  // The letters are those of the keywords, so random text can form pieces of them. The NUL inside
  // is part of the choice, and only the terminator is left out.
  const char alphabet[] = "[]<>()/\\#%0123456789.+-RnulltrueobjendstreamN \r\n\t\x00\xff";
  std::mt19937 rng(12345);
  std::size_t ok = 0;
  for (int i = 0; i < 10'000; ++i) {
    std::string input;
    // Odd rounds mutate a seed and even rounds use random text. With five seeds, an odd number,
    // the odd rounds still reach all of them.
    if (i % 2) {
      input = seeds[static_cast<std::size_t>(i) % std::size(seeds)];
      int edits = 1 + static_cast<int>(rng() % 8);
      for (int e = 0; e < edits && !input.empty(); ++e) {
        std::size_t at = rng() % input.size();
        switch (rng() % 4) {
          case 0: input[at] = static_cast<char>(rng()); break;
          case 1: input.erase(at, 1 + rng() % 4); break;
          case 2: input.insert(at, 1, alphabet[rng() % (sizeof alphabet - 1)]); break;
          case 3: input.insert(at, input.substr(at, rng() % 16)); break;
        }
      }
    } else {
      std::size_t len = rng() % 200;
      for (std::size_t k = 0; k < len; ++k) input += alphabet[rng() % (sizeof alphabet - 1)];
    }
    auto r = parse_pdf_object(input);
    if (r) {
      ++ok;
      ASSERT_LE(r->rest.size(), input.size());
      // Equal end addresses, together with the size check, prove that the remainder is a suffix of
      // the input.
      ASSERT_EQ(r->rest.data() + r->rest.size(), input.data() + input.size());
      (void)r->object.debug();
      (void)r->object.estimated_size(8);
    } else {
      const auto& rem = r.error().remaining;
      ASSERT_LE(rem.size(), input.size());
      ASSERT_EQ(rem.data() + rem.size(), input.data() + input.size());
      (void)r.error().to_error(input).display();
    }
  }
  // Random streams leave many warnings behind, which are dropped here unread.
  take_thread_warnings();
  // More than a tenth of the inputs must parse, otherwise the loop would exercise little beyond
  // the failure path.
  EXPECT_GT(ok, 1000u);
}

}  // namespace
}  // namespace pdf_kolim
