// Lines of a page with rotated runs, from its spans.
#include "document/passes/rotated_run_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "span_builders.h"

namespace pdf_kolim {
namespace {

const Rect kPage{0, 0, 612, 792};

// A span of two-letter words "ab" at (x, y), 10 per character, drawn at
// `rotation`, created `sequence`-th.
TextSpan drawn(std::string text, float x, float y, float rotation, std::uint64_t sequence) {
  TextSpan s = testing::make_span({text, x, y, 10.0f * static_cast<float>(text.size()), 10, 10, rotation});
  s.sequence = sequence;
  return s;
}

std::vector<std::string> line_texts(const std::vector<TextLine>& lines) {
  std::vector<std::string> out;
  for (const auto& l : lines) out.push_back(l.text);
  return out;
}

TEST(RotatedRunLines, VerticalColumns) {
  struct Case {
    const char* name;
    float angle_a, angle_b, x_b;
    bool turned;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"90 and 90.2 share a column", 90, 90.2f, 100.4f, false, {"ab cd"}},
      {"90 and -90 do not", 90, -90, 100.4f, false, {"ab", "cd"}},
      {"a turned page keeps every span apart", 90, 90, 100, true, {"ab", "cd"}},
  };
  for (const Case& c : cases) {
    const std::vector<TextSpan> spans = {drawn("ab", 100, 100, c.angle_a, 1), drawn("cd", c.x_b, 130, c.angle_b, 2)};
    auto lines = group_spans_into_rotated_runs(spans, kPage, c.turned);
    ASSERT_TRUE(lines) << c.name;
    EXPECT_EQ(line_texts(*lines), c.expected) << c.name;
  }
}

TEST(RotatedRunLines, ColumnsCutAtLargeGaps) {
  // +90 reads bottom up; a gap of exactly 30 (3 sizes of 10) starts a new
  // line, 5 does not. Lines then follow the creation order of their first
  // word.
  const std::vector<TextSpan> spans = {drawn("up", 100, 185, 90, 1), drawn("lo", 100, 100, 90, 2),
                                       drawn("mid", 100, 125, 90, 3)};
  auto lines = group_spans_into_rotated_runs(spans, kPage, false);
  ASSERT_TRUE(lines);
  EXPECT_EQ(line_texts(*lines), (std::vector<std::string>{"up", "lo mid"}));
}

TEST(RotatedRunLines, MixedPagesAndSequence) {
  // A 45-degree span is one line however wide its gaps; a vertical label
  // drawn first comes before the upright lines.
  const std::vector<TextSpan> spans = {drawn("label", 20, 300, 90, 0), drawn("first line", 100, 700, 0, 5),
                                       drawn("second", 100, 680, 0, 6), drawn("tilted   far", 300, 400, 45, 7)};
  auto lines = group_spans_into_rotated_runs(spans, kPage, false);
  ASSERT_TRUE(lines);
  EXPECT_EQ(line_texts(*lines), (std::vector<std::string>{"label", "first line", "second", "tilted far"}));

  // Upright only: the clustering's order (top band first), not sequence.
  const std::vector<TextSpan> upright = {drawn("low", 100, 600, 0, 1), drawn("high", 100, 700, 0, 2)};
  auto plain = group_spans_into_rotated_runs(upright, kPage, false);
  ASSERT_TRUE(plain);
  EXPECT_EQ(line_texts(*plain), (std::vector<std::string>{"high", "low"}));
}

TEST(RotatedRunLines, GlyphsOutOfOrderAfterTheFirstWord) {
  // "ab cd" whose last glyph is placed left of the one before it: the
  // glyphs are ordered by centre, so the second word reads "dc", and the
  // first word is made once.
  TextSpan turned_back = drawn("ab cd", 100, 700, 0, 1);
  turned_back.bbox.width = 50;
  turned_back.char_x_offsets = {100, 110, 120, 140, 130};
  TextSpan in_order = turned_back;
  in_order.char_x_offsets = {100, 110, 120, 130, 140};
  in_order.bbox.y = 600;
  auto lines = group_spans_into_rotated_runs(std::vector<TextSpan>{turned_back, in_order}, kPage, false);
  ASSERT_TRUE(lines);
  EXPECT_EQ(line_texts(*lines), (std::vector<std::string>{"ab dc", "ab cd"}));
  ASSERT_EQ(lines->size(), 2u);
  ASSERT_EQ((*lines)[0].words.size(), 2u);
  EXPECT_EQ((*lines)[0].words[1].chars.size(), 2u);
}

TEST(RotatedRunLines, EmptyPages) {
  auto none = group_spans_into_rotated_runs({}, kPage, false);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  const std::vector<TextSpan> blank = {drawn("", 100, 100, 0, 1), drawn("", 100, 200, 90, 2)};
  auto failed = group_spans_into_rotated_runs(blank, kPage, false);
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().display().find("Cannot analyze empty page"), std::string::npos);
  // White space only: characters but no words.
  auto spaces = group_spans_into_rotated_runs(std::vector<TextSpan>{drawn("   ", 100, 100, 0, 1)}, kPage, false);
  ASSERT_TRUE(spaces);
  EXPECT_TRUE(spaces->empty());
}

TEST(RotatedRunLines, HostileInputs) {
  testing::RandomPages pages(121);
  const auto spans = pages.page(100000, 30);
  auto lines = group_spans_into_rotated_runs(spans, Rect{0, 0, -612, 792}, false);
  EXPECT_TRUE(lines);
  std::vector<TextSpan> baseline;
  for (std::size_t i = 0; i < 100000; ++i) {
    baseline.push_back(drawn("ab", static_cast<float>(i % 5000) * 0.1f, 700, i % 2 ? 0.0f : 90.0f, i));
  }
  auto one_row = group_spans_into_rotated_runs(baseline, kPage, false);
  EXPECT_TRUE(one_row);
  // Vertical spans each opening a narrow column, then as many reaching all
  // of them (a huge height): every tall one joins the first column.
  std::vector<TextSpan> columns;
  for (std::size_t i = 0; i < 100000; ++i) {
    TextSpan s = drawn("ab", static_cast<float>(i % 50000) * 20.0f, 100, 90, i);
    if (i >= 50000) s.bbox.height = 1e7f;
    columns.push_back(std::move(s));
  }
  auto stacked = group_spans_into_rotated_runs(columns, kPage, false);
  ASSERT_TRUE(stacked);
  EXPECT_EQ(stacked->size(), 50000u);
}

std::array<std::uint32_t, 4> box_bits(const Rect& r) { return std::bit_cast<std::array<std::uint32_t, 4>>(r); }

// The line texts entry against the full one: the same failures, and the
// text and box of every full line in order, boxes bit for bit.
void expect_line_texts_match(const std::vector<TextSpan>& spans, bool turned, const std::string& name) {
  auto full = group_spans_into_rotated_runs(spans, kPage, turned);
  auto light = rotated_run_line_texts(spans, kPage, turned);
  ASSERT_EQ(full.has_value(), light.has_value()) << name;
  if (!full) {
    EXPECT_EQ(full.error().display(), light.error().display()) << name;
    return;
  }
  ASSERT_EQ(light->size(), full->size()) << name;
  for (std::size_t i = 0; i < full->size(); ++i) {
    EXPECT_EQ((*light)[i].text, (*full)[i].text) << name << " line " << i;
    EXPECT_EQ(box_bits((*light)[i].bbox), box_bits((*full)[i].bbox)) << name << " line " << i;
  }
}

// The line texts of two pages: both succeed, with the same texts and boxes
// (bit for bit) in order.
void expect_same_line_texts(const std::vector<TextSpan>& spans, const std::vector<TextSpan>& reference, bool turned,
                            const std::string& name) {
  auto got = rotated_run_line_texts(spans, kPage, turned);
  auto want = rotated_run_line_texts(reference, kPage, turned);
  ASSERT_TRUE(got && want) << name;
  ASSERT_EQ(got->size(), want->size()) << name;
  for (std::size_t i = 0; i < got->size(); ++i) {
    EXPECT_EQ((*got)[i].text, (*want)[i].text) << name << " line " << i;
    EXPECT_EQ(box_bits((*got)[i].bbox), box_bits((*want)[i].bbox)) << name << " line " << i;
  }
}

// Glyphs laid side by side by their widths alone against the same glyphs
// placed by offsets, whose words take the general cut: equal lines, with
// and without a NaN width elsewhere on the page (which unbinds the gap).
TEST(RotatedRunLines, GlyphsLaidByWidthsMatchPlacedOnes) {
  struct Case {
    std::string name;
    std::string text;
    std::vector<float> widths;
    float x = 100;  // the span's left edge
  };
  const std::vector<Case> cases = {
      {"touching words", "ab cd", {5, 5, 3, 5, 5}},
      {"zero widths", "abc d", {0, 5, 0, 4, 2}},
      {"white space at the ends", " ab \t", {2, 5, 5, 2, 3}},
      {"one glyph", "a", {5}},
      {"one white space glyph", "\t", {5}},
      {"one glyph of no width", "a", {0}},
      {"wide and narrow", "aXbbW", {1, 9, 2, 2, 8}},
      // Widths are measured four at a time and the rest one by one: a
      // negative one in either part lays no glyphs side by side (a word
      // ending in one reaches past its last glyph's right edge).
      {"negative width among the first four", "ab cdefgh", {5, -3, 2, 5, 5, 5, 5, 5, 5}},
      {"negative width past the first four", "abcd efgh", {5, 5, 5, 5, 2, 5, 5, 5, -3}},
      // An ASCII span is placed by its widths only where its words end,
      // unless a width has its sign bit set or reaches 2^100, where the
      // sums might overflow.
      {"negative zero width", "ab cd", {5, -0.0f, 3, 5, 5}},
      {"width just below 2^100", "ab cd", {5, 0x1.fffffep99f, 3, 5, 5}},
      {"width of 2^100", "ab cd", {5, 0x1p100f, 3, 5, 5}},
      {"widths past the largest finite end", "ab cd efgh", {3e38f, 3e38f, 5, 5, 5, 5, 5, 5, 5, 5}},
      {"left edge of 2^101", "ab cd", {5, 5, 3, 5, 5}, 0x1p101f},
      {"left edge of -2^99", "ab cd", {5, 5, 3, 5, 5}, -0x1p99f},
      // White space in an ASCII lead of sixteen glyphs or more is found
      // sixteen or eight bytes and sixty-four glyphs at a time, the glyphs
      // past it and shorter leads one by one.
      {"lead of fifteen", "abcdefg hijklmn", std::vector<float>(15, 4)},
      {"lead of sixteen", "abcdefg hijklmno", std::vector<float>(16, 4)},
      {"white space ending blocks of sixteen", "abcdefghijklmno pqrstuvwxyzabcd efghij", std::vector<float>(38, 4)},
      // Bytes next to the white space class (8, 14, 31, 33) are not in it.
      {"class edges in a block of sixteen", "a\x08" "b\x0e\x1f!c\td\re f\vg\fh\ni jklmnopq rs", std::vector<float>(31, 4)},
      {"white space past the last block of sixteen", std::string(47, 'x') + " y", std::vector<float>(49, 2)},
      {"white space of every kind", "a\tb\nc\rd\fe\vf g hi jk", std::vector<float>(19, 4)},
      {"word across the ASCII lead's end", "abcdefgh ijklmn o\u00E9p qr", std::vector<float>(22, 4)},
      {"word across sixty-four glyphs", std::string(60, 'a') + " bcdefgh ij", std::vector<float>(71, 2)},
      // Word sizes are summed once for each length below 64 in a span.
      {"words of one length", "abc def ghi jkl mno pqr", std::vector<float>(23, 3)},
      {"word of sixty-four glyphs", std::string(64, 'a') + " bc", std::vector<float>(67, 2)},
      // A span of up to eight ASCII bytes without white space is one word
      // read from its bytes; a longer one, or one with white space or a
      // byte past 0x7F, is cut glyph by glyph.
      {"short word of two", "ab", {3, 4}},
      {"short word of three", "abc", {3, 4, 0}},
      {"short word of six", "abcdef", {2, 2, 2, 2, 2, 2}},
      {"short word of eight", "abcdefgh", {1, 2, 3, 4, 5, 6, 7, 8}},
      {"word of nine", "abcdefghi", std::vector<float>(9, 3)},
      {"short span with white space", "ab	c", {3, 4, 5, 6}},
      {"short span ending in white space", "abc ", {3, 4, 5, 6}},
      {"short span with a zero byte", std::string("a\0bc", 4), {3, 4, 5, 6}},
      {"short span past ASCII", "a\u00E9b", {3, 4, 5}},
      {"short span with a negative width", "abcd", {3, -4, 5, 6}},
  };
  for (const Case& c : cases) {
    for (const bool nan_elsewhere : {false, true}) {
      TextSpan by_widths = drawn(c.text, c.x, 700, 0, 1);
      by_widths.char_widths = c.widths;
      by_widths.font_size = 9.7f;  // its sums round
      TextSpan placed = by_widths;
      float x = c.x, far = c.x;
      for (const float w : c.widths) placed.char_x_offsets.push_back(x), x += w, far = std::max(far, x);
      by_widths.bbox.width = placed.bbox.width = far - c.x;
      std::vector<TextSpan> laid{by_widths}, reference{placed};
      if (nan_elsewhere) {
        TextSpan odd = drawn("xy", 100, 600, 0, 2);
        odd.char_widths = {testing::kNaN, 4};
        laid.push_back(odd);
        reference.push_back(odd);
      }
      const std::string name = c.name + (nan_elsewhere ? " (NaN width elsewhere)" : "");
      expect_same_line_texts(laid, reference, false, name);
      // The words' mean sizes too, which the line texts do not show.
      auto full = group_spans_into_rotated_runs(laid, kPage, false);
      auto full_reference = group_spans_into_rotated_runs(reference, kPage, false);
      ASSERT_TRUE(full && full_reference) << name;
      ASSERT_EQ(full->size(), full_reference->size()) << name;
      for (std::size_t i = 0; i < full->size(); ++i) {
        const auto& words = (*full)[i].words;
        const auto& reference_words = (*full_reference)[i].words;
        ASSERT_EQ(words.size(), reference_words.size()) << name;
        for (std::size_t k = 0; k < words.size(); ++k)
          EXPECT_EQ(std::bit_cast<std::uint32_t>(words[k].font_size),
                    std::bit_cast<std::uint32_t>(reference_words[k].font_size))
              << name << " word " << k;
      }
    }
  }
}

// Spans laid by widths one after another whose sizes change, come back
// and repeat, with words of many lengths, some of 64 glyphs and more: every
// word's mean size is the one of the same words placed by offsets, bit for
// bit.
TEST(RotatedRunLines, WordSizesAsSpansChangeTheirSize) {
  const float sizes[] = {9.7f, 9.7f, 10.3f, 9.7f, 0.3f, 12, 10.3f, testing::kNaN, 9.7f};
  const std::size_t lengths[] = {1, 3, 2, 7, 9, 15, 63, 64, 65, 3, 1};
  std::vector<TextSpan> laid, placed;
  for (std::size_t i = 0; i < std::size(sizes); ++i) {
    std::string text;
    for (std::size_t k = 0; k < std::size(lengths); ++k) {
      if (k > 0) text += ' ';
      text += std::string(lengths[(k + i) % std::size(lengths)], static_cast<char>('a' + k));
    }
    TextSpan by_widths = drawn(text, 20, 700.0f - 20.0f * static_cast<float>(i), 0, i);
    by_widths.font_size = sizes[i];
    by_widths.char_widths = std::vector<float>(text.size(), 0.5f);
    by_widths.bbox.width = 0.5f * static_cast<float>(text.size());
    TextSpan p = by_widths;
    float x = by_widths.bbox.x;
    for (const float w : by_widths.char_widths) p.char_x_offsets.push_back(x), x += w;
    laid.push_back(std::move(by_widths));
    placed.push_back(std::move(p));
  }
  auto got = group_spans_into_rotated_runs(laid, kPage, false);
  auto want = group_spans_into_rotated_runs(placed, kPage, false);
  ASSERT_TRUE(got && want);
  ASSERT_EQ(line_texts(*got), line_texts(*want));
  for (std::size_t i = 0; i < got->size(); ++i) {
    const auto& words = (*got)[i].words;
    ASSERT_EQ(words.size(), (*want)[i].words.size()) << "line " << i;
    for (std::size_t k = 0; k < words.size(); ++k)
      EXPECT_EQ(std::bit_cast<std::uint32_t>(words[k].font_size),
                std::bit_cast<std::uint32_t>((*want)[i].words[k].font_size))
          << "line " << i << " word " << k << " " << words[k].text;
  }
}

// A page mixing spans laid by widths, whose words are listed as the page
// is cut, with spans placed by offsets, rotated ones and ones out of
// order, whose words wait for the page's gap: the same lines, words and
// order as the page with every span placed. Pairs of spans share a spot,
// so that the words' order shows in the lines. A NaN width has every
// span's words wait; NaN widths on most glyphs make the gap cut at every
// step, also between glyphs side by side.
TEST(RotatedRunLines, WordsListedAsCutMergeWithTheRest) {
  enum class Nan { none, one, most };
  const std::vector<std::pair<std::string, Nan>> cases = {
      {"no NaN width", Nan::none}, {"one NaN width", Nan::one}, {"NaN widths on most glyphs", Nan::most}};
  const std::vector<std::string> texts = {"ab", "cd ef", "ghij", "k", "lmnopqr stu", "vw", "xyz"};
  const float angles[] = {0, 0, 90, 0, -90, 0, 0, 45, 0, 0};
  for (const auto& [name, nan] : cases) {
    std::vector<TextSpan> mixed, placed;
    for (std::size_t i = 0; i < 40; ++i) {
      const std::string& text = texts[i % texts.size()];
      const std::size_t spot = i / 2;
      TextSpan s = drawn(text, 40.0f + static_cast<float>(spot % 5) * 90.0f, 700.0f - static_cast<float>(spot / 5) * 14.0f,
                         angles[i % std::size(angles)], (i * 13) % 41);
      s.char_widths = std::vector<float>(text.size(), 4.0f + static_cast<float>(spot % 3));
      s.bbox.width = static_cast<float>(text.size()) * s.char_widths[0];
      TextSpan p = s;
      float x = s.bbox.x;
      for (const float w : s.char_widths) p.char_x_offsets.push_back(x), x += w;
      // Some spans' glyphs step back, which the clustering sorts.
      if (i % 6 == 5 && text.size() > 1) std::swap(p.char_x_offsets[0], p.char_x_offsets[1]);
      if (nan == Nan::one && i == 17) s.char_widths[0] = p.char_widths[0] = testing::kNaN;
      mixed.push_back(i % 3 == 1 || i % 6 == 5 ? p : s);
      placed.push_back(std::move(p));
    }
    if (nan == Nan::most) {
      TextSpan odd = drawn(std::string(200, 'n'), 40, 100, 0, 99);
      odd.char_widths = std::vector<float>(200, testing::kNaN);
      mixed.push_back(odd);
      placed.push_back(odd);
    }
    auto got = group_spans_into_rotated_runs(mixed, kPage, false);
    auto want = group_spans_into_rotated_runs(placed, kPage, false);
    ASSERT_TRUE(got && want) << name;
    ASSERT_EQ(line_texts(*got), line_texts(*want)) << name;
    for (std::size_t i = 0; i < got->size(); ++i) {
      const auto& words = (*got)[i].words;
      const auto& wanted = (*want)[i].words;
      ASSERT_EQ(words.size(), wanted.size()) << name << " line " << i;
      for (std::size_t k = 0; k < words.size(); ++k) {
        EXPECT_EQ(box_bits(words[k].bbox), box_bits(wanted[k].bbox)) << name << " line " << i << " word " << k;
        EXPECT_EQ(words[k].sequence, wanted[k].sequence) << name << " line " << i << " word " << k;
        // A word's box is its own characters' whatever list it came from
        // and whether it is drawn at an angle or not (a NaN edge yields to
        // the other side's).
        ASSERT_FALSE(words[k].chars.empty()) << name << " line " << i << " word " << k;
        const Rect& first = words[k].chars[0].bbox;
        float x0 = first.x, y0 = first.y, x1 = first.x + first.width, y1 = first.y + first.height;
        const auto low = [](float a, float b) { return b < a || a != a ? b : a; };
        const auto high = [](float a, float b) { return b > a || a != a ? b : a; };
        for (const TextChar& c : words[k].chars) {
          x0 = low(x0, c.bbox.x), y0 = low(y0, c.bbox.y);
          x1 = high(x1, c.bbox.x + c.bbox.width), y1 = high(y1, c.bbox.y + c.bbox.height);
        }
        EXPECT_EQ(box_bits(words[k].bbox), box_bits(Rect{x0, y0, x1 - x0, y1 - y0})) << name << " line " << i << " word " << k;
        // Every character record too, where a word's glyphs were left for
        // later on one page and written at once on the other.
        ASSERT_EQ(words[k].chars.size(), wanted[k].chars.size()) << name << " line " << i << " word " << k;
        for (std::size_t c = 0; c < words[k].chars.size(); ++c) {
          EXPECT_EQ(words[k].chars[c].ch, wanted[k].chars[c].ch) << name << " line " << i << " word " << k;
          EXPECT_EQ(box_bits(words[k].chars[c].bbox), box_bits(wanted[k].chars[c].bbox))
              << name << " line " << i << " word " << k << " char " << c;
        }
      }
    }
    expect_line_texts_match(mixed, false, name);
  }
}

// Words taken whole as the page is cut list only their starts until their
// glyphs are written: beside spans of other scripts (the page is not all
// ASCII) and ones drawn at an angle, the lines' texts, boxes and order are
// those of the same page with every span placed by offsets, by either
// entry.
TEST(RotatedRunLines, WordsTakenWholeAmongOtherScriptsAndAngles) {
  const std::vector<std::string> texts = {"ab", "cdef", "gh ij", "\u00E9t\u00E9 kl", "mnopqrst", "uv wx yz"};
  const float angles[] = {0, 0, 90, 0, 0, -90, 0, 0, 45};
  std::vector<TextSpan> mixed, placed;
  for (std::size_t i = 0; i < 36; ++i) {
    const std::string& text = texts[i % texts.size()];
    const std::size_t glyphs = i % texts.size() == 3 ? 7 : text.size();
    TextSpan s = drawn(text, 40.0f + static_cast<float>(i % 4) * 120.0f, 700.0f - static_cast<float>(i / 4) * 14.0f,
                       angles[i % std::size(angles)], (i * 11) % 37);
    s.char_widths = std::vector<float>(glyphs, 5.0f);
    s.bbox.width = 5.0f * static_cast<float>(glyphs);
    TextSpan p = s;
    for (std::size_t k = 0; k < glyphs; ++k) p.char_x_offsets.push_back(s.bbox.x + 5.0f * static_cast<float>(k));
    mixed.push_back(std::move(s));
    placed.push_back(std::move(p));
  }
  for (const bool turned : {false, true}) {
    expect_same_line_texts(mixed, placed, turned, turned ? "turned" : "upright");
    expect_line_texts_match(mixed, turned, turned ? "other scripts, turned" : "other scripts");
  }
}

// A page drawn a word a span keeps no record of its words until a span
// that is not one whole word within its ASCII lead is met: wherever such a
// span comes (first, among the words, last), and whichever way it is cut,
// both entries give the lines, boxes and order of the same page with every
// span placed by offsets, whose words are all recorded. Kinds of span:
// w a short word and l a long one laid by widths, m two words, e no text,
// p a word placed by offsets (listed once the page is cut), r a word drawn
// at an angle, u a word past ASCII, s a word after white space.
TEST(RotatedRunLines, WordsAsWholeSpansBesideOtherSpans) {
  const std::vector<std::string> pages = {"wwwwwwww", "llwwlwll", "wwmwwwww", "mwwwwwww", "wwwwwwwm", "wwewwwww",
                                          "ewwwwwww", "wwpwwwww", "pwwwwwww", "wwwwwwwp", "wwrwwwww", "rrrrwwww",
                                          "wwuwwwww", "wwswwwww", "wlmepwru", "wwwwewwp"};
  const auto text_of = [](char kind) -> std::string {
    switch (kind) {
      case 'l': return "abcdefghijk";
      case 'm': return "ab cd";
      case 'e': return "";
      case 'u': return "\u00E9t\u00E9";
      case 's': return " ab";
      default: return "abcd";
    }
  };
  for (const std::string& kinds : pages) {
    std::vector<TextSpan> mixed, placed;
    for (std::size_t i = 0; i < 3 * kinds.size(); ++i) {
      const char kind = kinds[i % kinds.size()];
      const std::string text = text_of(kind);
      const std::size_t glyphs = kind == 'u' ? 3 : text.size();
      TextSpan s = drawn(text, 40.0f + static_cast<float>(i % 4) * 80.0f, 700.0f - static_cast<float>(i / 4) * 14.0f,
                         kind == 'r' ? 90.0f : 0.0f, (i * 7) % 25);
      s.char_widths = std::vector<float>(glyphs, 5.0f);
      s.bbox.width = 5.0f * static_cast<float>(glyphs);
      TextSpan p = s;
      for (std::size_t k = 0; k < glyphs; ++k) p.char_x_offsets.push_back(s.bbox.x + 5.0f * static_cast<float>(k));
      mixed.push_back(kind == 'p' ? p : s);
      placed.push_back(std::move(p));
    }
    for (const bool turned : {false, true}) {
      const std::string name = kinds + (turned ? " turned" : "");
      expect_same_line_texts(mixed, placed, turned, name);
      auto full = group_spans_into_rotated_runs(mixed, kPage, turned);
      auto wanted = group_spans_into_rotated_runs(placed, kPage, turned);
      ASSERT_TRUE(full && wanted) << name;
      ASSERT_EQ(line_texts(*full), line_texts(*wanted)) << name;
      for (std::size_t i = 0; i < full->size(); ++i) {
        ASSERT_EQ((*full)[i].words.size(), (*wanted)[i].words.size()) << name << " line " << i;
        for (std::size_t k = 0; k < (*full)[i].words.size(); ++k) {
          const Word& a = (*full)[i].words[k];
          const Word& b = (*wanted)[i].words[k];
          EXPECT_EQ(a.sequence, b.sequence) << name << " line " << i << " word " << k;
          EXPECT_EQ(a.chars.size(), b.chars.size()) << name << " line " << i << " word " << k;
        }
      }
      expect_line_texts_match(mixed, turned, name);
    }
  }
}

// The word gap, 0.3 of the page's median glyph width, counts the glyphs
// of words taken whole as the page is cut: a span placed by offsets 20
// apart, its first glyph 4 wide, keeps its two glyphs in one word among
// words of glyphs 60 wide (gap 18), and splits among ones 4 wide (gap 1.2).
TEST(RotatedRunLines, WordGapCountsWordsTakenWhole) {
  for (const float wide : {60.0f, 4.0f}) {
    std::vector<TextSpan> spans;
    for (std::size_t i = 0; i < 12; ++i) {
      TextSpan s = drawn("abcd", 20, 700.0f - 14.0f * static_cast<float>(i), 0, i);
      s.char_widths = {wide, wide, wide, wide};
      s.bbox.width = 4 * wide;
      spans.push_back(std::move(s));
    }
    TextSpan placed = drawn("xy", 20, 500, 0, 20);
    placed.char_widths = {4, 4};
    placed.char_x_offsets = {20, 40};
    placed.bbox.width = 24;
    spans.push_back(placed);
    auto lines = rotated_run_line_texts(spans, kPage, false);
    ASSERT_TRUE(lines) << wide;
    ASSERT_EQ(lines->size(), 13u) << wide;
    EXPECT_EQ(lines->back().text, wide == 60.0f ? "xy" : "x y") << wide;
    expect_line_texts_match(spans, false, "glyphs " + std::to_string(wide) + " wide");
  }
}

TEST(RotatedRunLines, LineTextsMatchTheFullLines) {
  struct Shape {
    std::string name;
    std::vector<TextSpan> spans;
  };
  std::vector<Shape> shapes = {
      {"no spans", {}},
      {"no characters", {drawn("", 100, 100, 0, 1), drawn("", 100, 200, 90, 2)}},
      {"white space only", {drawn(" \t ", 100, 100, 0, 1)}},
      {"two lines and a word gap", {drawn("ab  cd", 100, 700, 0, 1), drawn("ef", 100, 680, 0, 2)}},
      {"non-ASCII words", {drawn("\u05E9\u05DC \u00E9t\u00E9", 100, 700, 0, 1), drawn("\xF0\x9F\x98\x80x", 150, 700, 0, 2)}},
      // One glyph a byte, yet not ASCII: each ill-formed byte reads as U+FFFD.
      {"ill-formed bytes", {drawn("a\xFF b\x80", 100, 700, 0, 1), drawn("cd", 100, 680, 0, 2)}},
      // Words within a span's ASCII lead are its bytes; those at or past
      // its first non-ASCII glyph are not.
      {"ASCII lead", {drawn("ab cd \u00E9f gh", 100, 700, 0, 1), drawn("ij\u00E9", 100, 680, 0, 2)}},
  };
  // One long line of characters four bytes each, beside short ASCII words:
  // the most bytes a line's glyphs can take.
  Shape wide{"four-byte characters", {}};
  for (std::size_t i = 0; i < 60; ++i) {
    const char* text = i % 2 ? "\xF0\x9F\x98\x80\xF0\x9F\x98\x81 \xF0\x9F\x98\x82" : "ab";
    wide.spans.push_back(drawn(text, 20.0f + 15.0f * static_cast<float>(i), 700, 0, i));
  }
  shapes.push_back(wide);
  // Spans at many angles, some on one spot (ties), in and out of creation
  // order, among upright lines.
  const float angles[] = {0, 90, -90, 89.6f, 90.4f, 180, 270, 45, -45, 0.3f, testing::kNaN, testing::kInf};
  Shape angled{"angles", {}};
  std::uint64_t sequence = 40;
  for (std::size_t i = 0; i < 60; ++i) {
    const float angle = angles[i % std::size(angles)];
    const float x = 50.0f + static_cast<float>(i % 7) * 40.0f, y = 100.0f + static_cast<float>(i % 5) * 35.0f;
    angled.spans.push_back(drawn(i % 3 ? "ab cd" : "word", x, y, angle, sequence));
    sequence = i % 4 ? sequence + 3 : sequence - 5;
  }
  shapes.push_back(angled);
  // Odd geometry: NaN and infinite coordinates, sizes and extents.
  Shape odd{"odd geometry", {}};
  const float odd_values[] = {testing::kNaN, testing::kInf, -testing::kInf, 0.0f, -3.0f, 1e38f};
  for (std::size_t i = 0; i < 48; ++i) {
    TextSpan s = drawn("ab cd", 100, 700.0f - 12.0f * static_cast<float>(i % 6), i % 4 ? 0.0f : 90.0f, i);
    float& field = i % 4 == 0 ? s.bbox.x : i % 4 == 1 ? s.bbox.y : i % 4 == 2 ? s.bbox.width : s.font_size;
    field = odd_values[i % std::size(odd_values)];
    odd.spans.push_back(std::move(s));
  }
  shapes.push_back(odd);
  for (std::uint64_t seed = 1; seed <= 24; ++seed) {
    testing::RandomPages pages(seed);
    auto spans = pages.page(seed % 6 == 0 ? 2000 : 40 * seed, static_cast<int>(seed % 4) * 5);
    for (std::size_t i = 0; i < spans.size(); ++i) spans[i].sequence = (i * 7919) % (spans.size() + 3);
    shapes.push_back({"random page " + std::to_string(seed), std::move(spans)});
  }
  for (const Shape& shape : shapes) {
    for (const bool turned : {false, true}) expect_line_texts_match(shape.spans, turned, shape.name);
  }
}

}  // namespace
}  // namespace pdf_kolim
