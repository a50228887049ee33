// Right-to-left lines whose marks came as separate zero-width spans,
// rebuilt before the text pipeline; and the character split they use.
#include "document/passes/conversion_spans.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layout/split_words.h"
#include "span_builders.h"

namespace pdf_kolim {
namespace {

using testing::at;
using testing::kInf;
using testing::kNaN;

// Each constant is one code point in UTF-8: two bytes for a letter or haraka, three for the
// placeholder. Lengths in bytes therefore differ from the number of widths a span carries.
const std::string kBeh = "\xD8\xA8", kYeh = "\xD9\x8A", kTeh = "\xD8\xAA", kKaf = "\xD9\x83", kLam = "\xD9\x84";
const std::string kFatha = "\xD9\x8E", kKasra = "\xD9\x90";
// Expected in the rebuilt text where a gap separates two words, in place of the space span that
// lay there.
const std::string kPlaceholder = "\xEF\xA3\xBF";

// Builds a span whose box width is the sum of its character widths, so the two agree. Pass one
// width per character, not per byte: kBeh + kYeh + kTeh is six bytes and takes three widths.
TextSpan glyphs(std::string text, float x, float y, std::vector<float> widths) {
  float width = 0;
  for (const float w : widths) width += w;
  TextSpan s = at(std::move(text), x, y, width);
  s.char_widths = std::move(widths);
  return s;
}

// Zero width is what sets a mark apart from a letter here; its x alone says which letter it
// belongs to.
TextSpan mark(const std::string& text, float x, float y) { return at(text, x, y, 0); }

// Two Arabic words drawn left to right (visual order) with a space span
// between them and two harakat as zero-width spans inside the first word.
std::vector<TextSpan> marked_line(float y) {
  // The first word covers 100 to 130 in steps of 10, so the fatha at 111 falls in the second
  // letter and the kasra at 121 in the third. The kasra is listed after the second word (140 to
  // 160), so position and not list order must decide where it goes.
  return {glyphs(kBeh + kYeh + kTeh, 100, y, {10, 10, 10}), mark(kFatha, 111, y), at(" ", 132, y, 6),
          glyphs(kKaf + kLam, 140, y, {10, 10}), mark(kKasra, 121, y)};
}

std::vector<std::string> texts_of(const std::vector<TextSpan>& spans) {
  std::vector<std::string> out;
  for (const auto& s : spans) out.push_back(s.text);
  return out;
}

// Three sources of position are tried in turn. Offsets give character 1 the width 120 - 108 = 12.
// With a NaN among them the widths take over: 100 + 5 + 6 = 111. With the widths cleared as well,
// 30 / 3 = 10 each puts character 2 at 120.
TEST(SplitWords, PositionsFromOffsetsWidthsOrEvenShares) {
  TextSpan s = at("abc", 100, 700, 30);
  s.char_x_offsets = {100, 108, 120};
  auto chars = split_words(s);
  ASSERT_EQ(chars.size(), 3u);
  EXPECT_EQ(chars[1].bbox.x, 108.0f);
  EXPECT_EQ(chars[1].bbox.width, 12.0f);
  EXPECT_EQ(chars[2].bbox.width, 10.0f) << "the rest of the span";
  s.char_x_offsets = {100, 108, kNaN};
  s.char_widths = {5, 6, 7};
  chars = split_words(s);
  EXPECT_EQ(chars[2].bbox.x, 111.0f) << "NaN offset: laid out by widths";
  s.char_widths.clear();
  chars = split_words(s);
  EXPECT_EQ(chars[2].bbox.x, 120.0f) << "even shares";
  EXPECT_EQ(chars[2].bbox.y, 700.0f);
  EXPECT_TRUE(split_words(at("", 0, 0)).empty());
}

// All five spans become one. Each mark follows the letter it lies in, and the box runs from 100 to
// the end of the second word at 160, hence the width of 60.
TEST(ConversionSpans, RebuildsMarkedLines) {
  const auto result = prepare_conversion_spans(marked_line(700));
  ASSERT_TRUE(result.has_value());
  ASSERT_EQ(result->size(), 1u);
  const TextSpan& merged = result->front();
  EXPECT_EQ(merged.text, kBeh + kYeh + kFatha + kTeh + kKasra + kPlaceholder + kKaf + kLam);
  EXPECT_EQ(merged.bbox.x, 100.0f);
  EXPECT_EQ(merged.bbox.width, 60.0f);
  EXPECT_TRUE(merged.char_widths.empty());
}

// An empty optional means that no line was rebuilt.
TEST(ConversionSpans, LinesLeftAlone) {
  auto latin = marked_line(700);
  latin.push_back(at("X", 200, 700));
  struct Case {
    const char* name;
    std::vector<TextSpan> spans;
  };
  // The word covers 100 to 120, so marks at exactly 100 and 120 sit on its edges and do not count
  // as inside. Two spans are too few even with a mark well inside; that is why the accepted list
  // below adds an unrelated "x" far down the page.
  const Case cases[] = {
      {"two spans", {glyphs(kBeh + kYeh, 100, 700, {10, 10}), mark(kFatha, 111, 700)}},
      {"Latin page", {at("one", 100, 700), at("two", 140, 700), at("three", 100, 680)}},
      {"one Latin letter on the line", latin},
      {"mark at the start of the word",
       {glyphs(kBeh + kYeh, 100, 700, {10, 10}), mark(kFatha, 100, 700), mark(kKasra, 120, 700)}},
      {"lines 6 apart (tolerance 5)",
       {glyphs(kBeh + kYeh, 100, 700, {10, 10}), mark(kFatha, 111, 694), at("x", 100, 300)}},
  };
  for (const Case& c : cases) EXPECT_FALSE(prepare_conversion_spans(c.spans).has_value()) << c.name;
  // 4 apart is within the tolerance: one line.
  EXPECT_TRUE(prepare_conversion_spans(std::vector<TextSpan>{glyphs(kBeh + kYeh, 100, 700, {10, 10}),
                                                              mark(kFatha, 111, 696), at("x", 100, 300)})
                  .has_value());
}

// The mark at 101 lies in the first letter. The space inside the span is dropped without leaving a
// placeholder, unlike the separate space span of marked_line. The "x" at y 100 brings the list to
// three spans, and front() is the rebuilt line because it lies higher.
TEST(ConversionSpans, SpaceBetweenArabicLettersIsNoWordBreak) {
  const auto result = prepare_conversion_spans(std::vector<TextSpan>{
      glyphs(kBeh + " " + kYeh, 100, 700, {10, 4, 10}), mark(kFatha, 101, 700), at("x", 0, 100)});
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->front().text, kBeh + kFatha + kYeh);
}

// The input starts with the lowest line and ends with the highest; the result must run 750, 700,
// 600. Lines that need no rebuilding pass through with their text.
TEST(ConversionSpans, RebuiltLineAmongOthersInTopDownOrder) {
  std::vector<TextSpan> spans = {at("below", 100, 600)};
  for (auto& s : marked_line(700)) spans.push_back(s);
  spans.push_back(at("above", 100, 750));
  const auto result = prepare_conversion_spans(spans);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(texts_of(*result), (std::vector<std::string>{"above", result->at(1).text, "below"}));
  EXPECT_EQ(result->size(), 3u);
}

TEST(ConversionSpans, HostileInputs) {
  testing::RandomPages pages(211);
  auto odd = pages.page(100000, 30);
  for (std::size_t i = 0; i < odd.size(); i += 4) odd[i].text = kBeh + kFatha;
  EXPECT_NO_THROW(prepare_conversion_spans(odd));
  // One baseline: 50,000 words with a zero-width mark inside each.
  std::vector<TextSpan> line;
  // Words start 20 apart and are 16 wide, with the mark at x + 9 inside the second letter. The
  // largest x stays under 1,000,000, where float still holds whole numbers exactly, so no mark
  // slips out of its word by rounding.
  for (std::size_t i = 0; i < 50000; ++i) {
    const float x = static_cast<float>(i) * 20.0f;
    line.push_back(glyphs(kBeh + kYeh, x, 700, {8, 8}));
    line.push_back(mark(kFatha, x + 9, 700));
  }
  const auto result = prepare_conversion_spans(line);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->size(), 1u);
  // NaN compares false with everything, so sorting or grouping by raw coordinates could break
  // here; just the absence of a throw is checked, not the result.
  std::vector<TextSpan> nan = {mark(kFatha, kNaN, 700), glyphs(kBeh + kYeh, kNaN, 700, {8, 8}),
                               glyphs(kBeh, kInf, 700, {8}), mark(kFatha, 5, kNaN)};
  EXPECT_NO_THROW(prepare_conversion_spans(nan));
}

}  // namespace
}  // namespace pdf_kolim
