// Words from characters, words into lines, and page layout statistics.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layout/clustering.h"
#include "layout/page_layout_stats.h"
#include "layout/text_blocks.h"
#include "span_builders.h"

namespace pdf_kolim {
namespace {

using testing::kNaN;

// The size argument sets both the box height and the font size, so a default glyph is 5 wide and
// 10 high and its vertical centre lies 5 above y. The row cases below depend on that centre.
TextChar glyph(char32_t ch, float x, float y, float width = 5, float size = 10) {
  TextChar c;
  c.ch = ch;
  c.bbox = {x, y, width, size};
  c.font_size = size;
  return c;
}

// Font size doubles as box height here too, so changing the size of a test word also moves its
// vertical centre.
Word word(float x, float y, float width, float size) {
  Word w;
  w.bbox = {x, y, width, size};
  w.font_size = size;
  return w;
}

// The limit for sharing a row is half the glyph height: with height 10, centres 4.9 apart join and
// 5.0 apart do not. When rows split, the group with the larger y comes first, which is why the
// second case expects {1} before {0}.
TEST(LayoutWords, CharsIntoWords) {
  struct Case {
    const char* name;
    std::vector<TextChar> chars;
    float gap;
    IndexGroups expected;
  };
  const Case cases[] = {
      {"centres 4.9 apart share a row", {glyph('a', 0, 0), glyph('b', 5, 4.9f)}, 1, {{0, 1}}},
      {"centres 5.0 apart do not", {glyph('a', 0, 0), glyph('b', 5, 5)}, 1, {{1}, {0}}},
      {"overlap joins at gap 0", {glyph('a', 0, 0), glyph('b', 3, 0)}, 0, {{0, 1}}},
      {"a wide gap splits", {glyph('a', 0, 0), glyph('b', 20, 0)}, 2, {{0}, {1}}},
      {"one character", {glyph('a', 0, 0)}, 1, {{0}}},
      {"none", {}, 1, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(cluster_chars_into_words(c.chars, c.gap), c.expected) << c.name;
}

// The gap limit grows with font size but is not one fixed multiple of it. A gap of 40 splits size
// 12 (3.3 times the size) and joins size 14, while size 5 still joins a gap of 20, which is 4
// times its size. Indices inside a line run left to right, so the word at x 0 comes before the one
// at x 30.
TEST(LayoutWords, WordsIntoLines) {
  struct Case {
    const char* name;
    std::vector<Word> words;
    float tolerance;
    IndexGroups expected;
  };
  const Case cases[] = {
      {"size 12, 40 apart split", {word(0, 0, 10, 12), word(50, 0, 10, 12)}, 2, {{0}, {1}}},
      {"size 14, 40 apart join", {word(0, 0, 10, 14), word(50, 0, 10, 14)}, 2, {{0, 1}}},
      {"size 5, 20 apart join", {word(30, 0, 10, 5), word(0, 0, 10, 5)}, 2, {{1, 0}}},
      {"exactly the tolerance joins the band", {word(0, 0, 10, 10), word(20, 2, 10, 10)}, 2, {{0, 1}}},
      {"bands top down", {word(0, 0, 10, 10), word(0, 20, 10, 10)}, 2, {{1}, {0}}},
      {"NaN gap splits", {word(0, 0, 10, 10), word(kNaN, 0, 10, 10)}, 2, {{0}, {1}}},
      {"one word", {word(0, 0, 10, 10)}, 2, {{0}}},
  };
  for (const Case& c : cases) EXPECT_EQ(cluster_words_into_lines(c.words, c.tolerance), c.expected) << c.name;
  EXPECT_TRUE(cluster_words_into_lines({}, 2).empty());
}

TEST(LayoutWords, TextBlockFromChars) {
  std::vector<TextChar> chars = {glyph('a', 0, 0), glyph('b', 5, 0), glyph('c', 10, 0), glyph('d', 15, 2)};
  const char* names[] = {"B", "A", "A", "B"};
  // Two characters carry each font name, which forces the tie that the font name check relies on.
  for (std::size_t i = 0; i < chars.size(); ++i) chars[i].font_name = names[i];
  // One bold character out of four is enough to make the whole block bold.
  chars[1].font_weight = FontWeight::Bold;
  chars[2].rotation_degrees = 90;
  // This changes the font size and leaves the box height at 10. The mean size becomes (10 + 10 +
  // 10 + 14) / 4 = 11, while the union of boxes still ends at 2 + 10 = 12.
  chars[3].font_size = 14;
  const Word w = text_block_from_chars(chars);
  EXPECT_EQ(w.text, "abcd");
  EXPECT_EQ(w.font_name, "A");  // tie on count: the smaller name
  EXPECT_TRUE(w.is_bold);
  EXPECT_EQ(w.rotation, 0.0f);  // rotations disagree
  EXPECT_EQ(w.font_size, 11.0f);
  EXPECT_EQ(w.bbox, (Rect{0, 0, 20, 12}));
  EXPECT_EQ(w.sequence, 0u);
  EXPECT_THROW(text_block_from_chars({}), std::logic_error);
}

// A single glyph has no second row to measure against, so its line spacing of 12 is a fallback,
// and the row variance is 0 rather than undefined.
TEST(LayoutWords, PageStatistics) {
  const Rect page{0, 0, 612, 792};
  auto one = analyze_page_layout(std::vector<TextChar>{glyph('a', 10, 100, 6)}, page);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->median_font_size, 10.0f);
  EXPECT_EQ(one->median_char_width, 6.0f);
  EXPECT_EQ(one->line_spacing, 12.0f);
  EXPECT_EQ(one->chars_per_row, 1.0f);
  EXPECT_EQ(one->row_variance, 0.0f);
  EXPECT_EQ(one->column_count, 1u);

  // y 100 and 102.4 share row 20; 103 is row 21: one spacing of 5.
  std::vector<TextChar> rows = {glyph('a', 10, 100), glyph('b', 20, 102.4f), glyph('c', 30, 103)};
  // Sizes 10, 9 and 11 are out of order on purpose: the median of 10 comes from sorting them, not
  // from taking the middle element.
  rows[1].font_size = 9;
  rows[2].font_size = 11;
  auto stats = analyze_page_layout(rows, page);
  ASSERT_TRUE(stats);
  EXPECT_EQ(stats->line_spacing, 5.0f);
  EXPECT_EQ(stats->median_font_size, 10.0f);

  // Text at 50-250 and 350-550: one separator; six blocks cap at 4.
  std::vector<TextChar> two, six;
  // Glyphs are 5 wide and 10 apart, so the spaces inside a block are 5 while the space between the
  // blocks runs from 245 to 350.
  for (float x = 50; x < 250; x += 10) two.push_back(glyph('a', x, 100));
  for (float x = 350; x < 550; x += 10) two.push_back(glyph('a', x, 100));
  for (int b = 0; b < 6; ++b) six.push_back(glyph('a', 20 + 100.0f * static_cast<float>(b), 100));
  EXPECT_EQ(analyze_page_layout(two, page)->column_count, 2u);
  EXPECT_EQ(analyze_page_layout(six, page)->column_count, 4u);
  // Huge or NaN page widths and NaN positions do not fail.
  EXPECT_TRUE(analyze_page_layout(two, Rect{0, 0, 3e38f, 792}));
  EXPECT_TRUE(analyze_page_layout(std::vector<TextChar>{glyph('a', kNaN, kNaN)}, Rect{0, 0, kNaN, kNaN}));

  auto empty = analyze_page_layout(std::vector<TextChar>{}, page);
  // An empty page is reported as an error, so callers have to test the result before reading any
  // statistic.
  ASSERT_FALSE(empty);
  EXPECT_NE(empty.error().display().find("Cannot analyze empty page"), std::string::npos);
}

}  // namespace
}  // namespace pdf_kolim
