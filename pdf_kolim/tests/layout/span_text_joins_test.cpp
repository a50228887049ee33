// Span text joins: word continuation across an overlap, decimal numbers
// that lost their gap, and glued words at the end of the glyph widths.
#include "document/passes/span_text_joins.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "span_builders.h"

namespace pdf_kolim {
namespace {

using testing::kNaN;

// The default widths hold three distinct values because the overlap join refuses spans with two or
// fewer, which the cases below show. The number of widths need not match the text.
TextSpan word(std::string text, std::vector<float> widths = {5.0f, 6.0f, 7.0f}, std::string font = "F1") {
  TextSpan s = testing::at(std::move(text), 0, 700);
  s.font_name = std::move(font);
  s.char_widths = std::move(widths);
  return s;
}

TEST(SpanTextJoins, ContinuesWordAcrossOverlap) {
  // Each variant differs from a plain word in one property, so a refused join can be put down to
  // that property.
  TextSpan italic = word("ization");
  italic.is_italic = true;
  TextSpan bold = word("ization");
  bold.font_weight = FontWeight::Bold;
  // A NaN size leaves the limit to the other span: with size 10 there, an overlap of 9 still
  // joins. When both are NaN the limit is 1, so 0.9 joins and 1.5 does not.
  TextSpan nan_sizes = word("modern");
  nan_sizes.font_size = kNaN;
  TextSpan nan_next = word("ization");
  nan_next.font_size = kNaN;
  struct Case {
    const char* name;
    TextSpan previous, next;
    // Negative values are overlaps. A join needs a gap strictly below 0 and an overlap smaller
    // than the font size: at size 10, -0.5 joins while 0 and -10 do not.
    float gap;
    bool expected;
  };
  // The letter cases are not symmetric: "word" before "Next" is refused as a new word, yet "WORD"
  // before "next" joins. Letters and digits may meet at the join, punctuation may not.
  const Case cases[] = {
      {"modern + ization overlapping 0.5", word("modern"), word("ization"), -0.5f, true},
      {"monospaced widths", word("modern", {6, 6, 6, 6, 6, 6}), word("ization"), -0.5f, false},
      {"two distinct widths", word("modern", {6, 7, 6}), word("ization"), -0.5f, false},
      {"no widths", word("modern", {}), word("ization"), -0.5f, false},
      {"lower case meets upper case", word("word"), word("Next"), -0.5f, false},
      {"upper case meets lower case", word("WORD"), word("next"), -0.5f, true},
      {"digits join", word("12"), word("34"), -0.5f, true},
      {"a gap of exactly 0", word("modern"), word("ization"), 0.0f, false},
      {"overlap of a whole font size", word("modern"), word("ization"), -10.0f, false},
      {"positive gap", word("modern"), word("ization"), 0.5f, false},
      {"NaN gap", word("modern"), word("ization"), kNaN, false},
      {"other font", word("modern"), word("ization", {}, "F2"), -0.5f, false},
      {"italic next", word("modern"), italic, -0.5f, false},
      {"bold next", word("modern"), bold, -0.5f, false},
      {"punctuation at the join", word("modern,"), word("ization"), -0.5f, false},
      {"empty next", word("modern"), word(""), -0.5f, false},
      {"non-ASCII letters", word("gr\xC3\xB6"), word("\xC3\x9F" "e"), -0.5f, true},
      {"NaN size ignored", nan_sizes, word("ization"), -9.0f, true},
      {"both sizes NaN: limit 1", nan_sizes, nan_next, -0.9f, true},
      {"both sizes NaN: beyond 1", nan_sizes, nan_next, -1.5f, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(continues_word_across_overlap(c.previous, c.next, c.gap), c.expected) << c.name;
}

TEST(SpanTextJoins, SingleInnerPeriod) {
  // The box width is set apart from the glyph widths because the decision rests on how far the box
  // exceeds their sum.
  auto number = [](std::string text, std::vector<float> widths, float box, float size = 10) {
    TextSpan s = testing::at(std::move(text), 0, 700, box);
    s.font_size = size;
    s.char_widths = std::move(widths);
    return s;
  };
  struct Case {
    const char* name;
    TextSpan span;
    bool expected;
  };
  // Four glyphs of 5 make 20. A box of 30 is refused and 31 is accepted, so the surplus must be
  // more than 10 at size 10. Without widths each character counts as half the font size, which
  // again makes 20. The text must have digits on both sides of exactly one period.
  const Case cases[] = {
      {"3.14 in a 35 box", number("3.14", {5, 5, 5, 5}, 35), true},
      {"3.14 in a 30 box", number("3.14", {5, 5, 5, 5}, 30), false},
      {"fewer widths than characters", number("3.14", {5, 5, 5}, 20), true},
      {"no widths: half the size each", number("3.14", {}, 31), true},
      {"no widths, 30 box", number("3.14", {}, 30), false},
      {"zero font size", number("3.14", {5, 5, 5, 5}, 35, 0), false},
      {".5", number(".5", {}, 100), false},
      {"5.", number("5.", {}, 100), false},
      {"1.2.3", number("1.2.3", {}, 100), false},
      {"letters", number("a.14", {}, 100), false},
  };
  for (const Case& c : cases) EXPECT_EQ(has_single_inner_period(c.span), c.expected) << c.name;
}

TEST(SpanTextJoins, CharsAroundBoundary) {
  // The width values are all alike because the number of widths is what marks where the second
  // word may begin.
  auto glued = [](std::string text, std::size_t widths) {
    TextSpan s = testing::at(std::move(text), 0, 700);
    s.char_widths.assign(widths, 5.0f);
    return s;
  };
  struct Case {
    const char* name;
    TextSpan span;
    // No value means that there is no boundary; otherwise this is a byte offset into the text.
    std::optional<std::size_t> expected;
  };
  // With 4 widths "page12" is examined between "e" and "1", which gives 4. Letter to digit and
  // lower to upper case are boundaries; digit to letter and upper to lower are not. In the
  // accented case the four characters covered take five bytes, hence 5.
  const Case cases[] = {
      {"page12 with 4 widths", glued("page12", 4), 4},
      {"abcDef with 3 widths", glued("abcDef", 3), 3},
      {"ab cd with 2 widths", glued("ab cd", 2), std::nullopt},
      {"widths for every character", glued("page12", 6), std::nullopt},
      {"more widths than characters", glued("page", 6), std::nullopt},
      {"one character past the widths", glued("page1", 4), 4},
      {"no widths", glued("page12", 0), std::nullopt},
      {"digit meets letter", glued("12page", 2), std::nullopt},
      {"upper meets lower", glued("ABcd", 1), std::nullopt},
      {"accented letter meets digit (byte offset)", glued("caf\xC3\xA9" "12", 4), 5},
  };
  for (const Case& c : cases) EXPECT_EQ(chars_around_boundary(c.span), c.expected) << c.name;
}

}  // namespace
}  // namespace pdf_kolim
