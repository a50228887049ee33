// Content-stream operations, the stream readers, the fast scanners and the
// graphics state.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "content_test_util.h"
#include "pdf_kolim/content/fast_scan.h"
#include "pdf_kolim/content/graphics_state.h"
#include "pdf_kolim/content/parser.h"
#include "pdf_kolim/fonts/font_info.h"
#include "pdf_kolim/warnings.h"
#include "platform/log.h"
#include "platform/parse_number.h"
#include "platform/utf8.h"

namespace pdf_kolim {
namespace {

using platform::log::CaptureSink;
using platform::log::Level;
using T = TextArrayElement;

// One row of the tables for parse_operation. The input must end with its keyword, because the
// check also asks that nothing is left over.
struct OperationCase {
  std::string input;
  std::optional<Operator> expected;  // none: the parse fails
};

// Each input is one whole operation that reads as expected, or fails.
void expect_operations(const std::vector<OperationCase>& cases) {
  // A row that should parse and does not ends the whole table, as there is no result to look at. A
  // wrong operation or a leftover is recorded and the next row follows.
  for (const auto& c : cases) {
    auto r = parse_operation(c.input);
    if (!c.expected) {
      EXPECT_FALSE(r.has_value()) << c.input;
      continue;
    }
    ASSERT_TRUE(r.has_value()) << "[" << c.input << "]";
    EXPECT_EQ(r->operation, *c.expected) << c.input;
    EXPECT_TRUE(r->rest.empty()) << c.input;
  }
}

// Each field is taken from its place among the operands, and one that is missing or of the wrong
// type gets its default. In "12 Tf" the number stands where the name belongs, so the name is empty
// and 12 is the default size. In (a) 1 2 " the string stands in place 0 and gives 0, place 1 gives
// 1, and place 2 is no string, so the text is empty.
TEST(ParseOperation, FieldsByPositionWithDefaults) {
  // Small integer fields keep the low eight bits: 258 becomes 2, -1 becomes 255 and 300 becomes
  // 44. A real such as 2.0 is not taken as an integer and leaves the default 0. Do takes the last
  // operand, so /Im2 wins. Lists keep the elements that fit: [3 /x 2] is the dash 3, 2. An unknown
  // word becomes Other together with its operands. The explicit length 4 keeps the NUL byte in the
  // string.
  const std::vector<OperationCase> cases = {
      {"1 0 0 1 72 720 cm", Operator(op::ConcatMatrix{1, 0, 0, 1, 72, 720})},
      {"cm", Operator(op::ConcatMatrix{})},
      {"/F1 9.5 Tf", Operator(op::SetFont{"F1", 9.5f})},
      {"12 Tf", Operator(op::SetFont{"", 12})},
      {"258 Tr", Operator(op::SetTextRenderMode{2})},
      {"2.0 Tr", Operator(op::SetTextRenderMode{0})},
      {"-1 J", Operator(op::SetLineCap{255})},
      {"300 J", Operator(op::SetLineCap{44})},
      {"/Im1 /Im2 Do", Operator(op::PaintXObject{"Im2"})},
      {"1 0 0 /P1 scn", Operator(op::SetFillColorN{{1, 0, 0}, Boxed<std::string>("P1")})},
      {"/P1 scn", Operator(op::SetFillColorN{{}, Boxed<std::string>("P1")})},
      {"[(A) -120 (B) /N 3] TJ",
       Operator(op::ShowTextArray{{T::text("A"), T::adjustment(-120), T::text("B"), T::adjustment(3)}})},
      {"(x) TJ", Operator(op::ShowTextArray{})},
      {"/T BDC", Operator::marked_content_props("T", Object())},
      {"/T <</MCID 3>> BDC", Operator::marked_content_props("T", Object(Dictionary{{"MCID", Object(3)}}))},
      {"cs", Operator(op::SetFillColorSpace{"DeviceGray"})},
      {"ri", Operator(op::SetRenderingIntent{"RelativeColorimetric"})},
      {"[3 /x 2] 1 d", Operator(op::SetDash{{3, 2}, 1})},
      {"d0", Operator::other("d0", {})},
      {"1 2 BX", Operator::other("BX", {Object(1), Object(2)})},
      {"true", Operator::other("true", {})},
      {"qBT", Operator::other("qBT", {})},
      {"%c\n10 w", Operator(op::SetLineWidth{10})},
      {"%c\nBT", Operator(op::BeginText{})},
      {std::string("\f\0BT", 4), Operator(op::BeginText{})},
      {"F", Operator(op::Fill{})},
      {"(a) 1 2 \"", Operator(op::NextLineShowTextSpaced{0, 1, ""})},
      {"1 2 (a) \"", Operator(op::NextLineShowTextSpaced{1, 2, "a"})},
      {") Tj", std::nullopt},
      {"1 2", std::nullopt},
      {"   ", std::nullopt},
  };
  // The rows without an expected value fail for different reasons: a stray bracket, operands
  // without a keyword, and nothing but white space.
  expect_operations(cases);
}

// Strings and text arrays read on their own agree with the object parser,
// and whatever else an array holds still goes through it.
TEST(ParseOperation, StringsAndTextArrays) {
  // In an array, a reference such as 1 0 R drops out whole, so its numbers do not become
  // adjustments; 1 2 without R stays as two. A nested array drops out too. The array has to be the
  // first operand: 5 [(a)] TJ shows nothing. A hex string with an odd number of digits gets a
  // final 0, so <41 4> is 0x41 0x40, "A@". In a literal string \101 is octal for A, and a line
  // break stays in the text.
  const std::vector<OperationCase> cases = {
      {"[(a\\)b) <4142> 1.5 -2] TJ",
       Operator(op::ShowTextArray{{T::text("a)b"), T::text("AB"), T::adjustment(1.5f), T::adjustment(-2)}})},
      {"[(a) %c\n (b)]TJ", Operator(op::ShowTextArray{{T::text("a"), T::text("b")}})},
      {"[(a) 1 0 R (b)] TJ", Operator(op::ShowTextArray{{T::text("a"), T::text("b")}})},
      {"[(a) 1 +0 R (b)] TJ", Operator(op::ShowTextArray{{T::text("a"), T::text("b")}})},
      {"[(a) 1 (b) 2 .5] TJ",
       Operator(op::ShowTextArray{{T::text("a"), T::adjustment(1), T::text("b"), T::adjustment(2), T::adjustment(0.5f)}})},
      {"[(a) 1 2 (b)] TJ",
       Operator(op::ShowTextArray{{T::text("a"), T::adjustment(1), T::adjustment(2), T::text("b")}})},
      {"[(a) [(b)]] TJ", Operator(op::ShowTextArray{{T::text("a")}})},
      {"5 [(a)] TJ", Operator(op::ShowTextArray{})},
      {"[(a)] TJx", Operator::other("TJx", {Object(Array{Object::string("a")})})},
      {"[(a)] Tj", Operator(op::ShowText{""})},
      {"(\\101\nB) Tj", Operator(op::ShowText{"A\nB"})},
      {"<41 4> Tj", Operator(op::ShowText{"A@"})},
      {"[(a) (b", std::nullopt},
      {"[(a)", std::nullopt},
      {"(a Tj", std::nullopt},
  };
  expect_operations(cases);
  // The keyword ends right after its last letter: the space before q is still part of the rest.
  auto r = parse_operation("[(a)] TJ q");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->rest, " q");
}

// Every listed keyword reads as its kind, and any other word, however
// close, as Other.
TEST(ParseOperation, EveryKeywordReadsAsItsKind) {
  // Walks the enum by number, so a kind added within the count is tested without a new row. Inline
  // images and Other are left out, as a bare keyword does not make either of them.
  for (std::size_t k = 0; k < kOperatorKindCount; ++k) {
    const auto kind = static_cast<OperatorKind>(k);
    if (kind == OperatorKind::InlineImage || kind == OperatorKind::Other) continue;
    const std::string keyword(operator_keyword(kind));
    auto r = parse_operation(keyword);
    ASSERT_TRUE(r) << keyword;
    EXPECT_EQ(r->operation.kind(), kind) << keyword;
  }
  // Near misses: a keyword cut short, with a letter too many, in the wrong case, or two run
  // together. A match on a prefix or without regard to case would fail here, and "BTET" must not
  // be split into two operations.
  for (const char* word : {"T", "Tx", "TDx", "tj", "scnx", "SCn", "sCN", "bdc", "BM", "EM", "BDCC", "ETa", "d1", "B**",
                           "E", "D", "o", "Do*", "gS", "f**", "'\"", "W**", "r", "e", "\"\"", "qq", "BTET"}) {
    auto r = parse_operation(word);
    ASSERT_TRUE(r) << word;
    EXPECT_EQ(r->operation.kind(), OperatorKind::Other) << word;
  }
}

// "N G R" among the operands is one reference, as the object parser reads
// it: G without a sign, anywhere in the list.
TEST(ParseOperation, ReferencesAmongOperands) {
  const Object ref = Object::reference(9, 0);
  std::vector<Object> eight;
  // Eight integers put the reference in ninth place, and one row has eight more after it, so the
  // operand list is tested well past a short length.
  for (int i = 1; i <= 8; ++i) eight.emplace_back(i);
  std::vector<Object> eight_and_ref = eight;
  eight_and_ref.push_back(ref);
  // The object number may have a plus, the generation may not: "1 +0 R" is the word R with two
  // numbers. R must end there too, so "Rx" is a word of its own, while "R5" is a reference
  // followed by 5. The two numbers nearest to R are used: "1 2 3 R" is 1 and then the reference 2
  // 3. Numbers too large are cut to 32 and 16 bits, so 4294967297 and 65537 both become 1. After a
  // finished reference, "0 R" has no object number left and R is again a word.
  const std::vector<OperationCase> cases = {
      {"+1 0 R X", Operator::other("X", {Object::reference(1, 0)})},
      {"1 +0 R", Operator::other("R", {Object(1), Object(0)})},
      {"1 0R5 X", Operator::other("X", {Object::reference(1, 0), Object(5)})},
      {"1 0 %c\nR X", Operator::other("X", {Object::reference(1, 0)})},
      {"1 0 Rx", Operator::other("Rx", {Object(1), Object(0)})},
      {"1 2 3 R X", Operator::other("X", {Object(1), Object::reference(2, 3)})},
      {"1 0 R 0 R", Operator::other("R", {Object::reference(1, 0), Object(0)})},
      {"4294967297 65537 R X", Operator::other("X", {Object::reference(1, 1)})},
      {"1 2 3 4 5 6 7 8 9 0 R X", Operator::other("X", eight_and_ref)},
      {"1 2 3 4 5 6 7 8 9 0 R 1 2 3 4 5 6 7 8 X", [&] {
         auto all = eight_and_ref;
         all.insert(all.end(), eight.begin(), eight.end());
         return Operator::other("X", all);
       }()},
      {"1 0 R 2 0 R Do", Operator(op::PaintXObject{""})},
      {"/T 1 0 R BDC", Operator::marked_content_props("T", Object::reference(1, 0))},
  };
  expect_operations(cases);
}

// One call reads one operation: it ends after m, and the caller goes on with the rest for the l.
TEST(ParseOperation, RestStartsAfterTheKeyword) {
  auto r = parse_operation("  10 20 m 30 40 l");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->rest, " 30 40 l");
}

TEST(InlineImage, ParametersDataAndEnd) {
  // The space after ID and the line break before EI separate and are not data, so the data is the
  // four bytes "abcd".
  auto r = parse_operation("BI /W 4 /H 1 /BPC 8 /CS /G ID abcd\nEI Q");
  ASSERT_TRUE(r);
  const auto* image = r->operation.get_if<op::InlineImage>();
  // The operation holds the image behind a pointer, so both are checked before the parameters are
  // read.
  ASSERT_TRUE(image && image->image);
  EXPECT_EQ(image->image->params.size(), 4u);
  // The fallback to an empty string turns a value that is no name into a failed comparison instead
  // of a null access.
  EXPECT_EQ(image->image->params.get("CS")->as_name() ? *image->image->params.get("CS")->as_name() : "", "G");
  EXPECT_EQ(image->image->data, "abcd");
  EXPECT_EQ(r->rest, " Q");

  // "EI" inside the data without white space before it is data.
  auto inside = parse_inline_image(" /W 1 ID  xEIy\nEI");
  ASSERT_TRUE(inside);
  EXPECT_EQ(inside->operation.get_if<op::InlineImage>()->image->data, "xEIy");
  // No end: the image fails.
  EXPECT_FALSE(parse_inline_image(" /W 1 ID abc"));
  // Without an ID the parameters run to the end of the input, which fails as well.
  EXPECT_FALSE(parse_inline_image(" /W 1"));
}

TEST(ContentReaders, OperatorCapWarnsOnce) {
  // Four q against a cap of three: the first three are kept and the fourth causes the warning.
  testing::CapGuard cap(3);
  // Clears warnings left on this thread, so that exactly one can be expected.
  take_thread_warnings();
  auto ops = parse_content_operations("q q q q");
  EXPECT_EQ(testing::ops_text(ops), "q\nq\nq\n");
  auto warnings = take_thread_warnings();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].category, WarningCategory::OperatorCapExceeded);
  EXPECT_EQ(warnings[0].message, "Content stream exceeded 3 operators, truncating");
  EXPECT_EQ(warnings[0].spec_section, "Annex C");
}

TEST(ContentReaders, CapSettingSemantics) {
  // Each call returns the setting before it, with -1 standing for the default. Setting 0 returns
  // the 5000 and goes back to the default. Setting -3 then returns -1 and keeps the default, as
  // the last call shows by returning -1 again. That last call restores what was set before the
  // test, turning a stored -1 into 0.
  const std::int64_t old = set_max_ops_per_stream(5000);
  EXPECT_EQ(set_max_ops_per_stream(0), 5000);
  EXPECT_EQ(max_ops_per_stream(), DEFAULT_MAX_OPS_PER_STREAM);
  EXPECT_EQ(set_max_ops_per_stream(-3), -1);
  EXPECT_EQ(set_max_ops_per_stream(old < 0 ? 0 : old), -1);
}

TEST(ContentReaders, ConsecutiveFailures) {
  {
    CaptureSink sink(Level::Warn);
    // The reader skips one byte per failure and gives up at the 1024th. By then 1023 bytes are
    // behind it, so 2000 - 1023 = 977 remain, the number in the message.
    EXPECT_TRUE(parse_content_operations(std::string(2000, ')')).empty());
    EXPECT_TRUE(sink.contains("Content stream had 1024 consecutive parse errors, bailing out (977 bytes remaining)"));
  }
  {
    CaptureSink sink(Level::Warn);
    // 1000 failures stay below the limit, so the q after them is still read and no warning is
    // given.
    auto ops = parse_content_operations(std::string(1000, ')') + "q");
    EXPECT_EQ(testing::ops_text(ops), "q\n");
    EXPECT_TRUE(sink.messages().empty());
  }
  EXPECT_EQ(testing::ops_text(parse_content_operations("q ) Q")), "q\nQ\n");
  // White space alone is neither an operation nor a failure.
  EXPECT_TRUE(parse_content_operations(" \n\t").empty());
}

TEST(ContentReaders, HostileLookAheadsEndWithinTheBudget) {
  const std::size_t mb = 1 << 20;
  // An opening that is never closed makes a reader look ahead to the end of the stream. Done anew
  // at each of the 1,048,576 bytes that would take quadratic time, so the look-aheads draw on a
  // shared budget; the 9437184 in the message is nine times 1 MiB.
  for (const std::string& stream : {std::string(mb, '('), std::string(mb, '['), std::string(mb, '<')}) {
    CaptureSink sink(Level::Warn);
    parse_content_operations(stream);
    parse_content_stream(stream);
    collect_image_operations(stream);
    const auto messages = sink.messages();
    // Stopping must not be silent. Each message has to be about the spent budget or about too many
    // failures in a row, and either may come first.
    ASSERT_FALSE(messages.empty());
    for (const auto& m : messages)
      EXPECT_TRUE(m.find("look-ahead budget of 9437184 bytes") != std::string::npos ||
                  m.find("consecutive parse errors") != std::string::npos)
          << m;
  }
  // Each "BI ID " starts an image whose EI never comes, so each one would search through the rest
  // of the stream.
  std::string images;
  while (images.size() < mb) images += "BI ID ";
  CaptureSink sink(Level::Warn);
  parse_content_operations(images);
  collect_image_operations(images);
  EXPECT_TRUE(sink.contains("look-ahead budget"));
}

TEST(PathScanner, NumbersFromTheBytes) {
  // Numbers are taken from the front: "1 2 3 m" moves to 1, 2, and a missing one is 0. The s
  // operator is given as its two steps, h and S. Small integer fields are limited here instead of
  // cut to eight bits as in parse_operation: 300 J gives 255, and 0.7 j gives 0. Text objects are
  // skipped whole, and one without ET ends the scan. Font, colour-space and flatness operations
  // are left out, and so are numbers at the end without an operator.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"10 20 m", "10.000000 20.000000 m\n"},
      {"10 m", "10.000000 0.000000 m\n"},
      {"1 2 3 m", "1.000000 2.000000 m\n"},
      {"s", "h\nS\n"},
      {"BT (Hello) Tj ET", ""},
      {"300 J", "255 J\n"},
      {"0.7 j", "0 j\n"},
      {"0 0 1 rg 1 0 0 1 5 5 cm 1 2 3 4 re f*", "0.000000 0.000000 1.000000 rg\n1.000000 0.000000 0.000000 "
                                                 "1.000000 5.000000 5.000000 cm\n1.000000 2.000000 3.000000 "
                                                 "4.000000 re\nf*\n"},
      {"/F1 12 Tf /CS0 cs 1 sc 5 w", "5.000000 w\n"},
      {"q 1 i Q /GS0 gs", "q\nQ\n/GS0 gs\n"},
      {"10 10 m BT (x) Tj", "10.000000 10.000000 m\n"},
      // Operands apart by every white space byte, with signs and points,
      // and a run that ends the stream.
      {"1\t2\nm +1 -2.5\fl .5\r.25 m 3 4", "1.000000 2.000000 m\n1.000000 -2.500000 l\n0.500000 0.250000 m\n"},
      {std::string("1\0 2\0m 7\0w", 12), "1.000000 2.000000 m\n7.000000 w\n"},
      {"1 2 m\n3 4 l\n5 6 l h S", "1.000000 2.000000 m\n3.000000 4.000000 l\n5.000000 6.000000 l\nh\nS\n"},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(testing::ops_text(parse_content_stream(input)), expected) << input;
  // NUL is white space, never a stray byte: a long run of it ends nothing.
  const std::string nuls = "1 2 m" + std::string(2 * MAX_CONSECUTIVE_PARSE_ERRORS, '\0') + "3 4 l";
  EXPECT_EQ(testing::ops_text(parse_content_stream(nuls)), "1.000000 2.000000 m\n3.000000 4.000000 l\n");
}

// Plain decimals separated by white space are read as the scanner crosses
// them; anything else before the operator (a name, a string, a comment, a
// piece that is no plain decimal, text outside ASCII) leaves the numbers to
// the full reading of the operand text. Both give what that reading gives.
TEST(PathScanner, NumbersReadAsCrossedOrInFull) {
  // What stands between the numbers may take up a place. A name, a string, an array or a lone sign
  // does and reads as 0, so "1 (x) 2 3 m" is 1, 0. A comment, true, null and the non-ASCII word do
  // not. 1.2.3 splits into 1.2 and .3, which leaves the 4 as an unused third number, and in 1e5
  // the e5 becomes a word of its own. 16777217 is 2^24 + 1, which a float cannot hold, so it reads
  // as 16777216. An operand missing in one operation is never filled from the one before.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"1 2 3 4 5 6 7 c 8 w", "1.000000 2.000000 3.000000 4.000000 5.000000 6.000000 c\n8.000000 w\n"},
      {"1 2m 3 4 l", "1.000000 2.000000 m\n3.000000 4.000000 l\n"},
      {"+1 +2 m + 1 2 l", "1.000000 2.000000 m\n0.000000 1.000000 l\n"},
      {"1 (x) 2 3 m", "1.000000 0.000000 m\n"},
      {"1 % note\n2 m", "1.000000 2.000000 m\n"},
      {"1e5 2 m 1.2.3 4 l", "1 e5\n2.000000 0.000000 m\n1.200000 0.300000 l\n"},
      {"123456789 1 m 16777217 0 l", "123456792.000000 1.000000 m\n16777216.000000 0.000000 l\n"},
      {"1 2 true m 3 4 null l", "1.000000 2.000000 m\n3.000000 4.000000 l\n"},
      {"/N 1 2 m [1] 3 4 l <41> 5 6 l", "0.000000 1.000000 m\n0.000000 3.000000 l\n0.000000 5.000000 l\n"},
      {"1 2 m 3 l 4 5 l", "1.000000 2.000000 m\n3.000000 0.000000 l\n4.000000 5.000000 l\n"},
      {"- 1 2 m -.5 -0 l", "0.000000 1.000000 m\n-0.500000 -0.000000 l\n"},
      {"1 2 \xC3\xA9 m 3 4 l", "1.000000 2.000000 m\n3.000000 4.000000 l\n"},
      {"0 0 1 RG 1 0 0 1 2 3 cm 1 2 3 4 re 0.5 g",
       "0.000000 0.000000 1.000000 RG\n1.000000 0.000000 0.000000 1.000000 2.000000 3.000000 cm\n"
       "1.000000 2.000000 3.000000 4.000000 re\n0.500000 g\n"},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(testing::ops_text(parse_content_stream(input)), expected) << input;
}

// Operand numbers read exactly as the full decimal conversion reads them,
// short plain decimals included (bit for bit, the sign of zero too).
TEST(PathScanner, OperandNumbersMatchTheFullConversion) {
  // Picked for the edges of a short conversion: signed zero, a point without digits on one side or
  // on both, integers around 2^24, leading zeros, many decimals, and pieces that are no plain
  // decimal.
  std::vector<std::string> pieces = {"0",        "-0",         "-.0",        "5.",        ".5",         "-",
                                     ".",        "1.50",       "16777216",   "16777217",  "99999999",   "0.1",
                                     "0.3",      "123.456",    "-72.0001",   "0.0000000001", "0.00000000001",
                                     "1e5",      "1.2.3",      "--1",        "12a",       "595.2756",   "841.8898",
                                     "00000001", "000000001",  "3.4028235",  "0.99999994", "8388608.5",  "4194304.25"};
  // A fixed start value, so the same 20,000 pieces are made in each run. The unsigned arithmetic
  // wraps around by definition.
  std::uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  for (int i = 0; i < 20000; ++i) {
    std::string piece = next() % 4 == 0 ? "-" : "";
    const std::uint32_t length = 1 + next() % 9;
    // Runs from 0 to length + 1, while the loop below places a point only before a digit. With
    // length 3, 0 gives ".ddd", 1 and 2 put it inside, and 3 and 4 give an integer.
    const std::uint32_t point = next() % (length + 2);
    for (std::uint32_t d = 0; d < length; ++d) {
      if (d == point) piece += '.';
      piece += static_cast<char>('0' + next() % 10);
    }
    pieces.push_back(piece);
  }
  for (const std::string& piece : pieces) {
    float expected = 0, got = 0;
    const auto r = platform::from_chars_float(piece.data(), piece.data() + piece.size(), expected);
    // Success means the whole piece was used. A conversion that stops early, as after the 1.2 of
    // "1.2.3", counts as a failure, and parse_numbers must fail there too.
    const bool ok = r.ec == std::errc() && r.ptr == piece.data() + piece.size();
    ASSERT_EQ(content_detail::parse_numbers(piece, 1, &got), ok) << piece;
    if (ok) {
      // Compares bits because == calls 0 and -0 equal.
      EXPECT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(expected)) << piece;
    }
  }
}

// The operand text must be valid UTF-8 as a whole: a byte that is not
// ASCII, at any place (in a number, between numbers, in the rest past the
// numbers asked for), gives the answer of the full check.
TEST(PathScanner, OperandTextOutsideAsciiAtEveryPlace) {
  // A plain version of the rule to compare with: check the whole text, split it at white space,
  // then convert the first n pieces. Pieces past the n-th are not read as numbers but have already
  // passed the UTF-8 check.
  auto reference = [](std::string_view text, std::size_t n, float* out) {
    if (!platform::utf8::is_valid(text)) return false;
    std::vector<std::string_view> pieces;
    for (std::size_t p = 0; p < text.size();) {
      if (content_detail::is_w(static_cast<unsigned char>(text[p]))) {
        ++p;
        continue;
      }
      std::size_t e = p;
      while (e < text.size() && !content_detail::is_w(static_cast<unsigned char>(text[e]))) ++e;
      pieces.push_back(text.substr(p, e - p));
      p = e;
    }
    if (pieces.size() < n) return false;
    for (std::size_t i = 0; i < n; ++i) {
      std::string_view piece = pieces[i];
      // One leading plus is taken off, so "+7" reads as 7; a plus standing alone stays as it is.
      if (piece.size() > 1 && piece[0] == '+') piece.remove_prefix(1);
      const auto r = platform::from_chars_float(piece.data(), piece.data() + piece.size(), out[i]);
      if (r.ec != std::errc() || r.ptr != piece.data() + piece.size()) return false;
    }
    return true;
  };
  // Three numbers and then a word, so n = 4 covers a piece that is no number. White space at both
  // ends and a double gap give places where an inserted byte becomes a piece of its own.
  const std::string base = " 12\t-3.5 +7  x ";
  // Two of these are valid characters, of two and four bytes; the others are a byte that never
  // occurs in UTF-8, a sequence cut short and a lone continuation byte. Next to the x with n = 3,
  // a valid one changes nothing, while an invalid one fails the whole text.
  for (const std::string inserted : {"\xFF", "\xC3\xA9", "\xE2\x82", "\x80", "\xF0\x9F\x98\x80"}) {
    for (std::size_t at = 0; at <= base.size(); ++at) {
      const std::string text = base.substr(0, at) + inserted + base.substr(at);
      for (std::size_t n = 1; n <= 4; ++n) {
        float want[4] = {}, got[4] = {};
        const bool ok = reference(text, n, want);
        ASSERT_EQ(content_detail::parse_numbers(text, n, got), ok) << at << " " << n;
        // Values are compared only after success, as a failed call may have filled some of them.
        for (std::size_t i = 0; ok && i < n; ++i)
          EXPECT_EQ(std::bit_cast<std::uint32_t>(got[i]), std::bit_cast<std::uint32_t>(want[i])) << at << " " << i;
      }
    }
  }
}

TEST(ImageOperations, InlineImagesAndXObjects) {
  // The "BI" inside the string must not start an image, and the text object around it leaves no
  // trace in the result. q, cm and Q are kept because they decide where an image is placed.
  auto ops = collect_image_operations("q 2 0 0 2 0 0 cm /Im1 Do Q BT (BI) Tj ET BI /W 1 ID x EI");
  EXPECT_EQ(testing::ops_text(ops),
            "q\n2.000000 0.000000 0.000000 2.000000 0.000000 0.000000 cm\n/Im1 Do\nQ\nBI\n/W 1\nID x\nEI\n");
}

TEST(FastScan, GraphicsSkipping) {
  // The caller owns the failure count and the budget, and both carry over from call to call. That
  // is why the count is set back to 0 before the cases that depend on it.
  std::size_t failures = 0;
  LookaheadBudget budget(1000);
  std::string_view block = "q 0 0 1 rg 10 10 100 100 re f Q BT";
  auto step = skip_graphics_operations(block, failures, budget);
  EXPECT_EQ(step.kind, ScanStep::Kind::TextObjectStart);
  // The block draws and closes its state again, so nothing in it matters to the text. The scan
  // crosses it in one call and ends just after BT.
  EXPECT_EQ(step.rest, block.size());

  // A cm with its six numbers comes back ready to dispatch. With five, or for a colour, the scan
  // only says where the full parser should start, and that is the first operand, not the keyword.
  step = skip_graphics_operations("1 0 0 1 72 720 cm", failures, budget);
  ASSERT_EQ(step.kind, ScanStep::Kind::Dispatch);
  EXPECT_EQ(*step.operation, Operator(op::ConcatMatrix{1, 0, 0, 1, 72, 720}));
  step = skip_graphics_operations("1 0 0 1 72 cm", failures, budget);
  EXPECT_EQ(step.kind, ScanStep::Kind::ParseAt);
  step = skip_graphics_operations("0 0 1 rg", failures, budget);
  EXPECT_EQ(step.kind, ScanStep::Kind::ParseAt);
  EXPECT_EQ(step.at, 0u);

  // Here the q is still open when the matrix changes, so the text that follows needs both. The
  // step points back to the q at 0 to have the block read again, and its rest begins after cm.
  std::string_view reparse = "q 2 0 0 2 0 0 cm BT";
  step = skip_graphics_operations(reparse, failures, budget);
  EXPECT_EQ(step.kind, ScanStep::Kind::ReparseBlock);
  EXPECT_EQ(step.at, 0u);
  EXPECT_EQ(reparse.substr(step.rest), " BT");

  // 1024 stray brackets in a row reach the limit. A name inserted at 600 breaks them into runs of
  // 600 and 424, so the same brackets are then crossed to the end of the stream.
  std::string closing(1024, ')');
  failures = 0;
  step = skip_graphics_operations(closing, failures, budget);
  EXPECT_EQ(step.kind, ScanStep::Kind::TooManyErrors);
  failures = 0;
  closing.insert(600, "/N ");
  step = skip_graphics_operations(closing, failures, budget);
  EXPECT_EQ(step.kind, ScanStep::Kind::StreamEnd);

  failures = 0;
  // The string never closes, so its bracket is passed over and the Q behind it is still found. The
  // failure count is 0 once an operation has been read.
  step = skip_graphics_operations("( Q", failures, budget);
  EXPECT_EQ(step.kind, ScanStep::Kind::Dispatch);
  EXPECT_EQ(failures, 0u);
}

TEST(FastScan, TextObjectOperations) {
  // A row without a value is one this reader declines, not always a bad operation: parse_operation
  // reads /T BDC and a leading comment, which are refused here. Integers are limited and reals
  // cut: 300 Tr is 255 and 2.7 Tr is 2. "9 Tf" has a number in the place of the name, so the size
  // falls back to 12. At most eight operands count. In hex strings other bytes are skipped and
  // digits pair up across them: <4g8 6> with its control byte is 48 6, padded to 48 60, "H`".
  const std::vector<std::pair<std::string, std::optional<Operator>>> cases = {
      {"300 Tr", Operator(op::SetTextRenderMode{255})},
      {"2.7 Tr", Operator(op::SetTextRenderMode{2})},
      {"1 2 3 4 5 6 7 8 9 sc", Operator(op::SetFillColor{{1, 2, 3, 4, 5, 6, 7, 8}})},
      {"(a\\(b\\)c\\101) Tj", Operator(op::ShowText{"a(b)cA"})},
      {"<48 65 6C 6C 6F 7> Tj", Operator(op::ShowText{"Hello\x70"})},
      {"/F1 9.5 Tf", Operator(op::SetFont{"F1", 9.5f})},
      {"9 Tf", Operator(op::SetFont{"", 12})},
      {"[(A) /N (B)] TJ", Operator(op::ShowTextArray{{T::text("A"), T::text("B")}})},
      {"[(A) -120 (B)] TJ", Operator(op::ShowTextArray{{T::text("A"), T::adjustment(-120), T::text("B")}})},
      {"i", Operator(op::SetFlatness{0})},
      {"/P BDC", std::nullopt},
      {"% c\nTj", std::nullopt},
      {"- Tj", std::nullopt},
      {"(open Tj", std::nullopt},
      // Strings: bytes other than digits skipped in hex, unknown escapes
      // give their byte, nesting kept, octal of up to three digits.
      {"<4g8\x01 6> Tj", Operator(op::ShowText{"H`"})},
      // Digit pairs read two at a time up to the first other byte, the
      // rest byte by byte: the halves pair up across it.
      {"<48656c6C6F> Tj", Operator(op::ShowText{"Hello"})},
      {"<4865 6C6C6F7> Tj", Operator(op::ShowText{"Hello\x70"})},
      {"<486\n56C> Tj", Operator(op::ShowText{"Hel"})},
      {"<> Tj", Operator(op::ShowText{""})},
      {"(a\\q\\\\(x)\\1012) Tj", Operator(op::ShowText{"aq\\(x)A2"})},
      {"(a\\\r\nb\\\nc) Tj", Operator(op::ShowText{"abc"})},
      {"(\\) Tj", std::nullopt},
      // Numbers: long digit runs, bare points and signs.
      {"12345678901234567.25 -. Td", Operator(op::MoveText{12345678901234567.25f, -0.0f})},
      {"0.00000000000000000000000015 +.5 Td", Operator(op::MoveText{1.5e-25f, 0.5f})},
      // Operands past the eighth dropped; true, false and null passed over.
      {"1 true 2 null 3 false rg", Operator(op::SetFillRgb{1, 2, 3})},
      {"1 2 3 4 5 6 7 8 (x) /N [1] sc", Operator(op::SetFillColor{{1, 2, 3, 4, 5, 6, 7, 8}})},
      {"/N 1 /P1 scn", Operator(op::SetFillColorN{{1}, Boxed<std::string>(std::string("P1"))})},
      {"/X1 Do", Operator(op::PaintXObject{"X1"})},
      // Arrays: only the first operand's is kept; bytes of other kinds in
      // one are passed over, a broken string or number in one fails it.
      {"[(A) /N {x} <4142>] TJ", Operator(op::ShowTextArray{{T::text("A"), T::text("AB")}})},
      {"1 [(A)] TJ", Operator(op::ShowTextArray{})},
      {"[(A) <41] TJ", std::nullopt},
      {"[(A) - 1] TJ", std::nullopt},
      {"[(A)", std::nullopt},
      {"1 2 Tdxxxx", std::nullopt},
      {"1 << >> Td", std::nullopt},
  };
  for (const auto& [input, expected] : cases) {
    // What is left after the operation is not compared here, unlike in expect_operations.
    auto r = parse_text_object_operation(input);
    if (!expected) {
      EXPECT_FALSE(r.has_value()) << input;
      continue;
    }
    ASSERT_TRUE(r.has_value()) << input;
    EXPECT_EQ(r->operation, *expected) << input;
  }
}

// Every reader ends a literal string alike, wherever its escape, its
// nested pair and its close fall against the 16-byte steps of the scan.
TEST(ContentReaders, LiteralStringEndAtEveryPlace) {
  for (std::size_t lead = 0; lead < 40; ++lead) {
    const std::string a(lead, 'a');
    // The three runs of `a` move the marks at different speeds: the backslash is at 1 + lead, the
    // nested pair opens at 3 + 2 * lead, and the close is at 6 + 3 * lead. Forty values of `lead`
    // take each of them across more than two steps of 16 bytes.
    const std::string literal = "(" + a + "\\)" + a + "(x)" + a + ")";
    const std::string bytes = a + ")" + a + "(x)" + a;
    const std::string shown = literal + " Tj";
    // The end is the index just after the closing bracket, so it equals the length of the literal.
    EXPECT_EQ(content_detail::skip_literal_string(shown, 0), literal.size()) << lead;
    const auto read = read_literal_string(shown, 0);
    ASSERT_TRUE(read) << lead;
    EXPECT_EQ(read->first, bytes) << lead;
    EXPECT_EQ(read->second, literal.size()) << lead;
    const auto general = parse_operation(shown);
    ASSERT_TRUE(general) << lead;
    EXPECT_EQ(general->operation, Operator(op::ShowText{bytes})) << lead;
    const auto text = parse_text_object_operation(shown);
    ASSERT_TRUE(text) << lead;
    EXPECT_EQ(text->operation, Operator(op::ShowText{bytes})) << lead;
    // The whole string has to be stepped over before ET is looked for. An empty rest means the ET
    // at the very end was the one found.
    EXPECT_EQ(content_detail::skip_text_object(shown + " ET"), std::optional<std::string_view>("")) << lead;
    // Unclosed: the nested pair left open, or a backslash last.
    for (const std::string& open : {literal.substr(0, literal.size() - 1), "(" + a + "\\"}) {
      // Each reader reports the missing end in its own way, npos here and an empty result below.
      // The " Tj" added for the last two falls inside the open string, so it must not be taken for
      // a keyword.
      EXPECT_EQ(content_detail::skip_literal_string(open, 0), std::string_view::npos) << lead;
      EXPECT_FALSE(read_literal_string(open, 0)) << lead;
      EXPECT_FALSE(parse_operation(open + " Tj")) << lead;
      EXPECT_FALSE(parse_text_object_operation(open + " Tj")) << lead;
    }
  }
}

// The end of a text object is its first ET standing as a word, found past
// strings that hold one and words that start like one, at every place
// against the 16-byte steps of the scan.
TEST(ContentReaders, TextObjectEndAtEveryPlace) {
  for (std::size_t lead = 0; lead < 40; ++lead) {
    const std::string a(lead, 'a');
    // Holds "ET" in a literal string and between double angle brackets, its two codes in a hex
    // string, and words that begin or end like it. None of these may end the text object.
    const std::string body = a + "<45 54> Tj " + a + "(ET) Tj EXT ETX " + a + "<<ET>>";
    EXPECT_EQ(content_detail::skip_text_object(body + " ET q"), std::optional<std::string_view>(" q")) << lead;
    // ET needs no white space before it when a delimiter stands there, here a closing bracket.
    EXPECT_EQ(content_detail::skip_text_object(body + ")ET"), std::optional<std::string_view>("")) << lead;
    // The stream stops in the middle of the word, so no end is reported.
    EXPECT_EQ(content_detail::skip_text_object(body + " E"), std::nullopt) << lead;
  }
}

TEST(GraphicsState, StackAndMatrices) {
  GraphicsStateStack stack;
  EXPECT_EQ(stack.current(), GraphicsState{});
  // Restoring with nothing saved must leave the bottom state in place, so the depth stays 1 and
  // current() remains valid.
  stack.restore();
  EXPECT_EQ(stack.depth(), 1u);
  stack.apply_state_operator(Operator(op::SaveState{}));
  stack.apply_state_operator(Operator(op::ConcatMatrix{2, 0, 0, 2, 10, 10}));
  // Q brings back the matrix from before the scale, and the next two operations start again from
  // the identity.
  stack.apply_state_operator(Operator(op::RestoreState{}));
  EXPECT_EQ(stack.current().ctm, Matrix::identity());
  // Shift by 100, then scale by 2. In the wrong order the shift would be doubled as well and the
  // expected 100 would come out as 200.
  stack.apply_state_operator(Operator(op::ConcatMatrix{1, 0, 0, 1, 100, 0}));
  stack.apply_state_operator(Operator(op::ConcatMatrix{2, 0, 0, 2, 0, 0}));
  // The new matrix applies first: the scale acts inside the translated space.
  EXPECT_EQ(stack.current().ctm, (Matrix{2, 0, 0, 2, 100, 0}));
}

TEST(GraphicsState, TextAdvanceWidth) {
  GraphicsStateStack stack;
  stack.current_mut().font_size = 10;
  stack.current_mut().word_spacing = 2;
  // Without a font each of the three bytes advances by half the font size, 3 * 5 = 15, and the
  // space adds the word spacing of 2.
  EXPECT_FLOAT_EQ(text_advance_width(stack, nullptr, "a b"), 17.0f);
  // The call does more than measure: it moves the text matrix by the same width.
  EXPECT_FLOAT_EQ(stack.current().text_matrix.e, 17.0f);

  FontInfo font;
  font.subtype = "Type1";
  font.widths = std::vector<float>{600};
  // The first width belongs to code 65, which is "A", so the text below gets 600.
  font.first_char = 65;
  GraphicsStateStack s2;
  s2.current_mut().font_size = 12;
  s2.current_mut().horizontal_scaling = 50;
  s2.current_mut().char_spacing = 1;
  // 600 / 1000 * 12 = 7.2, plus the character spacing of 1 is 8.2, and the scaling of 50 percent
  // halves that to 4.1. Scaling applies to the spacing too; otherwise the result would be 4.6.
  EXPECT_NEAR(text_advance_width(s2, &font, "A"), 4.1f, 1e-5);

  // Vertical writing moves along (c, d) and ignores Tz.
  FontInfo cid;
  cid.subtype = "Type0";
  cid.encoding = font_encoding::Identity{};
  GraphicsStateStack s3;
  s3.current_mut().wmode = 1;
  s3.current_mut().font_size = 10;
  s3.current_mut().horizontal_scaling = 50;
  // Two bytes make one code, and the explicit length keeps the NUL. One character moves down by
  // the full font size, so the result is -10; with the scaling of 50 it would be -5. The move
  // shows in f, while e stays at 0.
  const float t = text_advance_width(s3, &cid, std::string("\x00\x41", 2));
  EXPECT_FLOAT_EQ(t, -10.0f);
  EXPECT_FLOAT_EQ(s3.current().text_matrix.f, -10.0f);
  EXPECT_FLOAT_EQ(s3.current().text_matrix.e, 0.0f);
}

}  // namespace
}  // namespace pdf_kolim
