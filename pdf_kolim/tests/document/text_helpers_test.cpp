/*
 * Checks the text helpers one by one, mostly through tables that pair an input with its exact
 * result. The helpers are called as plain functions with no state between cases, so rows can be
 * added or moved freely. Much of the input lies beyond ASCII, because the helpers must count and
 * classify characters and not bytes.
 */
#include "pdf_kolim/text_helpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "test_text.h"

namespace pdf_kolim {
namespace {

using testing::repeat;

TEST(ClampTextForArea, Table) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    std::string text;
    float w, h;
    std::string expected;
  };
  // An area that is zero, negative or NaN still allows 64 characters. An area of 100 by 20 allows
  // 99, so a text of 100 loses one and a text of 99 is left alone. The euro sign takes three
  // bytes, which shows that the limit counts characters.
  const Case cases[] = {
      {repeat("x", 100), 0, 0, repeat("x", 64)},
      {repeat("x", 100), 100, 20, repeat("x", 99)},
      {repeat("x", 100), nan, 20, repeat("x", 64)},
      {repeat("x", 100), -5, 20, repeat("x", 64)},
      {repeat("x", 99), 100, 20, repeat("x", 99)},
      {repeat("\u20AC", 100), 100, 20, repeat("\u20AC", 99)},  // 297 bytes kept
      {repeat("x", 100), inf, 1, repeat("x", 100)},
      {repeat("x", 100), inf, 0, repeat("x", 64)},  // inf x 0 is NaN
      {"", 0, 0, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(clamp_text_for_area(c.text, c.w, c.h), c.expected) << c.w << "x" << c.h;
}

TEST(PublicationBoilerplate, Table) {
  struct Case {
    std::string text;
    bool expected;
  };
  // Neither half is enough alone: "Volume" has the word without a digit, "Page 3" a digit without
  // a known marker.
  const Case cases[] = {
      {"Vol. 12", true},
      {"Volume", false},
      {"DOI: 10.1000/1", true},
      {"\u0661\u0662 article", true},  // Arabic-Indic digits
      {"www.x 1", false},
      {"see www.example.org 2", true},
      {"https://doi.org/10.1/x", true},
      {"Issue \uFF13", true},  // fullwidth digit
      {"Issue \u00B3", false},  // superscript three is no decimal digit here
      {"Page 3", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_publication_boilerplate(c.text), c.expected) << c.text;
}

// Each range's edges, and the code points between the ranges.
TEST(DecimalDigitValue, RangeEdges) {
  // Five runs of ten digits are covered, starting at U+0030, U+0660, U+06F0, U+0966 and U+FF10.
  // The neighbours on both sides give no value, so a range one too wide is caught.
  const std::pair<char32_t, std::optional<int>> cases[] = {
      {U'/', std::nullopt},  {U'0', 0},          {U'9', 9},          {U':', std::nullopt}, {U'a', std::nullopt},
      {0x065F, std::nullopt}, {0x0660, 0},       {0x0669, 9},        {0x066A, std::nullopt}, {0x06EF, std::nullopt},
      {0x06F0, 0},           {0x06F9, 9},        {0x06FA, std::nullopt}, {0x0965, std::nullopt}, {0x0966, 0},
      {0x096F, 9},           {0x0970, std::nullopt}, {0xFF0F, std::nullopt}, {0xFF10, 0},     {0xFF19, 9},
      {0xFF1A, std::nullopt}, {0x10FFFF, std::nullopt},
  };
  // The cast is needed for the message, as C++20 deletes streaming a char32_t to a char stream.
  for (const auto& [c, expected] : cases) EXPECT_EQ(decimal_digit_value(c), expected) << static_cast<std::uint32_t>(c);
}

TEST(TextShapeKey, Table) {
  struct Case {
    std::string text, expected;
  };
  // Outer white space goes, inner runs of it become one space and each run of digits becomes one
  // "#". So "  Vol. 7,   2019 " gives "Vol. #, #", and pages 12 of 30 and 3 of 4 share a key.
  // U+3000, tab and U+00A0 count as white space, while the control byte stays.
  const Case cases[] = {
      {"  Vol. 7,   2019 ", "Vol. #, #"},
      {"Page 12 of 30", "Page # of #"},
      {"Page 3 of 4", "Page # of #"},
      {"a1b22c", "a#b#c"},
      {"  ", ""},
      {"123", "#"},
      {"\u0661\u0662\u3000x\tY", "# x Y"},
      {"1 2", "# #"},
      // ASCII word runs around a character past ASCII, one holding a control byte.
      {"na\u00efve\x01z 42\u00a0", "na\u00efve\x01z #"},
  };
  for (const auto& c : cases) EXPECT_EQ(text_shape_key(c.text), c.expected) << c.text;
}

TEST(JoinSplitArabicWords, Table) {
  // beh, teh, seen, meem, alef, lam.
  const std::string b = "\u0628", t = "\u062A", s = "\u0633", m = "\u0645", alef = "\u0627", l = "\u0644";
  // A vowel mark that combines with the letter before it, so the letter that decides about joining
  // may lie further back or ahead.
  const std::string fatha = "\u064E";
  struct Case {
    std::string text, expected;
  };
  // Alef does not join to the letter after it, so a space there may be a real word gap. The same
  // two three-letter groups are joined when they stand alone but kept apart in the longer line, so
  // the decision weighs the whole text and not just the letters beside a space.
  const Case cases[] = {
      {"plain latin text", "plain latin text"},
      {b + " " + t + " " + s + " " + m, b + t + s + m},                // every letter split: all removed
      {b + t + s + " " + m + l + b, b + t + s + m + l + b},            // one space after a joining letter
      {b + t + alef + " " + m + l + b, b + t + alef + " " + m + l + b},  // after alef: kept
      {b + fatha + " " + fatha + t, b + fatha + fatha + t},           // marks are skipped
      {b + " " + fatha, b + " " + fatha},                             // only marks after it
      {b + t + s + " " + m + l + b + " " + s + t + m + " " + b + t + s + " " + m + l + b,
       b + t + s + " " + m + l + b + " " + s + t + m + " " + b + t + s + " " + m + l + b},  // 4 spaces, 15 letters
      {"", ""},
      {" " + b, " " + b},
  };
  for (const auto& c : cases) EXPECT_EQ(join_split_arabic_words(c.text), c.expected) << c.text;
}

TEST(AppendTextPiece, KeepsThePieceAsItIs) {
  std::string out = "a";
  append_text_piece(out, "");
  EXPECT_EQ(out, "a");
  // Neither the hyphen nor the soft hyphen is dropped, and no space is put between the pieces.
  append_text_piece(out, "b-\u00AD");
  EXPECT_EQ(out, "ab-\u00AD");
}

TEST(HeaderFooterText, Normalised) {
  struct Case {
    std::string text, expected;
  };
  // Digits vanish without leaving a mark, so pages 12 and 13 compare equal and "a1b" closes up to
  // "ab". Text made of numbers alone ends up empty.
  const Case cases[] = {
      {"Page 12 of 40", "page of"},
      {"Page 13 of 40", "page of"},
      {"  CHAPTER\u00A0\u00A0One  ", "chapter one"},
      {"\u0130STANBUL 2020", "i\u0307stanbul"},  // full lower-casing
      {"12 34", ""},
      {"a1b", "ab"},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_header_footer_text(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace pdf_kolim
