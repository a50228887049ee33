/*
 * Checks the small text predicates and line helpers of the converters, from heading and
 * list-marker tests to trimming and splitting. Most tests walk a table of inputs with their
 * expected answers and print the input on a mismatch, so one bad row does not hide the rest. Rows
 * often come in near pairs, one just inside a rule and one just outside it. The tests share no
 * state and need no order; only the last one builds spans.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pipeline/converters/converter_text.h"
#include "pipeline/converters/heading_candidate.h"
#include "pipeline/converters/label_value_lines.h"
#include "pipeline/converters/list_markers.h"
#include "pipeline/converters/text_tests.h"
#include "span_builders.h"

namespace pdf_kolim {
namespace {

// Holds a view, so the text behind each row must outlive the table. Literals do, and longer
// generated texts are named locals declared before the table.
struct BoolCase {
  std::string_view text;
  bool expected;
};

TEST(ConverterTextTestsTest, IsHeadingCandidate) {
  // One unbroken word of 201 letters: it has no digit, stop word or sentence break that could
  // explain the refusal, which leaves its length.
  const std::string too_long(201, 'a');
  // Neighbouring rows mark the limits: three dots in a row pass and four fail, a digit inside the
  // text passes and a leading one fails. In "ab 12345678" there are 2 letters to 8 digits, a share
  // of 20 %. The last row holds 21 words.
  const BoolCase cases[] = {
      {"Introduction", true},
      {"A", false},                            // one character
      {"1. Introduction", false},              // leading digit
      {"$ Revenue", false},
      {"Results of the study and", false},     // ends with a stop word
      {"the results are shown below", false},  // five words starting lower case
      {"Table of Contents ....", false},       // four dots in a row
      {"Table of Contents ...", true},
      {"Chapter 3: Methods", true},
      {"Section 2. The method", false},        // sentence break inside
      {"  nd ", false},                        // an ordinal suffix on its own
      {"ab", true},
      {"a1", false},                           // too few letters
      {"ab 12345678", false},                  // under 30 % letters
      {"Self-", false},
      {"see the appendix.", false},
      {"The Quick Brown Fox Jumps Over The Lazy Dog Again", true},
      {"The quick brown fox jumps over the lazy dog again", false},  // 9 words, 1 of 10 initials upper
      {too_long, false},
      {"one two three four five six seven eight nine ten eleven twelve thirteen fourteen fifteen sixteen "
       "seventeen eighteen nineteen twenty twentyone",
       false},
  };
  for (const BoolCase& c : cases) EXPECT_EQ(is_heading_candidate(c.text), c.expected) << c.text;
}

TEST(ConverterTextTestsTest, IsSentenceFragment) {
  // A closing stop word is not enough in a two-word text: "Notes on the" is a fragment, "On the"
  // is not. The byte 0x1F does not split words, so "Notes on" with 0x1F before "the" ends in a
  // longer word that is no stop word, and with 0x1F after "Notes" only two words remain.
  const BoolCase cases[] = {
      {"see the appendix.", true}, {"See the appendix.", false}, {"Notes on the", true},
      {"On the", false},           {"Notes on THE", true},       {"Notes on thee", false},
      {"  3. and the.  ", true},   {"", false},
      // The last word at and past the longest stop word, in any case, and
      // words with a byte past ASCII.
      {"Notes on Between", true},  {"Notes on BETWEEN", true},   {"Notes on Betweens", false},
      {"Notes on betwee", false},  {"Notes on \u00C0", false},  {"Notes on th\u00E9", false},
      // Words split by control spaces and by spaces past ASCII.
      {"Notes\ton\vthe", true},     {"Notes on\u00A0the", true},  {"Notes\u2003on the", true},
      {"Notes\x1Fon the", false},  {"Notes on\x1Fthe", false},
  };
  for (const BoolCase& c : cases) EXPECT_EQ(is_sentence_fragment(c.text), c.expected) << c.text;
}

TEST(ConverterTextTestsTest, SmallTextTests) {
  // U+00AA is a letter without being upper case and the digit has no case, so only A and U+00C9
  // count.
  EXPECT_EQ(count_uppercase(std::vector<char32_t>{U'A', U'b', 0x00C9, 0x00AA, U'1'}), 2U);
  EXPECT_TRUE(looks_like_url("  TEL:123"));
  EXPECT_TRUE(looks_like_url("HTTPS://x"));
  EXPECT_FALSE(looks_like_url("ftp:/x"));
  EXPECT_FALSE(looks_like_url("page 4"));
  // Empty text, a long dash and a section sign are neutral, but ASCII full stops, digits and the
  // superscript two are not, even with no Latin letter near.
  const BoolCase rtl[] = {{"\u0645\u0631\u062D\u0628\u0627", true}, {"", true}, {"\u2014", true},
                          {"a.", false}, {"...", false}, {" 1 ", false}, {"\u00B2", false}, {" \u00A7 ", true}};
  for (const BoolCase& c : rtl) EXPECT_EQ(is_rtl_or_neutral_text(c.text), c.expected) << c.text;
}

TEST(ConverterTextTestsTest, ListMarkersAndLines) {
  struct Case {
    std::string_view text;
    ListMarker marker;
  };
  // The number is filled in even when the text is no marker, as in "12 apples", so callers must
  // test the flag first. Letters and roman numerals report 1. At most three digits are read:
  // "1234. x" stops at 123 and finds a 4 where the punctuation should be. White space must follow
  // the punctuation, so "1.x" fails.
  const Case cases[] = {
      {"3) Apply", {true, 3}},   {"iv. Scope", {true, 1}}, {"b) item", {true, 1}},  {"12 apples", {false, 12}},
      {"1234. x", {false, 123}}, {"A.", {false, 0}},       {"999. x", {true, 999}}, {"1.x", {false, 1}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_list_marker(c.text), c.marker) << c.text;
  EXPECT_FALSE(parse_list_marker("1234. x").is_marker);

  // A marker needs a space after it. "- " passes with nothing behind it, yet the same marker with
  // more spaces and no text does not.
  const BoolCase lines[] = {{"- ", true},      {"-   ", false}, {"* item", true}, {"  + x", true},
                            {"12. x", true},   {"12", false},    {"1)x", false},   {"-x", false}};
  for (const BoolCase& c : lines) EXPECT_EQ(is_markdown_list_line(c.text), c.expected) << c.text;
  EXPECT_TRUE(is_bullet_only(" \u2022 "));
  EXPECT_TRUE(starts_with_bullet("  \u25CF item"));
}

TEST(ConverterTextTestsTest, LabelAndValueLines) {
  // Digits alone would pass as a value, so the length of 31 is what turns this text down.
  const std::string too_long(31, '1');
  // A hyphen counts as a sign only right before the amount: "-5" is a value, while "- item" is a
  // list line.
  const BoolCase values[] = {{"$1,234", true}, {"(12)", true},  {"\u20AC5", true},  {"-5", true},
                             {"- item", false}, {".5", true},   {"1. x", false},    {"\u2022 5", false},
                             {"abc", false},    {too_long, false}};
  for (const BoolCase& c : values) EXPECT_EQ(is_value_line(c.text), c.expected) << c.text;
  // The colon is optional for a label, but a closing comma, digits alone or empty text rule it
  // out.
  const BoolCase labels[] = {{"Total:", true}, {"Price", true}, {"Total (net)", true},
                             {"Total,", false}, {"42", false},  {"", false}};
  for (const BoolCase& c : labels) EXPECT_EQ(is_label_line(c.text), c.expected) << c.text;
}

TEST(ConverterTextTestsTest, JoinLabelValueLines) {
  struct Case {
    std::string_view in, out;
  };
  // Lines join only when a value follows a label. "Name:" keeps its break because "- item" is a
  // list line, and blank lines between label and value vanish in the join.
  const Case cases[] = {
      {"Total:\n$1,234\n", "Total: $1,234\n"},
      {"Total:\n\n42", "Total: 42"},
      {"Name:\n- item", "Name:\n- item"},
      {"Price\n(12)", "Price (12)"},
      {"Total:  \n   $5\n\n\n", "Total: $5\n\n\n"},  // as many final newlines as the input
      {"a\nb\n", "a\nb\n"},
      {"single line", "single line"},
      {"Net:\r\n$5", "Net: $5"},                    // the label's "\r" is trailing white space
      {"\n\n", "\n\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(join_label_value_lines(c.in), c.out) << c.in;
}

TEST(ConverterTextHelpersTest, SmallOperations) {
  EXPECT_EQ(trailing_newlines("a\n\n"), "\n\n");
  // The carriage return ends the run when read from the back, so one line feed is left.
  EXPECT_EQ(trailing_newlines("a\r\n"), "\n");
  EXPECT_EQ(trailing_newlines("a"), "");
  // The en dash and the minus sign U+2212 belong to a number run; the space ends it.
  EXPECT_EQ(leading_number_run("12\u201314 pages"), "12\u201314");
  EXPECT_EQ(leading_number_run("\u22123"), "\u22123");
  EXPECT_EQ(leading_number_run("a1"), "");
  EXPECT_EQ(leading_ascii_digits("42."), "42");
  EXPECT_EQ(leading_ascii_digits("\uFF11"), "");
  // U+200B is not white space in Unicode, so it survives while the no-break and ideographic spaces
  // go.
  EXPECT_EQ(remove_whitespace("a\u00A0b\u3000c\u200Bd e"), "abc\u200Bde");
  // U+0130 lowers to two code points, three bytes in place of two, so the result may be longer
  // than the input. The first call drops spaces and digits, the second keeps them.
  EXPECT_EQ(lowercase_letters("\u0130stanbul 2024"), "i\u0307stanbul");
  EXPECT_EQ(lowercase_text("\u0130stanbul 2024"), "i\u0307stanbul 2024");
  EXPECT_EQ(word_initial_letters("The 2nd Annual Meeting"), (std::vector<char32_t>{U'T', U'A', U'M'}));
  EXPECT_EQ(word_initial_letters("\u00E9t\u00E9 \u65E5\u672C"), std::vector<char32_t>{0x00E9});  // CJK is not cased
  EXPECT_EQ(split_trimmed_lines(" a \n\n b "), (std::vector<std::string_view>{"a", "b"}));
  const std::vector<std::string> cells = {" x ", "  ", "y"};
  EXPECT_EQ(trimmed_nonempty(cells), (std::vector<std::string_view>{"x", "y"}));
}

TEST(ConverterTextHelpersTest, LinesWithRtlTreatment) {
  EXPECT_TRUE(lines_with_rtl_treatment("").empty());
  // Bold marks go only from the line with Hebrew text. The final line feed adds no empty line.
  EXPECT_EQ(lines_with_rtl_treatment("**bold**\r\n**\u05E9\u05DC\u05D5\u05DD** x\n"),
            (std::vector<std::string>{"**bold**", "\u05E9\u05DC\u05D5\u05DD x"}));
}

TEST(ConverterTextHelpersTest, IndicesAtOrBelow) {
  std::vector<OrderedSpan> spans;
  for (const float y : {700.0F, 100.0F, 90.0F, 300.0F})
    spans.push_back(make_ordered_span(testing::at("w", 0, y), spans.size(), OrderSource::Simple));
  // The limit is inclusive: of 700, 100, 90 and 300, the values 100 and 90 pass, at indices 1 and
  // 2. The range is half open, so 2 to 2 is empty, and an end of 99 is cut to the four spans.
  EXPECT_EQ(indices_at_or_below(spans, 0, 4, 100), (std::vector<std::size_t>{1, 2}));
  EXPECT_EQ(indices_at_or_below(spans, 2, 2, 1000), std::vector<std::size_t>{});
  EXPECT_EQ(indices_at_or_below(spans, 3, 99, 1000), std::vector<std::size_t>{3});
}

}  // namespace
}  // namespace pdf_kolim
