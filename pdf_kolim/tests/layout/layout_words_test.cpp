// Words from characters, words into lines, and page layout statistics.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "layout/clustering.h"
#include "layout/page_layout_stats.h"
#include "layout/positive_median.h"
#include "layout/split_words.h"
#include "layout/text_blocks.h"
#include "layout/word_gap.h"
#include "platform/utf8.h"
#include "span_builders.h"

namespace pdf_kolim {
namespace {

using testing::kNaN;

TextChar glyph(char32_t ch, float x, float y, float width = 5, float size = 10) {
  TextChar c;
  c.ch = ch;
  c.bbox = {x, y, width, size};
  c.font_size = size;
  return c;
}

Word word(float x, float y, float width, float size) {
  Word w;
  w.bbox = {x, y, width, size};
  w.font_size = size;
  return w;
}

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

// cluster_boxes_into_lines over the words' boxes and sizes, its runs read
// as groups; `runs` is kept from call to call, as a caller may.
IndexGroups box_lines(const std::vector<Word>& words, float tolerance, LineRuns& runs) {
  std::vector<ClusterBox> boxes;
  for (const Word& w : words) boxes.push_back(ClusterBox{w.bbox, w.font_size});
  cluster_boxes_into_lines(boxes, tolerance, runs);
  IndexGroups groups;
  std::size_t start = 0;
  for (const std::size_t end : runs.runs.ends) {
    groups.emplace_back();
    for (std::size_t pos = start; pos < end; ++pos) groups.back().push_back(runs.word_at(pos));
    start = end;
  }
  return groups;
}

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
      // Under three sizes the limit is 30.
      {"size 5, 29.9 apart join", {word(0, 0, 10, 5), word(39.9f, 0, 10, 5)}, 2, {{0, 1}}},
      {"size 5, 30 apart split", {word(0, 0, 10, 5), word(40, 0, 10, 5)}, 2, {{0}, {1}}},
      // 60 from the wide word's right edge, but 45 between the left edge
      // and the right one, the nearer pair.
      {"size 16, over a wide word join", {word(0, 0, 100, 16), word(40, 0, 5, 16)}, 2, {{0, 1}}},
      {"exactly the tolerance joins the band", {word(0, 0, 10, 10), word(20, 2, 10, 10)}, 2, {{0, 1}}},
      {"bands top down", {word(0, 0, 10, 10), word(0, 20, 10, 10)}, 2, {{1}, {0}}},
      {"NaN gap splits", {word(0, 0, 10, 10), word(kNaN, 0, 10, 10)}, 2, {{0}, {1}}},
      // A band is cut into lines as it is met while its words stand left to
      // right; one found out of order is sorted and cut again, the cuts
      // between the words as met dropped.
      {"cut between words as met, none once sorted", {word(0, 2, 10, 5), word(45, 1, 10, 5), word(20, 0, 10, 5)}, 2,
       {{0, 2, 1}}},
      {"bands in and out of order, each cut",
       {word(0, 21, 10, 5), word(50, 20, 10, 5), word(60, 1, 10, 5), word(0, 0, 10, 5)}, 2, {{0}, {1}, {3}, {2}}},
      {"one word", {word(0, 0, 10, 10)}, 2, {{0}}},
  };
  LineRuns runs;
  for (const Case& c : cases) {
    EXPECT_EQ(cluster_words_into_lines(c.words, c.tolerance), c.expected) << c.name;
    // The same lines over the boxes, which list no order exactly where the
    // words come top down and left to right and the lines keep their order
    // (a band sorted lists it).
    EXPECT_EQ(box_lines(c.words, c.tolerance, runs), c.expected) << c.name;
    std::vector<std::size_t> flat, own(c.words.size());
    for (const auto& line : c.expected) flat.insert(flat.end(), line.begin(), line.end());
    std::iota(own.begin(), own.end(), std::size_t{0});
    const auto less = [](float a, float b) { return !std::isnan(a) && (std::isnan(b) || a < b); };
    const bool sorted = std::is_sorted(c.words.begin(), c.words.end(), [&](const Word& a, const Word& b) {
      if (less(b.bbox.y, a.bbox.y) || less(a.bbox.y, b.bbox.y)) return less(b.bbox.y, a.bbox.y);
      return less(a.bbox.x, b.bbox.x);
    });
    EXPECT_EQ(runs.in_word_order, sorted && flat == own) << c.name;
  }
  EXPECT_TRUE(cluster_words_into_lines({}, 2).empty());
  EXPECT_TRUE(box_lines({}, 2, runs).empty());
}

TEST(LayoutWords, TextBlockFromChars) {
  std::vector<TextChar> chars = {glyph('a', 0, 0), glyph('b', 5, 0), glyph('c', 10, 0), glyph('d', 15, 2)};
  const char* names[] = {"B", "A", "A", "B"};
  for (std::size_t i = 0; i < chars.size(); ++i) chars[i].font_name = names[i];
  chars[1].font_weight = FontWeight::Bold;
  chars[2].rotation_degrees = 90;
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

// The mean of one size repeated, taken without the sum where that is
// exact, is the mean WordExtent takes from the sizes added one by one, bit
// for bit: sizes whose low significand bits are set or clear (two clear
// bits fall short at seven, three at nine), zeros of either sign, the
// subnormal range, sizes whose eightfold sum overflows, NaN and infinity,
// and counts either side of eight.
TEST(LayoutWords, MeanOfARepeatedSizeAsTheSum) {
  const float sizes[] = {10.0f, 10.5f, 2.5f, 2.0f, 9.96264f, 1.0f + 0x1p-23f, 0x1.249258p+0f, 0x1.c71c9p+0f,
                         11.04f, -12.0f, 0.0f, -0.0f, 0x1p-140f, 0x8p-149f, 0x7p-149f, 0x1p-149f, 0x1p120f, 0x1p121f,
                         0x1.fffffp123f, 0x1p125f, 3e38f, std::numeric_limits<float>::max(),
                         std::numeric_limits<float>::infinity(), kNaN};
  for (const float size : sizes) {
    for (std::size_t count = 1; count <= 12; ++count) {
      WordExtent summed;
      for (std::size_t k = 0; k < count; ++k) summed.add(Rect{0, 0, 1, 1}, size);
      EXPECT_EQ(std::bit_cast<std::uint32_t>(WordExtent::mean_of_repeated(size, count)),
                std::bit_cast<std::uint32_t>(summed.mean_size()))
          << size << " x " << count;
    }
  }
}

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
  rows[1].font_size = 9;
  rows[2].font_size = 11;
  auto stats = analyze_page_layout(rows, page);
  ASSERT_TRUE(stats);
  EXPECT_EQ(stats->line_spacing, 5.0f);
  EXPECT_EQ(stats->median_font_size, 10.0f);

  // Text at 50-250 and 350-550: one separator; six blocks cap at 4.
  std::vector<TextChar> two, six;
  for (float x = 50; x < 250; x += 10) two.push_back(glyph('a', x, 100));
  for (float x = 350; x < 550; x += 10) two.push_back(glyph('a', x, 100));
  for (int b = 0; b < 6; ++b) six.push_back(glyph('a', 20 + 100.0f * static_cast<float>(b), 100));
  EXPECT_EQ(analyze_page_layout(two, page)->column_count, 2u);
  EXPECT_EQ(analyze_page_layout(six, page)->column_count, 4u);
  // Huge or NaN page widths and NaN positions do not fail.
  EXPECT_TRUE(analyze_page_layout(two, Rect{0, 0, 3e38f, 792}));
  EXPECT_TRUE(analyze_page_layout(std::vector<TextChar>{glyph('a', kNaN, kNaN)}, Rect{0, 0, kNaN, kNaN}));

  auto empty = analyze_page_layout(std::vector<TextChar>{}, page);
  ASSERT_FALSE(empty);
  EXPECT_NE(empty.error().display().find("Cannot analyze empty page"), std::string::npos);
}

// Random pages whose spans also carry per-character widths and offsets,
// some in order and some not.
std::vector<TextSpan> glyph_page(testing::RandomPages& r, std::size_t n, int odd_percent) {
  std::vector<TextSpan> spans = r.page(n, odd_percent);
  for (TextSpan& s : spans) {
    if (r.chance(20)) s.text = "ab cd\tef";
    const std::size_t count = s.text.size();  // ASCII or two two-byte letters
    if (r.chance(30)) s.char_widths.assign(count, r.salt(r.pick({2.0f, 5.0f, 0.0f, -1.0f}), odd_percent));
    if (r.chance(30)) {
      float x = s.bbox.x;
      for (std::size_t i = 0; i < count; ++i) s.char_x_offsets.push_back(x += r.pick({3.0f, -2.0f, 0.0f, 0.5f}));
    }
  }
  return spans;
}

bool same_value(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

TEST(LayoutWords, MedianWidthWithAndWithoutNaN) {
  // Index n / 2 of the ascending order, NaN after every number.
  struct Case {
    std::vector<float> widths;
    float median;
  };
  const Case cases[] = {
      {{}, 0.0f},
      {{4}, 4.0f},
      {{5, 1, 3, 2}, 3.0f},
      {{5, 1, 3, 2, 4}, 3.0f},
      {{kNaN, 1, 3}, 3.0f},
      {{kNaN, 2, kNaN, 1}, kNaN},
      {{3, kNaN, 1, 2, 7}, 3.0f},
      {{kNaN}, kNaN},
  };
  for (const Case& c : cases) {
    const float got = median_char_width(c.widths);
    EXPECT_TRUE(got == c.median || (std::isnan(got) && std::isnan(c.median))) << got << " of " << c.widths.size();
  }
}

TEST(LayoutWords, GlyphMediansMatchThePageStatistics) {
  testing::RandomPages r(71);
  const Rect page{0, 0, 612, 792};
  for (int round = 0; round < 300; ++round) {
    const std::vector<TextSpan> spans = glyph_page(r, r.below(60), round % 3 == 0 ? 20 : 0);
    std::vector<TextChar> chars;
    for (const TextSpan& s : spans)
      for (TextChar& c : split_words(s)) chars.push_back(std::move(c));
    const auto full = analyze_page_layout(chars, page);
    const PageGlyphs glyphs = cut_page_glyphs(spans);
    const auto quick = page_glyph_medians(spans, glyphs);
    ASSERT_EQ(full.has_value(), quick.has_value()) << round;
    if (!full) continue;
    EXPECT_TRUE(same_value(full->median_font_size, quick->median_font_size)) << round;
    EXPECT_TRUE(same_value(0.3f * full->median_char_width, WordGap(spans, glyphs).value())) << round;
    EXPECT_TRUE(same_value(full->line_spacing, quick->line_spacing)) << round;
  }
}

// The line spacing of a page whose rows come column by column, down or up
// the page, in few columns or in more than the runs merged, is that of the
// same spans met in no order: the rows are put in order whichever way they
// came. Rows stand at uneven steps, so that rows out of order would change
// the gaps' median.
TEST(LayoutWords, LineSpacingWhateverOrderTheRowsComeIn) {
  struct Case {
    const char* name;
    std::size_t columns;
    bool downward;
  };
  const Case cases[] = {{"three columns down the page", 3, true},
                        {"three columns up the page", 3, false},
                        {"ninety columns down the page", 90, true},
                        {"one column up the page", 1, false}};
  std::mt19937 rng(43);
  for (const Case& c : cases) {
    std::vector<TextSpan> spans;
    for (std::size_t col = 0; col < c.columns; ++col) {
      for (std::size_t k = 0; k < 300; ++k) {
        const std::size_t row = c.downward ? 299 - k : k;
        const float y = 50.0f + 7.3f * static_cast<float>(row) + 2.0f * static_cast<float>(row % 4);
        spans.push_back(testing::at("ab", 20.0f + 30.0f * static_cast<float>(col), y, 10, 6));
      }
    }
    std::vector<TextSpan> shuffled = spans;
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    const auto in_columns = page_glyph_medians(spans, cut_page_glyphs(spans));
    const auto unordered = page_glyph_medians(shuffled, cut_page_glyphs(shuffled));
    ASSERT_TRUE(in_columns && unordered) << c.name;
    EXPECT_EQ(in_columns->line_spacing, unordered->line_spacing) << c.name;
  }
}

// Sizes that come back after one or two others, as alternating text sizes
// do, are tallied as those met anew are: the median stays the full
// statistics' one.
TEST(LayoutWords, GlyphMedianOfRecurringSizes) {
  struct Case {
    const char* name;
    std::vector<float> cycle;  // the sizes of the spans in turn, repeated
  };
  const Case cases[] = {
      {"one size", {2}},
      {"two alternating", {2, 2.5f}},
      {"two alternating, more of one", {2, 2.5f, 2}},
      {"three in turn", {3, 1, 2}},
      {"back after two others", {1, 2, 1, 3, 1, 4}},
      {"signed zeros and NaN among them", {0.0f, 5, -0.0f, kNaN, 5, kNaN}},
      {"infinities of both signs beside NaN", {testing::kInf, kNaN, -testing::kInf, testing::kInf, testing::kInf, kNaN}},
      {"many in turn", {9, 8, 7, 6, 5, 4, 3, 2, 1}},
      // One value met by other bits right after itself: both zeros, NaNs
      // of other payloads and signs.
      {"zeros and NaNs by other bits in turn",
       {-0.0f, 0.0f, 0.0f, std::bit_cast<float>(0x7FC00123u), kNaN, std::bit_cast<float>(0xFFC00000u), 1, 1, 1, 1}},
      {"zeros after another size first", {5, 0.0f, 0.0f, 0.0f, 3}},
  };
  testing::RandomPages r(29);
  const Rect page{0, 0, 612, 792};
  for (const Case& c : cases) {
    for (const std::size_t n : {std::size_t{1}, std::size_t{7}, std::size_t{40}}) {
      std::vector<TextSpan> spans = r.page(n, 0);
      for (std::size_t k = 0; k < spans.size(); ++k) spans[k].font_size = c.cycle[k % c.cycle.size()];
      std::vector<TextChar> chars;
      for (const TextSpan& s : spans)
        for (TextChar& ch : split_words(s)) chars.push_back(std::move(ch));
      const auto full = analyze_page_layout(chars, page);
      const PageGlyphs glyphs = cut_page_glyphs(spans);
      const auto quick = page_glyph_medians(spans, glyphs);
      ASSERT_EQ(full.has_value(), quick.has_value()) << c.name << " " << n;
      if (!full) continue;
      EXPECT_TRUE(same_value(full->median_font_size, quick->median_font_size)) << c.name << " " << n;
    }
  }
}

// One value, two in every share and order, and more (which take the
// selection), against the selection itself; infinity and subnormals are
// values like any other.
TEST(LayoutWords, UpperMedianOfPositiveValues) {
  const std::vector<std::vector<float>> pools = {
      {2.0f}, {2.0f, 2.5f}, {2.5f, 2.0f}, {testing::kInf, 1.0f}, {1e-45f, 3e38f}, {1.0f, 2.0f, 3.0f}, {4, 1, 9, 7, 5, 3}};
  std::uint32_t seed = 5;
  const auto next = [&seed](std::uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % n;
  };
  for (const std::vector<float>& pool : pools) {
    for (std::size_t n = 1; n <= 64; n += 1 + n / 8) {
      for (int round = 0; round < 20; ++round) {
        std::vector<float> values(n);
        // Drawn at random, alternating, or in two blocks.
        for (std::size_t k = 0; k < n; ++k) {
          const std::size_t pick = round % 3 == 0 ? k : round % 3 == 1 ? next(pool.size()) : (k * pool.size()) / n;
          values[k] = pool[(pick + static_cast<std::size_t>(round)) % pool.size()];
        }
        std::vector<float> selected = values;
        const auto mid = selected.begin() + static_cast<std::ptrdiff_t>(n / 2);
        std::nth_element(selected.begin(), mid, selected.end());
        std::vector<float> counted = values;
        EXPECT_EQ(upper_median_of_positive(counted), *mid) << pool.size() << " values, " << n << ", round " << round;
      }
    }
  }
}

TEST(LayoutWords, GlyphCutTakesTheLeastWidthOfAnySpan) {
  // Complete widths are measured four at a time and the rest one by one;
  // both count, over every span of the page, by their size.
  struct Case {
    const char* name;
    std::vector<std::vector<float>> widths;  // a span each
    float least;
    bool any_nan;
  };
  const float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {"fewer than four", {{3, 2, 5}}, 2, false},
      {"four", {{3, 4, 5, 6}}, 3, false},
      {"least among the first four of a later span", {{7, 7, 7}, {9, 9, 1.5f, 9, 9}}, 1.5f, false},
      {"least past the first four", {{9, 9, 9, 9, 0.5f}}, 0.5f, false},
      {"negative widths by their size", {{-1, 4, 4, 4}, {5, -0.25f}}, 0.25f, false},
      {"NaN among the first four", {{4, kNaN, 4, 4}}, 4, true},
      {"NaN past the first four", {{4, 4, 4, 4, kNaN}}, 4, true},
      {"no glyphs", {}, inf, false},
  };
  for (const Case& c : cases) {
    std::vector<TextSpan> spans;
    for (const std::vector<float>& w : c.widths) {
      TextSpan& s = spans.emplace_back();
      s.text.assign(w.size(), 'a');
      s.char_widths = w;
      s.bbox = {0, 0, 100, 10};
      s.font_size = 10;
    }
    const PageGlyphs page = cut_page_glyphs(spans);
    EXPECT_EQ(page.least_width, c.least) << c.name;
    EXPECT_EQ(page.any_nan_width, c.any_nan) << c.name;
  }
}

TEST(LayoutWords, SolidWordCutMeasuresWidthsAsTheFullCut) {
  // A span the cut takes as one solid word is measured without its glyphs
  // written: the page's least width and NaN measure must come out as the
  // glyph by glyph cut gives them, also after a span whose least width is
  // a zero with its sign bit set, and a bad width refuses the solid cut.
  struct SpanWidths {
    std::vector<float> widths;
    std::vector<float> offsets;  // none, or one a glyph
  };
  struct Case {
    const char* name;
    std::vector<SpanWidths> spans;
    std::vector<bool> solid;  // whether each span is taken whole
  };
  const float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {"solid words", {{{3, 2}}, {{1.5f, 4, 4}}}, {true, true}},
      {"least in a later word", {{{3, 3, 3, 3, 3, 3, 3, 3}}, {{4, 0.5f}}}, {true, true}},
      {"a zero width", {{{0, 2}}}, {true}},
      {"a negative width", {{{3, -1}}, {{2, 2}}}, {false, true}},
      {"a negative zero width", {{{3, -0.0f}}}, {false}},
      {"a NaN width", {{{2, kNaN}}, {{5, 5}}}, {false, true}},
      {"an infinite width", {{{2, inf}}}, {false}},
      {"widths past the largest finite end", {{{3e38f, 3e38f}}}, {false}},
      {"after a least width of negative zero", {{{1, -0.0f}, {0, 2}}, {{3, 3}}}, {false, true}},
  };
  for (const Case& c : cases) {
    std::vector<TextSpan> spans;
    for (const SpanWidths& w : c.spans) {
      TextSpan& s = spans.emplace_back();
      s.text.assign(w.widths.size(), 'a');
      s.char_widths = w.widths;
      s.char_x_offsets = w.offsets;
      s.bbox = {0, 0, 100, 10};
      s.font_size = 10;
    }
    PageGlyphCut cut(spans, false);
    for (std::size_t i = 0; i < spans.size(); ++i) {
      PageGlyphCut::Solid solid;
      const bool taken = cut.next_solid([](const PageGlyphs::SpanRow&) { return true; }, solid);
      EXPECT_EQ(taken, c.solid[i]) << c.name << " span " << i;
      if (!taken) cut.next();
    }
    const PageGlyphs got = std::move(cut).finish();
    const PageGlyphs want = cut_page_glyphs(spans);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(got.least_width), std::bit_cast<std::uint32_t>(want.least_width)) << c.name;
    EXPECT_EQ(got.any_nan_width, want.any_nan_width) << c.name;
  }
}

TEST(LayoutWords, GlyphCutPlacesByOffsetsOnEitherSideOfTheFourAtATimeRun) {
  // Offsets are checked and glyphs placed four at a time while a glyph has
  // a next offset, the rest one by one: a glyph of either part takes the
  // step to the next offset when it is positive and at most 1.5 x size,
  // else its complete width or the room to the right edge. An unusable
  // offset anywhere spreads the glyphs evenly.
  struct Case {
    const char* name;
    std::vector<float> offsets;
    std::vector<float> widths;  // complete widths, or none
    float box_width;
    std::vector<float> x, width;
    float least;
    bool any_nan;
  };
  const Case cases[] = {
      {"steps", {0, 2, 4, 6, 8, 10}, {}, 20, {0, 2, 4, 6, 8, 10}, {2, 2, 2, 2, 2, 10}, 2, false},
      {"a wide step among the first four", {0, 2, 20, 22, 24, 26}, {1, 1, 1, 1, 1, 1}, 40,
       {0, 2, 20, 22, 24, 26}, {2, 1, 2, 2, 2, 1}, 1, false},
      {"a step back past the first four", {0, 2, 4, 6, 8, 7, 9}, {}, 20, {0, 2, 4, 6, 8, 7, 9},
       {2, 2, 2, 2, 12, 2, 11}, 2, false},
      {"a NaN width for a wide step past the first four", {0, 2, 4, 6, 8, 30}, {1, 1, 1, 1, kNaN, 1}, 40,
       {0, 2, 4, 6, 8, 30}, {2, 2, 2, 2, kNaN, 1}, 1, true},
      {"an offset outside among the first four", {0, 2, 50, 6, 8}, {}, 20, {0, 4, 8, 12, 16}, {4, 4, 4, 4, 4}, 4,
       false},
      {"a NaN offset past the first four", {0, 2, 4, 6, 8, kNaN}, {}, 24, {0, 4, 8, 12, 16, 20},
       {4, 4, 4, 4, 4, 4}, 4, false},
      {"an infinite offset past the first four", {0, 2, 4, 6, 8, 10, std::numeric_limits<float>::infinity()}, {}, 14,
       {0, 2, 4, 6, 8, 10, 12}, {2, 2, 2, 2, 2, 2, 2}, 2, false},
  };
  for (const Case& c : cases) {
    std::vector<TextSpan> spans(1);
    TextSpan& s = spans[0];
    s.text.assign(c.offsets.size(), 'a');
    s.char_x_offsets = c.offsets;
    if (!c.widths.empty()) s.char_widths = c.widths;
    s.bbox = {0, 0, c.box_width, 10};
    s.font_size = 10;
    const PageGlyphs page = cut_page_glyphs(spans);
    ASSERT_EQ(page.glyphs.size(), c.x.size()) << c.name;
    for (std::size_t i = 0; i < c.x.size(); ++i) {
      EXPECT_EQ(page.glyphs[i].x, c.x[i]) << c.name << " glyph " << i;
      const float w = page.glyphs[i].width;
      EXPECT_TRUE(w == c.width[i] || (std::isnan(w) && std::isnan(c.width[i]))) << c.name << " glyph " << i;
    }
    EXPECT_EQ(page.least_width, c.least) << c.name;
    EXPECT_EQ(page.any_nan_width, c.any_nan) << c.name;
  }
}

TEST(LayoutWords, GlyphCutKeepsTheAsciiLeadsOnlyWhenAsked) {
  // Each span's lead, up to its first byte past 0x7F, at its first glyph's
  // place in the one list.
  struct Case {
    const char* text;
    std::size_t lead;
  };
  const Case cases[] = {{"plain", 5},        {"", 0},    {"ab\xc3\xa9z", 2},
                        {"\xe4\xb8\xad", 0}, {"x\xff", 1}, {"ab\xc3", 2},
                        {"0123456789abcdefghijklmnopqrstuvwxyz", 36}};
  std::vector<TextSpan> spans;
  for (const Case& c : cases) {
    TextSpan& s = spans.emplace_back();
    s.text = c.text;
    s.bbox = {0, 0, 100, 10};
    s.font_size = 10;
  }
  const PageGlyphs kept = cut_page_glyphs(spans, true);
  ASSERT_NE(kept.lead_bytes, nullptr);
  for (std::size_t i = 0; i < spans.size(); ++i) {
    ASSERT_EQ(kept.ascii_leads[i], cases[i].lead) << cases[i].text;
    EXPECT_EQ(std::string_view(kept.lead_bytes.get() + kept.starts[i], cases[i].lead),
              std::string_view(cases[i].text).substr(0, cases[i].lead));
  }
  EXPECT_EQ(cut_page_glyphs(spans).lead_bytes, nullptr);
}

TEST(LayoutWords, GlyphCutLeadsOfShortTextsAsTheByteWalkFindsThem) {
  // Texts of every short length with bytes past 0x7F anywhere (stray
  // continuation bytes, lead bytes cut short, whole sequences) and none:
  // the lead and the glyphs agree with the walk over the whole text.
  std::mt19937 rng(7);
  const unsigned char high[] = {0x80, 0xBF, 0xC3, 0xA9, 0xE4, 0xF0, 0xFF};
  std::vector<std::string> texts;
  for (std::size_t size = 0; size <= 12; ++size) {
    for (std::size_t at = 0; at <= size; ++at) {
      for (int round = 0; round < 6; ++round) {
        std::string t(size, 'a');
        for (char& c : t) c = static_cast<char>(0x09 + rng() % 0x77);
        if (at < size) t[at] = static_cast<char>(high[rng() % std::size(high)]);
        if (at + 1 < size && round % 2) t[at + 1] = static_cast<char>(0xA9);
        texts.push_back(t);
      }
    }
  }
  std::vector<TextSpan> spans;
  for (const std::string& t : texts) {
    TextSpan& s = spans.emplace_back();
    s.text = t;
    s.bbox = {0, 0, 100, 10};
    s.font_size = 10;
  }
  const PageGlyphs page = cut_page_glyphs(spans, true);
  for (std::size_t i = 0; i < spans.size(); ++i) {
    const std::string_view text = spans[i].text;
    const std::size_t lead = platform::utf8::first_non_ascii(text);
    ASSERT_EQ(page.ascii_leads[i], lead) << i;
    EXPECT_EQ(std::string_view(page.lead_bytes.get() + page.starts[i], lead), text.substr(0, lead));
    std::vector<char32_t> points;
    for (std::size_t pos = 0; pos < text.size();) points.push_back(platform::utf8::next_code_point(text, pos));
    ASSERT_EQ(page.starts[i + 1] - page.starts[i], points.size()) << i;
    for (std::size_t k = 0; k < points.size(); ++k) EXPECT_EQ(page.glyphs[page.starts[i] + k].ch, points[k]) << i;
  }
}

TEST(LayoutWords, GlyphCutOfSpansPastItsFirstRoom) {
  // A cut starts with room sized from a few of a page's spans (all of
  // them on a page of few): pages whose long spans lie between those, or
  // come after them all, outgrow it, past solid words the cut left
  // unwritten. Every span's glyphs,
  // lead and lead bytes stay as the span cut alone gives them.
  struct Case {
    const char* name;
    std::size_t spans;
    std::size_t (*length)(std::size_t i);  // span i's bytes
  };
  const Case cases[] = {
      {"long spans between short ones", 640, [](std::size_t i) -> std::size_t { return i % 10 == 5 ? 3000 : 2; }},
      {"one long span after many short", 1000, [](std::size_t i) -> std::size_t { return i < 999 ? 3 : 100000; }},
      {"few spans, one long", 20, [](std::size_t i) -> std::size_t { return i == 19 ? 5000 : 3; }},
  };
  for (const Case& c : cases) {
    std::vector<TextSpan> spans;
    for (std::size_t i = 0; i < c.spans; ++i) {
      std::string text(c.length(i), 'a');
      for (std::size_t k = 0; k < text.size(); ++k) text[k] = static_cast<char>('a' + (i + k) % 26);
      // Some with a byte past 0x7F, whose glyphs run past their lead, and
      // some short ones with white space, which are not solid words.
      if (text.size() > 8 && i % 3 == 0) text.replace(text.size() / 2, 2, "\xc3\xa9");
      if (text.size() == 3 && i % 4 == 1) text[1] = ' ';
      TextSpan span = testing::at(std::move(text), 10.0f * static_cast<float>(i % 50), 12.0f * static_cast<float>(i / 50),
                                  6.0f * static_cast<float>(c.length(i)));
      span.char_widths = CharWidths(platform::utf8::code_point_count(span.text), 6.0f);
      spans.push_back(std::move(span));
    }
    PageGlyphCut cut(spans, true);
    std::size_t solid_words = 0;
    for (std::size_t i = 0; i < spans.size(); ++i) {
      PageGlyphCut::Solid solid;
      if (cut.next_solid([](const PageGlyphs::SpanRow&) { return true; }, solid)) ++solid_words;
      else cut.next();
    }
    EXPECT_GT(solid_words, 0u) << c.name;
    PageGlyphs page = std::move(cut).finish();
    write_unwritten_glyphs(spans, page);
    for (std::size_t i = 0; i < spans.size(); ++i) {
      const std::vector<SplitGlyph> want = split_glyphs(spans[i]);
      const std::span<const SplitGlyph> got = page.of_span(i);
      ASSERT_EQ(got.size(), want.size()) << c.name << " span " << i;
      for (std::size_t k = 0; k < want.size(); ++k) {
        EXPECT_EQ(got[k].ch, want[k].ch) << c.name << " span " << i << " glyph " << k;
        EXPECT_EQ(got[k].x, want[k].x) << c.name << " span " << i << " glyph " << k;
        EXPECT_EQ(got[k].width, want[k].width) << c.name << " span " << i << " glyph " << k;
      }
      const std::size_t lead = platform::utf8::first_non_ascii(spans[i].text);
      ASSERT_EQ(page.ascii_leads[i], lead) << c.name << " span " << i;
      EXPECT_EQ(std::string_view(page.lead_bytes.get() + page.starts[i], lead),
                std::string_view(spans[i].text).substr(0, lead))
          << c.name << " span " << i;
    }
  }
}

TEST(LayoutWords, WordGapCutsAsTheMedianGap) {
  // Steps up to 0.3 of the least width are decided without the median, the
  // rest by it; a NaN width anywhere leaves every step to the median.
  testing::RandomPages r(73);
  const Rect page{0, 0, 612, 792};
  for (int round = 0; round < 300; ++round) {
    const std::vector<TextSpan> spans = glyph_page(r, 1 + r.below(40), round % 3 == 0 ? 20 : 0);
    std::vector<TextChar> chars;
    for (const TextSpan& s : spans)
      for (TextChar& c : split_words(s)) chars.push_back(std::move(c));
    const auto full = analyze_page_layout(chars, page);
    if (!full) continue;
    const float gap = 0.3f * full->median_char_width;
    float least = std::numeric_limits<float>::infinity();
    for (const TextChar& c : chars)
      if (!std::isnan(c.bbox.width)) least = std::min(least, c.bbox.width);
    const float bound = 0.3f * least;
    const PageGlyphs glyphs = cut_page_glyphs(spans);
    for (const float step : {-1.0f, 0.0f, bound, std::nextafter(bound, 1e30f), gap, std::nextafter(gap, 1e30f),
                             2 * gap + 1, kNaN}) {
      WordGap fresh(spans, glyphs);
      EXPECT_EQ(fresh.cuts_at(step), !(gap >= std::max(step, 0.0f))) << round << " step " << step;
    }
  }
}

TEST(LayoutWords, OneSpanClustersAsAnyRow) {
  // A span's characters share their row and size, which takes a shorter
  // road; with one character of NaN height added (a row of its own, met
  // first) they take the general one, and their words must not change.
  testing::RandomPages r(72);
  for (int round = 0; round < 500; ++round) {
    const std::vector<TextSpan> spans = glyph_page(r, 1, round % 2 == 0 ? 25 : 0);
    std::vector<TextChar> chars = split_words(spans.front());
    const float gap = r.pick({0.0f, 0.5f, 1.5f, 3.0f});
    const IndexGroups alone = cluster_chars_into_words(chars, gap);
    chars.push_back(glyph('z', 0, 0, 5, kNaN));
    IndexGroups mixed = cluster_chars_into_words(chars, gap);
    const std::size_t far = chars.size() - 1;
    std::erase_if(mixed, [&](const std::vector<std::size_t>& g) { return g == std::vector<std::size_t>{far}; });
    EXPECT_EQ(alone, mixed) << round;
  }
}

TEST(LayoutWords, LinesFollowTheReadingOrderOfAnyInput) {
  // Words in ordered runs, shuffled and salted: the bands and lines are
  // those of a plain stable sort by (y descending, x ascending).
  testing::RandomPages r(73);
  LineRuns runs;
  for (int round = 0; round < 200; ++round) {
    std::vector<Word> words;
    const std::size_t n = r.below(80);
    for (std::size_t i = 0; i < n; ++i) {
      Word w = word(r.salt(static_cast<float>(r.below(12)) * 15.0f, 3), r.salt(static_cast<float>(r.below(6)) * 11.0f, 3),
                    r.pick({5.0f, 12.0f, -4.0f}), r.salt(r.pick({4.0f, 10.0f, 12.0f}), 3));
      words.push_back(w);
    }
    if (round % 2 == 0)
      std::stable_sort(words.begin(), words.end(), [](const Word& a, const Word& b) { return a.bbox.x < b.bbox.x; });
    const float tolerance = r.pick({0.0f, 2.0f, 11.0f});

    std::vector<std::size_t> order(words.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    const auto less = [](float a, float b) { return !std::isnan(a) && (std::isnan(b) || a < b); };
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      const float ya = words[a].bbox.y, yb = words[b].bbox.y;
      if (less(yb, ya) || less(ya, yb)) return less(yb, ya);
      return less(words[a].bbox.x, words[b].bbox.x);
    });
    IndexGroups bands;
    float band_y = 0;
    for (const std::size_t i : order) {
      if (bands.empty() || !(tolerance >= std::fabs(words[i].bbox.y - band_y))) {
        bands.emplace_back();
        band_y = words[i].bbox.y;
      }
      bands.back().push_back(i);
    }
    std::vector<std::size_t> expected;
    for (auto& band : bands) {
      std::stable_sort(band.begin(), band.end(),
                       [&](std::size_t a, std::size_t b) { return less(words[a].bbox.x, words[b].bbox.x); });
      expected.insert(expected.end(), band.begin(), band.end());
    }
    std::vector<std::size_t> got;
    for (const auto& line : cluster_words_into_lines(words, tolerance)) got.insert(got.end(), line.begin(), line.end());
    EXPECT_EQ(got, expected) << round;
    // Over the boxes, of these words and of the same words put in the
    // lines' order, whose order may be left unlisted.
    EXPECT_EQ(box_lines(words, tolerance, runs), cluster_words_into_lines(words, tolerance)) << round;
    std::vector<Word> in_order;
    for (const std::size_t i : expected) in_order.push_back(words[i]);
    EXPECT_EQ(box_lines(in_order, tolerance, runs), cluster_words_into_lines(in_order, tolerance)) << round;
  }
}

}  // namespace
}  // namespace pdf_kolim
