// Characters cut from a span, blocks merged, lines from words, and the
// page statistics rows not covered by the clustering tests.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "layout/page_layout_stats.h"
#include "layout/split_words.h"
#include "layout/text_blocks.h"
#include "pdf_kolim/words.h"

namespace pdf_kolim {
namespace {

// Sets only text, box and size. Cases that need offsets, widths, a rotation or a font name add
// them afterwards, so a plain span_of span carries no per-character data and gets evenly spaced
// characters.
TextSpan span_of(const char* text, Rect box, float size) {
  TextSpan s;
  s.text = text;
  s.bbox = box;
  s.font_size = size;
  return s;
}

TEST(SpanCharacters, UniformPlacement) {
  // A box 30 wide shared by three characters gives each a width of 10, so the left edges fall at
  // 10, 20 and 30.
  const auto chars = split_words(span_of("abc", {10, 20, 30, 12}, 12));
  ASSERT_EQ(chars.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(chars[i].bbox.x, 10 + 10.0f * i);
    EXPECT_FLOAT_EQ(chars[i].bbox.width, 10);
    EXPECT_FLOAT_EQ(chars[i].bbox.y, 20);
    EXPECT_FLOAT_EQ(chars[i].bbox.height, 12);
    // At size 12 the ascent is 0.95 x 12 = 11.4 and the descent is -0.35 x 12 = -4.2. The box is
    // also 12 high.
    EXPECT_FLOAT_EQ(chars[i].ascent, 11.4f);
    EXPECT_FLOAT_EQ(chars[i].descent, -4.2f);
    EXPECT_EQ(chars[i].matrix, (std::array<float, 6>{1, 0, 0, 1, 0, 0}));
  }
}

TEST(SpanCharacters, OffsetsWidthsAndNegativeAdvance) {
  // An offset 0.6 past the right edge makes the offsets unusable.
  TextSpan past = span_of("ab", {0, 0, 10, 10}, 10);
  past.char_x_offsets = {0, 10.6f};
  // One bad offset discards the whole list, even its valid first entry: two characters share width
  // 10, so the second starts at 5.
  auto chars = split_words(past);
  EXPECT_FLOAT_EQ(chars[1].bbox.x, 5);  // uniform

  TextSpan offsets = span_of("abc", {0, 0, 60, 10}, 10);
  // A character is as wide as the step to the next offset: 5 - 0 = 5. The second step, 50 - 5 =
  // 45, is over 15, so that character runs to the span's right edge instead, 60 - 5 = 55. The last
  // one takes what remains, 60 - 50 = 10.
  offsets.char_x_offsets = {0, 5, 50};
  chars = split_words(offsets);
  ASSERT_EQ(chars.size(), 3u);
  EXPECT_FLOAT_EQ(chars[0].bbox.width, 5);
  EXPECT_FLOAT_EQ(chars[1].bbox.width, 55);  // the step of 45 is over 1.5 x size
  EXPECT_FLOAT_EQ(chars[2].bbox.width, 10);

  TextSpan backwards = span_of("a", {100, 0, 4, 10}, 10);
  // With a negative width the pen starts at 100 and moves left to 96. The box is turned round to
  // start at 96 with a positive width, while origin and advance keep the signed movement.
  backwards.char_widths = {-4};
  chars = split_words(backwards);
  ASSERT_EQ(chars.size(), 1u);
  EXPECT_FLOAT_EQ(chars[0].bbox.x, 96);
  EXPECT_FLOAT_EQ(chars[0].bbox.width, 4);
  EXPECT_FLOAT_EQ(chars[0].origin[0], 100);
  EXPECT_FLOAT_EQ(chars[0].advance_width, -4);
}

TEST(SpanCharacters, BlockMergeAndLines) {
  auto block = [](const char* text, const char* font, float x, std::optional<std::uint32_t> mcid) {
    TextSpan s = span_of(text, {x, 0, 10, 10}, 10);
    s.font_name = font;
    s.mcid = mcid;
    return text_block_from_chars(split_words(s));
  };
  Word one = block("a", "Small", 0, 7);
  // The font comes from the side with more characters, here three against one. An mcid held by
  // both sides survives, and the box becomes the union of 0..10 and 10..20.
  merge_text_block(one, block("bcd", "Big", 10, 7));
  EXPECT_EQ(one.text, "abcd");
  EXPECT_EQ(one.font_name, "Big");
  EXPECT_EQ(one.mcid, std::optional<std::uint32_t>(7));
  EXPECT_EQ(one.chars.size(), 4u);
  EXPECT_EQ(one.bbox, (Rect{0, 0, 20, 10}));

  Word tie = block("ab", "First", 0, 1);
  // With two characters on each side the receiving block keeps its font. The mcids 1 and 2
  // disagree, so the merged block has none.
  merge_text_block(tie, block("cd", "Second", 10, 2));
  EXPECT_EQ(tie.font_name, "First");
  EXPECT_FALSE(tie.mcid);

  // The words cover 0..10 and 20..30, and the line's text joins them with a space.
  auto line = TextLine::from_words({block("ab", "F", 0, std::nullopt), block("cd", "F", 20, std::nullopt)});
  ASSERT_TRUE(line);
  EXPECT_EQ(line->text, "ab cd");
}

TEST(SpanCharacters, OneSpanWordEqualsTheGeneralBuild) {
  // The one-span build reads only boxes and code points; every field must
  // still come out as the general build gives it.
  auto with = [](TextSpan s, auto&& change) {
    // Takes the span by value and returns the changed copy, so each row of the const table can be
    // built in place.
    change(s);
    return s;
  };
  const std::vector<TextSpan> cases = {
      span_of("word", {10, 20, 40, 12}, 12),
      with(span_of("x\xC3\xA9y", {0, 0, 30, 10}, 10), [](TextSpan& s) {
        s.font_name = "ABCDEF+A-font-name-longer-than-inline";
        s.mcid = 4;
        s.font_weight = FontWeight::Bold;
        s.is_italic = true;
        s.sequence = 9;
      }),
      with(span_of("up", {5, 5, 10, 10}, 10), [](TextSpan& s) { s.rotation_degrees = 90; }),
      with(span_of("nan", {5, 5, 10, 10}, 10), [](TextSpan& s) { s.rotation_degrees = std::nanf(""); }),
      with(span_of("back", {50, 5, -20, -10}, 8), [](TextSpan& s) { s.char_widths = {-5, -5, -5, -5}; }),
  };
  for (const TextSpan& s : cases) {
    Word general = text_block_from_chars(split_words(s));
    // The general build sees only characters and cannot know the span's sequence, so it is copied
    // over before the two words are compared.
    general.sequence = s.sequence;
    Word one = text_block_from_span_chars(s, split_words(s));
    // Both take the characters over untouched (a NaN one never compares
    // equal, so the counts stand for them).
    EXPECT_EQ(one.chars.size(), general.chars.size());
    one.chars.clear();
    general.chars.clear();
    EXPECT_EQ(one, general) << s.text;
  }
}

TEST(SpanCharacters, UpperMedianSizeAndFiveBlocks) {
  const Rect page{0, 0, 612, 792};
  // With an even count the median is the upper of the two middle sizes: 9 and 11 give 11, not
  // their mean of 10.
  std::vector<TextChar> sizes = split_words(span_of("ab", {10, 100, 10, 9}, 9));
  sizes[1].font_size = 11;
  EXPECT_EQ(analyze_page_layout(sizes, page)->median_font_size, 11.0f);
  std::vector<TextChar> five;
  for (int b = 0; b < 5; ++b) {
    // The blocks start at 20, 140, 260, 380 and 500, each 30 wide with gaps of 90. The expected
    // column count for these five is 4.
    for (const TextChar& c : split_words(span_of("abc", {20 + 120.0f * b, 100, 30, 10}, 10))) five.push_back(c);
  }
  EXPECT_EQ(analyze_page_layout(five, page)->column_count, 4u);
}

}  // namespace
}  // namespace pdf_kolim
