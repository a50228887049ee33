// Right-to-left and raised-marker repairs of spans in reading order.
#include "document/passes/rtl_marker_fixups.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "document/passes/digit_comma_list.h"
#include "span_builders.h"

namespace pdf_kolim {
namespace {

using testing::at;
using testing::kInf;
using testing::kNaN;

std::vector<std::string> texts_of(const std::vector<TextSpan>& spans) {
  std::vector<std::string> out;
  for (const auto& s : spans) out.push_back(s.text);
  return out;
}

TextSpan sized(std::string text, float x, float y, float width, float size, float rise = 0) {
  TextSpan s = at(std::move(text), x, y, width, size);
  s.font_size = size;
  s.text_rise = rise;
  return s;
}

// Arabic letters; presentation forms of beh, teh, noon (isolated / final).
const std::string kBeh = "\xD8\xA8", kTeh = "\xD8\xAA", kNoon = "\xD9\x86", kMeem = "\xD9\x85", kDal = "\xD8\xAF";
const std::string kBehForm = "\xEF\xBA\x8F", kTehForm = "\xEF\xBA\x95", kNoonForm = "\xEF\xBB\xA5";
// Mathematical bold digits one to four, four bytes each.
const std::string kMathDigits = "\xF0\x9D\x9F\x8F\xF0\x9D\x9F\x90\xF0\x9D\x9F\x91\xF0\x9D\x9F\x92";
const std::string kAlef = "\xD7\x90", kBet = "\xD7\x91", kGimel = "\xD7\x92";  // Hebrew

TEST(DigitCommaList, Cases) {
  struct Case {
    const char* text;
    bool expected;
  };
  const Case cases[] = {{"1,2", true},  {"12,14,20", true}, {"1,", false}, {",12", false},
                        {"123", false}, {"1, 2", false},    {"", false},   {"1a,2", false}};
  for (const Case& c : cases) EXPECT_EQ(is_digit_comma_list(c.text), c.expected) << c.text;
}

TEST(RtlMarkerFixups, PresentationFormsInVisualOrder) {
  std::vector<TextSpan> spans = {at(kBehForm + kTehForm + " " + kNoonForm + kBehForm, 100, 700, 80),
                                 at(kBehForm + kTehForm + kNoonForm + kBehForm, 100, 680, 80)};
  reverse_presentation_form_spans(spans);
  EXPECT_EQ(spans[0].text, kBehForm + kNoonForm + " " + kTehForm + kBehForm);
  EXPECT_EQ(spans[1].text, kBehForm + kTehForm + kNoonForm + kBehForm) << "no space: left alone";
}

TEST(RtlMarkerFixups, RightToLeftRuns) {
  std::vector<TextSpan> spans = {at(kAlef, 100, 700), at(kBet, 120, 700), at(" ", 130, 700), at(kGimel, 140, 700.5f),
                                 at("end", 100, 600)};
  reverse_rtl_span_runs(spans);
  EXPECT_EQ(texts_of(spans), (std::vector<std::string>{kGimel, " ", kBet, kAlef, "end"}));
  std::vector<TextSpan> broken = {at(kAlef, 100, 700), at("word", 120, 700), at(kBet, 160, 700)};
  reverse_rtl_span_runs(broken);
  EXPECT_EQ(texts_of(broken), (std::vector<std::string>{kAlef, "word", kBet})) << "a Latin word ends the run";
  std::vector<TextSpan> trailing = {at(kAlef, 100, 700), at(" ", 120, 700)};
  reverse_rtl_span_runs(trailing);
  EXPECT_EQ(texts_of(trailing), (std::vector<std::string>{kAlef, " "})) << "trailing blanks are not part of it";
}

TEST(RtlMarkerFixups, TinyFragmentsMerge) {
  const std::string letters[] = {kBeh, kTeh, kNoon, kMeem, kDal};
  std::vector<TextSpan> five;
  for (int i = 0; i < 5; ++i) five.push_back(at(letters[i], 100.0f + 8.0f * i, 700, 6));
  five.push_back(at("tail", 100, 600, 40));
  merge_rtl_fragments(five);
  ASSERT_EQ(five.size(), 2u);
  EXPECT_EQ(five[0].text, kDal + kMeem + kNoon + kTeh + kBeh) << "last drawn first";
  EXPECT_EQ(five[0].bbox.x, 100.0f);
  EXPECT_EQ(five[0].bbox.width, 38.0f);

  std::vector<TextSpan> three = {at(kBeh, 100, 700, 6), at(kTeh, 108, 700, 6), at(kNoon, 116, 700, 6),
                                 at("tail", 100, 600, 40)};
  merge_rtl_fragments(three);
  EXPECT_EQ(three.size(), 4u);

  // Pieces of two letters are fragments; of three they are not.
  for (const auto& [piece, merged] : {std::pair{kBeh + kTeh, true}, std::pair{kBeh + kTeh + kNoon, false}}) {
    std::vector<TextSpan> pieces;
    for (int i = 0; i < 4; ++i) pieces.push_back(at(piece, 100.0f + 16.0f * i, 700, 12));
    pieces.push_back(at("tail", 100, 600, 40));
    merge_rtl_fragments(pieces);
    EXPECT_EQ(pieces.size(), merged ? 2u : 5u) << piece;
  }
}

TEST(RtlMarkerFixups, RaisedMarkers) {
  struct Case {
    const char* name;
    std::vector<TextSpan> spans;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"H2O: a smaller 2 lowered by 2",
       {sized("H", 100, 700, 6, 10), sized("2", 106, 698, 4, 7), sized("O", 110, 700, 6, 10)},
       {"H2", "O"}},
      {"footnote 12 after capitals",
       {sized("the", 40, 700, 15, 10), sized("UN", 60, 700, 14, 10), sized("12", 74, 703, 6, 6)},
       {"the", "UN12"}},
      {"footnote 12 after a lower-case word",
       {sized("UN", 20, 650, 14, 10), sized("word", 60, 700, 20, 10), sized("12", 80, 703, 6, 6)},
       {"UN", "word", "12"}},
      {"a raised marker on its own rise",
       {sized("x", 100, 700, 5, 10), sized("n", 105, 704, 4, 9, 4)},
       {"xn"}},
      {"marker 0.3 x size to the right",
       {sized("UN", 60, 700, 14, 10), sized("12", 77, 703, 6, 6)},
       {"UN", "12"}},
      {"same size on the baseline",
       {sized("A", 60, 700, 6, 10), sized("B", 66, 700, 6, 10)},
       {"A", "B"}},
      {"three digits", {sized("UN", 60, 700, 14, 10), sized("123", 74, 703, 9, 6)}, {"UN123"}},
      {"four digits are no marker", {sized("UN", 60, 700, 14, 10), sized("1234", 74, 703, 12, 6)}, {"UN", "1234"}},
      {"three superscript digits",
       {sized("UN", 60, 700, 14, 10), sized("\xC2\xB9\xC2\xB2\xC2\xB3", 74, 703, 9, 6)},
       {"UN\xC2\xB9\xC2\xB2\xC2\xB3"}},
      {"a digit then two superscript ones",
       {sized("UN", 60, 700, 14, 10), sized("1\xC2\xB2\xC2\xB3", 74, 703, 9, 6)},
       {"UN1\xC2\xB2\xC2\xB3"}},
      {"two digits then two superscript ones are no marker",
       {sized("UN", 60, 700, 14, 10), sized("12\xC2\xB2\xC2\xB3", 74, 703, 12, 6)},
       {"UN", "12\xC2\xB2\xC2\xB3"}},
      {"three four-byte digits on a rise",
       {sized("UN", 60, 700, 14, 10), sized(kMathDigits.substr(0, 12), 74, 703, 9, 6, 3)},
       {"UN" + kMathDigits.substr(0, 12)}},
      {"four of them are no marker",
       {sized("UN", 60, 700, 14, 10), sized(kMathDigits, 74, 703, 12, 6, 3)},
       {"UN", kMathDigits}},
      {"a base of three ending in capitals", {sized("ABC", 60, 700, 14, 10), sized("12", 74, 703, 6, 6)}, {"ABC12"}},
      {"a digit-comma list",
       {sized("AB", 60, 700, 14, 10), sized("1,2,3,4", 74, 703, 12, 6)},
       {"AB1,2,3,4"}},
  };
  for (const Case& c : cases) {
    auto spans = c.spans;
    attach_raised_markers(spans);
    EXPECT_EQ(texts_of(spans), c.expected) << c.name;
  }
  // The base reaches over the marker; its glyph widths grow by half a size
  // per marker character.
  std::vector<TextSpan> widths = {sized("UN", 60, 700, 14, 10), sized("12", 74, 703, 6, 6)};
  widths[0].char_widths = {7, 7};
  attach_raised_markers(widths);
  EXPECT_EQ(widths[0].bbox.width, 20.0f);
  EXPECT_EQ(widths[0].char_widths, (std::vector<float>{7, 7, 3, 3}));
}

TEST(RtlMarkerFixups, WholePass) {
  // A non-finite span disappears; an Arabic word drawn as fragments from
  // the right reads in drawing order once the run is turned and merged.
  std::vector<TextSpan> spans = {at(kBeh, 132, 700, 6), at(kTeh, 124, 700, 6), at(kNoon, 116, 700, 6),
                                 at(kMeem, 108, 700, 6), at("wide", 10, 600, kInf), at("ok", 10, 500, 20)};
  fix_rtl_and_markers(spans);
  EXPECT_EQ(texts_of(spans), (std::vector<std::string>{kBeh + kTeh + kNoon + kMeem, "ok"}));
  EXPECT_EQ(spans[0].bbox.x, 108.0f);
  EXPECT_EQ(spans[0].bbox.width, 30.0f);
}

TEST(RtlMarkerFixups, RightToLeftTextFoundAtEitherLength) {
  // Texts of up to 16 bytes and longer ones are told apart from ASCII by
  // different reads: a run of two right-to-left spans is turned either way.
  for (const int letters : {8, 9}) {
    std::string a, b;
    for (int k = 0; k < letters; ++k) {
      a += kAlef;
      b += kBet;
    }
    std::vector<TextSpan> spans = {at(a, 200, 700, 40), at(b, 100, 700, 40)};
    fix_rtl_and_markers(spans);
    EXPECT_EQ(texts_of(spans), (std::vector<std::string>{b, a})) << letters << " letters";
  }
}

TEST(RtlMarkerFixups, LargestSizeOfTheFiniteSpans) {
  // A marker of 0.8 times the page's largest size is too large to be one;
  // a larger span raises that limit only if it is finite, as the spans that
  // are not are dropped first. ASCII, other Latin text and right-to-left
  // text take separate roads.
  struct Case {
    const char* name;
    float title_x;
    std::string extra;  // a span after the others, when not empty
    std::vector<std::string> expected;
  };
  const std::string kEAcute = "\xC3\xA9";
  const Case cases[] = {
      {"finite", 300, "", {"Title", "UN12"}},
      {"not finite", kNaN, "", {"UN", "12"}},
      {"finite, beside right-to-left text", 300, kAlef, {"Title", "UN12", kAlef}},
      {"not finite, beside right-to-left text", kInf, kAlef, {"UN", "12", kAlef}},
      {"finite, beside Latin text that is not ASCII", 300, kEAcute, {"Title", "UN12", kEAcute}},
      {"not finite, beside Latin text that is not ASCII", kInf, kEAcute, {"UN", "12", kEAcute}},
  };
  for (const Case& c : cases) {
    std::vector<TextSpan> spans = {sized("Title", c.title_x, 400, 100, 40), sized("UN", 60, 700, 14, 10),
                                   sized("12", 74, 703, 6, 8)};
    if (!c.extra.empty()) spans.push_back(sized(c.extra, 60, 300, 6, 10));
    fix_rtl_and_markers(spans);
    EXPECT_EQ(texts_of(spans), c.expected) << c.name;
  }
}

// A page without right-to-left text takes the markers from the walk that
// looks for such text, which reads ASCII texts as bytes; the texts that are
// and are not marker-like, short and long, on the baseline and raised, pair
// up as the repair of any page pairs them. Texts that are not ASCII (a
// superscript digit, accented letters, punctuation, a long text of few
// characters) are read by characters.
TEST(RtlMarkerFixups, PageWithoutRightToLeftTextPairsAsTheGeneralRepair) {
  const std::vector<std::string> ascii = {"1",  "12", "123", "1234", "a",   "ab",  "Ab",  "UN",   "ABC", "12,3",
                                          "1,", ",1", "a-1", "(1)",  "x y", "Zz9", "abcd", "AB C", "9",  "ABCDE"};
  std::vector<std::string> latin = ascii;
  for (const char* t : {"\xC2\xB2", "x\xC2\xB9", "\xC3\xA9t\xC3\xA9", "\xE2\x80\x94", "\xE2\x81\xB4\xE2\x81\xB5",
                        "\xC3\x84" "B", "a\xE2\x80\x99s", "\xC3\xA9\xC3\xA9\xC3\xA9"})
    latin.push_back(t);
  const std::vector<std::string>* sets[] = {&ascii, &latin};
  for (const std::vector<std::string>* texts : sets) {
    std::uint32_t seed = 11;
    const auto next = [&seed](std::uint32_t n) {
      seed = seed * 1664525u + 1013904223u;
      return (seed >> 8) % n;
    };
    for (int round = 0; round < 200; ++round) {
      std::vector<TextSpan> spans;
      float x = 10;
      for (std::size_t k = 0, n = 1 + next(40); k < n; ++k) {
        const float size = std::vector<float>{6, 8, 10, 14}[next(4)];
        const float rise = next(3) == 0 ? 3.0f : 0.0f;
        const float y = 700 + static_cast<float>(next(5));
        const float width = static_cast<float>(2 + next(20));
        spans.push_back(sized((*texts)[next(texts->size())], x, y, width, size, rise));
        x += width + static_cast<float>(next(4)) - 1;
        if (next(8) == 0) x = 10;
      }
      std::vector<TextSpan> general = spans;
      attach_raised_markers(general);
      fix_rtl_and_markers(spans);
      EXPECT_EQ(spans, general) << round << (texts == &ascii ? " ascii" : " latin");
    }
  }
}

TEST(RtlMarkerFixups, HostileInputs) {
  testing::RandomPages pages(116);
  std::vector<TextSpan> odd = pages.page(100000, 30);
  std::vector<TextSpan> baseline;
  for (std::size_t i = 0; i < 100000; ++i) {
    baseline.push_back(sized(i % 2 ? kBeh : "2", static_cast<float>(i) * 3.0f, 700, 3, i % 2 ? 10.0f : 6.0f));
  }
  for (auto* spans : {&odd, &baseline}) {
    auto copy = *spans;
    fix_rtl_and_markers(copy);
    EXPECT_LE(copy.size(), spans->size());
    for (const auto& s : copy) ASSERT_TRUE(std::isfinite(s.bbox.x) && std::isfinite(s.font_size));
  }
  std::vector<TextSpan> nan_sizes = {sized("A", 10, 700, 5, kNaN), sized("1", 15, 702, 2, kNaN)};
  attach_raised_markers(nan_sizes);
  EXPECT_EQ(nan_sizes.size(), 2u);
}

}  // namespace
}  // namespace pdf_kolim
