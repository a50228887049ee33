/*
 * Runs short literal inputs through the lexer and checks the token kind, its value and the unread
 * remainder. Most tests are tables walked by one loop, with the input streamed into the failure
 * message so that the failing row can be found. Failures are checked as values too: their kind,
 * their position in the input and their printed text. The last two tests cover helpers that work
 * on raw text and not on tokens.
 */
#include <gtest/gtest.h>

#include <string>

#include "pdf_kolim/lexer.h"

namespace pdf_kolim {
namespace {

TEST(LexerTest, ReadsNames) {
  struct Case {
    std::string input;
    std::string name;
    std::string rest;
  };
  // A # without two usable characters after it stays literal, as in /A#4 and /A#ZZ. In #+A the
  // sign counts as part of the number, so +A is 10 and gives a newline. #E9 becomes the character
  // U+00E9, stored as the two bytes C3 A9, the same name as when those bytes are written raw. A
  // lone slash is a valid, empty name.
  const Case cases[] = {
      {"  % comment\r\n  /Type", "Type", ""},
      {"/A#20B", "A B", ""},
      {"/Caf#E9", "Caf\xc3\xa9", ""},
      {"/#", "#", ""},
      {"/A#4", "A#4", ""},
      {"/A#ZZ", "A#ZZ", ""},
      {"/A#+A", "A\n", ""},
      {"/", "", ""},
      {"/Name/Other", "Name", "/Other"},
      {"/Name(x)", "Name", "(x)"},
      {"/Caf\xc3\xa9 x", "Caf\xc3\xa9", " x"},
  };
  for (const auto& c : cases) {
    auto t = read_token(c.input);
    ASSERT_TRUE(t) << c.input;
    EXPECT_EQ(t->token.kind, TokenKind::Name) << c.input;
    EXPECT_EQ(t->token.name(), c.name) << c.input;
    EXPECT_EQ(t->rest, c.rest) << c.input;
  }
}

TEST(LexerTest, InvalidUtf8NamesStayDistinct) {
  // Names whose raw bytes are not UTF-8 keep their bytes instead of all
  // collapsing into the empty name.
  auto a = read_token("/Caf\xe9");
  // The C++ hex escape stops at v, which is no hex digit, so the literal holds the byte EF
  // followed by "ve".
  auto b = read_token("/Na\xefve");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->token.name(), "Caf\xe9");
  EXPECT_EQ(b->token.name(), "Na\xefve");
  EXPECT_NE(a->token.name(), b->token.name());
  // Escapes in such names decode to single bytes.
  EXPECT_EQ(read_token("/\xe9#41")->token.name(), "\xe9" "A");
}

TEST(LexerTest, ReadsNumbers) {
  struct Case {
    std::string input;
    TokenKind kind;
    double value;
    std::string rest;
  };
  // One sign, digits and one point are read, and whatever follows stays in rest: --5 gives 0 and
  // leaves -5, 1.2.3 gives 1.2 and leaves .3. Exponents are not read, so 1e5 is the integer 1. A
  // point makes the token Real even without digits around it. Reals that are too large are clamped
  // to a finite limit with their sign kept, and never become infinity.
  const Case cases[] = {
      {"007", TokenKind::Integer, 7, ""},
      {"+5", TokenKind::Integer, 5, ""},
      {"-", TokenKind::Integer, 0, ""},
      {"-x", TokenKind::Integer, 0, "x"},
      {"4.", TokenKind::Real, 4.0, ""},
      {".5", TokenKind::Real, 0.5, ""},
      {"-.5", TokenKind::Real, -0.5, ""},
      {".", TokenKind::Real, 0.0, ""},
      {"--5", TokenKind::Integer, 0, "-5"},
      {"1.2.3", TokenKind::Real, 1.2, ".3"},
      {"1e5", TokenKind::Integer, 1, "e5"},
      {"+3.25", TokenKind::Real, 3.25, ""},
      {"9223372036854775807", TokenKind::Integer, 9223372036854775807.0, ""},
      {"1" + std::string(400, '0') + ".0", TokenKind::Real, 3.4028234663852886e+38, ""},
      {"-1" + std::string(400, '0') + ".5", TokenKind::Real, -3.4028234663852886e+38, ""},
      {"0." + std::string(400, '0') + "1", TokenKind::Real, 0.0, ""},
  };
  for (const auto& c : cases) {
    auto t = read_token(c.input);
    ASSERT_TRUE(t) << c.input;
    EXPECT_EQ(t->token.kind, c.kind) << c.input;
    // Only the field that matches the kind is compared. The cast to double rounds large integers,
    // 9223372036854775807 becoming 2^63, so the exact value is checked again after the loop.
    if (c.kind == TokenKind::Integer)
      EXPECT_EQ(static_cast<double>(t->token.integer), c.value) << c.input;
    else
      EXPECT_EQ(t->token.real, c.value) << c.input;
    EXPECT_EQ(t->rest, c.rest) << c.input;
  }
  EXPECT_EQ(read_token("9223372036854775807")->token.integer, INT64_MAX);
  // The limit applies to the digits without their sign, so -9223372036854775808 is refused
  // although it would fit in 64 bits.
  for (const char* bad : {"9223372036854775808", "-9223372036854775808", "00000000000000000000009223372036854775808"}) {
    auto t = read_token(bad);
    EXPECT_FALSE(t) << bad;
  }
  // Leading zeros do not count toward the limit.
  EXPECT_EQ(read_token("000000000000000000000009223372036854775807")->token.integer, INT64_MAX);
  // Too large for a number: a bare word where words are allowed.
  auto w = read_token_or_word("9223372036854775808");
  ASSERT_TRUE(w);
  // A bare word has the same kind as a name written with a slash, so the kind alone does not tell
  // them apart.
  EXPECT_EQ(w->token.kind, TokenKind::Name);
  EXPECT_EQ(w->token.name(), "9223372036854775808");
}

TEST(LexerTest, KeywordsByPrefixAndTheRMarker) {
  struct Case {
    std::string input;
    TokenKind kind;
    std::string rest;
  };
  // Keywords match as prefixes, so trueish is True with "ish" left over. R is stricter: a space, a
  // digit or the end of the input may follow it, but RG must fail as a whole and not yield R with
  // G left.
  const Case cases[] = {
      {"trueish", TokenKind::True, "ish"}, {"nullx", TokenKind::Null, "x"},
      {"streamABC", TokenKind::StreamStart, "ABC"}, {"R ", TokenKind::R, " "},
      {"R", TokenKind::R, ""}, {"endobj", TokenKind::ObjEnd, ""},
      {"endstream", TokenKind::StreamEnd, ""}, {"<<>>", TokenKind::DictStart, ">>"},
      {"R1", TokenKind::R, "1"},
  };
  for (const auto& c : cases) {
    auto t = read_token(c.input);
    ASSERT_TRUE(t) << c.input;
    EXPECT_EQ(t->token.kind, c.kind) << c.input;
    EXPECT_EQ(t->rest, c.rest) << c.input;
  }
  auto rg = read_token("RG");
  EXPECT_FALSE(rg);
  EXPECT_EQ(rg.error().kind, ParseKind::Char);
}

TEST(LexerTest, ReadsStrings) {
  struct Case {
    std::string input;
    TokenKind kind;
    std::string raw;
  };
  // The raw field holds the undecoded text between the delimiters, with escapes and spaces kept.
  // Nested parentheses are counted. A backslash hides only the character right after it, so \)
  // does not close the string, while the parenthesis in \1) does.
  const Case cases[] = {
      {"(a(b)c)", TokenKind::String, "a(b)c"},
      {"(a\\)b)", TokenKind::String, "a\\)b"},
      {"(\\1)x)", TokenKind::String, "\\1"},
      {"<48 65>", TokenKind::HexString, "48 65"},
      {"<>", TokenKind::HexString, ""},
  };
  for (const auto& c : cases) {
    auto t = read_token(c.input);
    ASSERT_TRUE(t) << c.input;
    EXPECT_EQ(t->token.kind, c.kind) << c.input;
    EXPECT_EQ(t->token.raw, c.raw) << c.input;
  }
  // A string that is never closed fails instead of running to the end of the input. The last case
  // ends in the middle of an escape.
  for (const char* bad : {"(abc", "(", "<48", "(a\\"}) EXPECT_FALSE(read_token(bad)) << bad;
}

TEST(LexerTest, FailuresPointAtTheFailingToken) {
  std::string input = "   }";
  auto t = read_token(input);
  ASSERT_FALSE(t);
  EXPECT_EQ(t.error().severity, ParseSeverity::Error);
  // Leading spaces are skipped before the failure is recorded, so the position is 3 and the quoted
  // input starts with 125, the code of the brace.
  EXPECT_EQ(t.error().position(input), 3u);
  EXPECT_EQ(t.error().display(), "Parsing Error: Error { input: [125], code: Char }");
  auto w = read_token_or_word(input);
  ASSERT_FALSE(w);
  EXPECT_EQ(w.error().kind, ParseKind::TakeWhile1);
}

TEST(LexerTest, FailureTextQuotesOnlyTheStartOfTheInput) {
  std::string input = "}" + std::string(10'000'000, 'a');
  auto t = read_token(input);
  ASSERT_FALSE(t);
  std::string text = t.error().display();
  EXPECT_LT(text.size(), 400u);
  EXPECT_TRUE(text.starts_with("Parsing Error: Error { input: [125, 97, 97")) << text;
  EXPECT_NE(text.find(", ...], code: Char }"), std::string::npos) << text;
  // The byte offset is worked out from the original input, so to_error must get the same buffer
  // that was lexed.
  EXPECT_EQ(t.error().to_error(input).display(), "Failed to parse object at byte 0: " + text);
}

TEST(LexerTest, SplitLines) {
  struct Case {
    std::string input;
    std::vector<std::string_view> lines;
  };
  // A terminator ends a line and does not open another, so "a\n" is one line, "\n" is one empty
  // line and empty text has none. The pair \r\n counts as a single break.
  const Case cases[] = {
      {"a\n\nb", {"a", "", "b"}}, {"a\n", {"a"}}, {"\n", {""}}, {"", {}}, {"x\r\ny\rz", {"x", "y", "z"}},
  };
  for (const auto& c : cases) EXPECT_EQ(split_lines(c.input), c.lines) << c.input;
}

TEST(LexerTest, FindRawLength) {
  struct Case {
    std::string input;
    std::optional<std::uint64_t> length;
  };
  // The text is searched, not parsed, so a reference such as 10 0 R gives its object number 10. No
  // digits, or more than 64 bits can hold, gives no value.
  const Case cases[] = {
      {"<</Type/XRef/Length 1234/W[1 2 1]>>", 1234},
      {"<</Length 10 0 R>>", 10},
      {"<</Length/Foo>>", std::nullopt},
      {"<</Length1 55>>", 1},  // the digits right after the first "/Length", even inside a longer name
      {"/Length", std::nullopt},
      {"/Length   ", std::nullopt},
      {"/Length 99999999999999999999999", std::nullopt},
      {"no length", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(find_raw_length(c.input), c.length) << c.input;
}

}  // namespace
}  // namespace pdf_kolim
