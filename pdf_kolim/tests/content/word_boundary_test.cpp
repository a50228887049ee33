// Word boundaries between positioned glyphs, and the small checks shared
// with the converters (script mix, CJK punctuation, bullets, ranges).
#include "pdf_kolim/text/word_boundary.h"

#include <gtest/gtest.h>

#include <string>

#include "pdf_kolim/converters/shared_checks.h"

namespace pdf_kolim {
namespace {

// An absent TJ offset is kept apart from an offset of 0, so a case can state either one.
TjGlyph glyph(char32_t c, float x, float width = 5, std::optional<std::int32_t> tj = std::nullopt) {
  TjGlyph g;
  g.code = c;
  g.x = x;
  g.width = width;
  g.tj_offset_after = tj;
  return g;
}

// The script class is worked out from the same glyphs that are then split, so a case cannot pair
// its text with a class that does not fit it.
std::vector<std::size_t> detect(std::vector<TjGlyph> glyphs, float size = 10, float word_spacing = 0,
                                float ratio = 0.8f) {
  WordBoundarySettings settings;
  settings.space_ratio = ratio;
  settings.script_class = classify_script_mix(glyphs);
  return WordBoundaryDetector::detect_boundaries(glyphs, settings, {size, 100, word_spacing, 0});
}

const std::vector<std::size_t> kNone;
// A boundary is the index of the glyph that starts the new word, so a split between two glyphs is
// 1.
const std::vector<std::size_t> kAtOne{1};

TEST(WordBoundary, Cases) {
  // s = 10 x 1 x 0.8 = 8.
  struct Case {
    const char* name;
    std::vector<TjGlyph> glyphs;
    float size;
    float word_spacing;
    std::vector<std::size_t> expected;
  };
  // The gap runs from the end of one glyph to the start of the next: 12.2 - 5 = 7.2 stays under s,
  // 8.8 passes it. The TJ rule does not go through s: at 12 pt, -200 moves by 200 / 1000 x 12 =
  // 2.4, well below s = 9.6, yet it splits touching glyphs. The ligature, vowel sign and tone mark
  // cases hold together across a gap of 35, so those rules must win over the distance test.
  const std::vector<Case> cases = {
      {"0.9 s apart", {glyph('a', 0), glyph('b', 5 + 7.2f)}, 10, 0, kNone},
      {"1.1 s apart", {glyph('a', 0), glyph('b', 5 + 8.8f)}, 10, 0, kAtOne},
      {"comma at 0.6 s", {glyph('a', 0), glyph(',', 5 + 4.8f)}, 10, 0, kAtOne},
      {"letter at 0.6 s", {glyph('a', 0), glyph('b', 5 + 4.8f)}, 10, 0, kNone},
      {"TJ -200 at 12 pt", {glyph('a', 0, 5, -200), glyph('b', 5)}, 12, 0, kAtOne},
      {"TJ 0 at 12 pt, touching", {glyph('a', 0, 5, 0), glyph('b', 5)}, 12, 0, kNone},
      {"TJ -200 under Tw -1000", {glyph('a', 0, 5, -200), glyph('b', 5)}, 12, -1000, kNone},
      {"TJ -200 under Tw -1000, wide gap", {glyph('a', 0, 5, -200), glyph('b', 30)}, 12, -1000, kAtOne},
      {"fi ligature next to x", {glyph(0xFB01, 0), glyph('x', 40)}, 10, 0, kNone},
      {"ideograph to Latin", {glyph(0x4E2D, 0), glyph('A', 5)}, 10, 0, kAtOne},
      {"Latin to ideograph", {glyph('A', 0), glyph(0x4E2D, 5)}, 10, 0, kAtOne},
      {"two ideographs touching", {glyph(0x4E2D, 0), glyph(0x6587, 5)}, 10, 0, kNone},
      {"ideographic full stop", {glyph(0x3002, 0), glyph(0x6587, 5)}, 10, 0, kAtOne},
      {"Devanagari consonant and vowel sign", {glyph(0x0915, 0), glyph(0x093F, 40)}, 10, 0, kNone},
      {"Thai consonant and tone mark", {glyph(0x0E01, 0), glyph(0x0E48, 40)}, 10, 0, kNone},
      {"after a space", {glyph(' ', 0), glyph('b', 5)}, 10, 0, kAtOne},
      {"one glyph", {glyph('a', 0)}, 10, 0, kNone},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(detect(c.glyphs, c.size, c.word_spacing), c.expected) << c.name;
  }
}

TEST(WordBoundary, LinkTextIsNeverSplit) {
  // Without the link flag both places would split: index 1 because it follows a space, index 2
  // because the gap is 100 - 55 = 45 against s = 8.
  std::vector<TjGlyph> glyphs{glyph(' ', 0), glyph('b', 50), glyph('c', 100)};
  for (auto& g : glyphs) g.in_link = true;
  EXPECT_EQ(detect(glyphs), kNone);
  glyphs[2].in_link = false;
  EXPECT_EQ(detect(glyphs), kNone);  // b is link text, so b|c stays joined
  EXPECT_TRUE(WordBoundaryDetector::detect_boundaries({}, {}, {10, 100, 0, 0}).empty());
}

TEST(WordBoundary, ArabicGoesThroughTheRightToLeftRule) {
  // Two Arabic letters with a TJ gap: the right-to-left rule decides alone.
  EXPECT_EQ(detect({glyph(0x0628, 0, 5, -200), glyph(0x064A, 5)}), kAtOne);
  // A gap of 45 is far beyond s = 8 and still gives no boundary, so distance alone does not split
  // Arabic letters.
  EXPECT_EQ(detect({glyph(0x0628, 0), glyph(0x064A, 50)}), kNone);
}

// All glyphs sit at x = 0 because only their codes matter to the script checks.
std::vector<TjGlyph> of_text(const std::u32string& text) {
  std::vector<TjGlyph> out;
  for (char32_t c : text) out.push_back(glyph(c, 0));
  return out;
}

TEST(SharedChecks, ScriptMix) {
  EXPECT_EQ(classify_script_mix(of_text(U"Latin")), 0);
  EXPECT_EQ(classify_script_mix(of_text(U"\u0628\u4E2D")), 4);
  EXPECT_EQ(classify_script_mix(of_text(U"\u0E01\u0E02")), 3);
  EXPECT_EQ(classify_script_mix(of_text(U"\u05D0\u0915")), 2);
  EXPECT_EQ(classify_script_mix(of_text(U"\u4E2D")), 1);
  // One kana after 2000 Latin letters leaves the class at 0, though a lone ideograph gives 1.
  EXPECT_EQ(classify_script_mix(of_text(std::u32string(2000, U'a') + U"\u3042")), 0);
  EXPECT_EQ(classify_script_mix({}), 0);
}

TEST(SharedChecks, CjkPunctuationWeight) {
  EXPECT_FLOAT_EQ(cjk_punctuation_weight(0x3002, 2), 1.4f);
  EXPECT_FLOAT_EQ(cjk_punctuation_weight(0x300D, 0), 0.48f);
  // A character that is not CJK punctuation weighs 0, which leaves callers a plain test for it.
  EXPECT_FLOAT_EQ(cjk_punctuation_weight('a'), 0.0f);
  EXPECT_FLOAT_EQ(cjk_punctuation_weight(0x3001), 0.9f);
  EXPECT_FLOAT_EQ(cjk_punctuation_weight(0x3000, 7), 0.7f);
}

TEST(SharedChecks, BulletsRowsAndRanges) {
  // An asterisk counts only when it is the whole text, while U+25CF counts with text after it.
  EXPECT_FALSE(starts_with_bullet_glyph("* item"));
  EXPECT_TRUE(starts_with_bullet_glyph("*"));
  EXPECT_TRUE(starts_with_bullet_glyph("\u25CF item"));
  EXPECT_FALSE(starts_with_bullet_glyph(""));

  struct Line {
    int a, b;
    std::size_t count;
  };
  const std::vector<Line> lines{{0, 0, 7}, {0, 0, 3}, {0, 0, 5}};
  auto count = [](const Line& l) { return l.count; };
  // The range is half-open and the fourth argument is both the starting value and the upper limit.
  // The empty range 1..1 returns 42 untouched, 0..3 finds 3, and 2..3 sees only the count 5, which
  // cannot raise the limit of 4.
  EXPECT_EQ(min_over_range(std::span<const Line>(lines), 1, 1, 42, count), 42u);
  EXPECT_EQ(min_over_range(std::span<const Line>(lines), 0, 3, 42, count), 3u);
  EXPECT_EQ(min_over_range(std::span<const Line>(lines), 2, 3, 4, count), 4u);

  TextSpan right;
  right.bbox = {150, 0, 20, 10};
  const std::vector<ColumnRun> runs{{10, 5}};
  const ColumnRuns columns{runs, 10, 0, 300, 5};
  // A single span is enough for a true result, so text on both sides of the gap is not required.
  EXPECT_TRUE(gap_has_text_either_side(columns, std::span<const TextSpan>(&right, 1), 0));
  right.bbox.width = 2;  // narrower than the minimum
  EXPECT_FALSE(gap_has_text_either_side(columns, std::span<const TextSpan>(&right, 1), 0));

  std::vector<TextSpan> spans(3);
  spans[0].bbox = {0, 0, 10, 10};
  spans[1].bbox = {0, 1, 10, 10};
  spans[2].bbox = {0, 40, 10, 10};
  const std::vector<RowBand> bands{{0, 20}, {30, 60}};
  // These are indices into spans, not spans themselves. Spans 0 and 1 both lie in the band 0..20
  // and so cover one row, short of the two asked for. Span 2 runs from 40 to 50, inside 30..60,
  // and adds the second row.
  const std::vector<std::size_t> same_row{0, 1}, both_rows{0, 2};
  EXPECT_FALSE(spans_cover_rows(same_row, spans, bands, 2));
  EXPECT_TRUE(spans_cover_rows(both_rows, spans, bands, 2));
}

}  // namespace
}  // namespace pdf_kolim
