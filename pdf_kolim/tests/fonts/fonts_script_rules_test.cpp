/*
 * Checks text rules for particular scripts: which spaces are dropped beside CJK text and prime
 * marks, when two characters around right-to-left text are split into words, and which code points
 * count as Indic combining marks. Each test passes small inputs straight to one function, and no
 * state is carried between them.
 */
#include "pdf_kolim/fonts/script_rules.h"

#include <gtest/gtest.h>

namespace pdf_kolim {
namespace {

TEST(RemoveCjkSpaces, DigitsAndBrackets) {
  struct Case {
    std::string_view in, out;
  };
  // Hangul loses the space before a bracket but keeps it before a digit. Double spaces and those
  // at the ends of the text stay.
  const Case cases[] = {
      {"第 3 章", "第3章"},   {"한국 (어)", "한국(어)"}, {"한국 3", "한국 3"},   {" 中3 ", " 中3 "},
      {"中  3", "中  3"},     {"( 中 )", "(中)"},      {"abc 3", "abc 3"},     {"", ""},
      {"ｶ 1", "ｶ1"},          {"\U00020000 9", "\U000200009"},
  };
  for (const Case& c : cases) EXPECT_EQ(remove_cjk_spaces(c.in), c.out) << c.in;
}

TEST(RemovePrimeSpaces, DegreeMinuteSecond) {
  struct Case {
    std::string_view in, out;
  };
  // One space goes per match: in "12′ . 5" the space before the dot is removed and the one after
  // it remains.
  const Case cases[] = {
      {"12′ .5", "12′.5"}, {"12′. 5", "12′.5"}, {"12′ . 5", "12′. 5"}, {"12″ a", "12″ a"}, {". 5", ". 5"},
      {"′ .", "′."},       {"no spaces", "no spaces"},
  };
  for (const Case& c : cases) EXPECT_EQ(remove_prime_spaces(c.in), c.out) << c.in;
}

TEST(RtlBoundary, Rules) {
  using D = BoundaryDecision;
  struct Case {
    char32_t a;
    std::optional<std::int32_t> tj;
    char32_t b;
    D expected;
  };
  // A TJ value of -50 still joins two Arabic letters and -51 splits them. Before a vowel mark, or
  // after the tatweel 0x0640, even -200 does not split. Two Latin letters are left undecided.
  const Case cases[] = {
      {0x0628, {}, 0x062A, D::NoBoundary},   {0x0628, {}, U'a', D::Boundary},      {U'a', {}, U'b', D::Undecided},
      {0x0628, -200, 0x064E, D::NoBoundary}, {0x0628, -51, 0x062A, D::Boundary},   {0x0628, -50, 0x062A, D::NoBoundary},
      {U'5', {}, 0x06F6, D::NoBoundary},     {0x05D0, {}, 0x05F3, D::Boundary},    {0x0628, {}, U' ', D::Boundary},
      {0x0640, -200, 0x0628, D::NoBoundary}, {0x0628, {}, 0x061F, D::Boundary},    {U'a', {}, 0x05D0, D::Boundary},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rtl_boundary(c.a, c.tj, c.b), c.expected) << std::hex << uint32_t(c.a) << " " << uint32_t(c.b);
  }
}

TEST(IndicCombiningMarks, Membership) {
  for (char32_t mark : {0x09BE, 0x0D4D, 0x0981, 0x0BD7, 0x0C56, 0x0CE3, 0x0D57}) {
    EXPECT_TRUE(is_indic_combining_mark(mark)) << std::hex << uint32_t(mark);
  }
  // Devanagari 0x093E and Gurmukhi 0x0A3E are vowel signs as well, yet lie outside the accepted
  // set.
  for (char32_t other : {0x093E, 0x09D0, 0x0985, 0x0A3E, 0x0D3D}) {
    EXPECT_FALSE(is_indic_combining_mark(other)) << std::hex << uint32_t(other);
  }
  int count = 0;
  // Each true adds 1, so the total catches a mark gained or lost that the samples above do not
  // name.
  for (char32_t c = 0x0900; c < 0x0E00; ++c) count += is_indic_combining_mark(c);
  EXPECT_EQ(count, 111);
}

}  // namespace
}  // namespace pdf_kolim
