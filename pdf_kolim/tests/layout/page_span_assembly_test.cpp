// Page span assembly and the span cache over generated documents, the
// pagination marks, and every page of the shared fixtures.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <filesystem>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "document/assembly/annotation_spans.h"
#include "document/assembly/glyph_positions.h"
#include "document/assembly/marginal_marks.h"
#include "document/assembly/page_rotation_passes.h"
#include "document/assembly/span_cache.h"
#include "document/assembly/text_repairs.h"
#include "document/page_chars.h"
#include "document/raw_spans.h"
#include "layout/span_compare.h"
#include "literal_page_passes.h"
#include "pdf_fixture_builder.h"
#include "pdf_kolim/document.h"
#include "pdf_kolim/extractors/text_extractor.h"
#include "span_builders.h"

namespace pdf_kolim {
namespace {

namespace fs = std::filesystem;
using testing::make_span;
using testing::PdfFixtureBuilder;

const fs::path kFixtures = fs::path(PDF_KOLIM_FIXTURE_ROOT) / "pdf";

struct Line {
  float x, y;
  std::string text;
};

std::string escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '(' || c == ')' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

// One page per entry of `pages`, Helvetica 10, media box 612 x 792;
// `page_entries` go into every page dictionary, `extra` objects from 900.
std::unique_ptr<PdfDocument> document_with(const std::vector<std::vector<Line>>& pages,
                                           const std::string& page_entries = "",
                                           const std::vector<std::pair<std::uint32_t, std::string>>& extra = {}) {
  PdfFixtureBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (std::size_t i = 0; i < pages.size(); ++i) kids += fmt::format("{} 0 R ", 10 + 2 * i);
  b.object(2, fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, pages.size()));
  b.object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  std::uint32_t size = 4;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const auto page = static_cast<std::uint32_t>(10 + 2 * i);
    b.object(page, fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R "
                               ">> >> /Contents {} 0 R {} >>",
                               page + 1, page_entries));
    std::string content;
    for (const Line& l : pages[i]) content += fmt::format("BT /F1 10 Tf {} {} Td ({}) Tj ET\n", l.x, l.y, escaped(l.text));
    b.stream_object(page + 1, "", content);
    size = page + 2;
  }
  for (const auto& [id, body] : extra) {
    b.object(id, body);
    size = std::max(size, id + 1);
  }
  b.startxref(b.classic_xref(b.pending_rows_with_free_head(), fmt::format("/Size {} /Root 1 0 R", size)));
  auto doc = PdfDocument::from_bytes(b.take());
  EXPECT_TRUE(doc) << (doc ? "" : doc.error().display());
  return doc ? std::move(*doc) : nullptr;
}

const TextSpan* find(const std::vector<TextSpan>& spans, std::string_view text) {
  for (const TextSpan& s : spans)
    if (s.text == text) return &s;
  return nullptr;
}

std::vector<std::string> texts_of(const std::vector<TextSpan>& spans) {
  std::vector<std::string> out;
  for (const TextSpan& s : spans) out.push_back(s.text);
  return out;
}

TextSpan at(std::string text, float x, float y, float width, float rotation = 0, std::uint8_t wmode = 0) {
  TextSpan s = make_span({std::move(text), x, y, width, 10, 10, rotation, wmode});
  s.font_name = "Helvetica";
  return s;
}

TEST(PageSpanAssembly, CropBoxWidenedByTwo) {
  auto doc = document_with({{}}, "/CropBox [100 100 500 700]");
  ASSERT_TRUE(doc);
  auto spans = doc->compute_page_spans(
      0, {at("outside", 0, 400, 50), at("overlaps", 97.5f, 400, 1), at("touches", 90, 300, 8), at("inside", 200, 200, 50)});
  ASSERT_TRUE(spans);
  auto kept = texts_of(*spans);
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(kept, (std::vector<std::string>{"inside", "overlaps"}));
}

TEST(PageSpanAssembly, RotatedPagesTurnTheirBoxes) {
  auto quarter = document_with({{}}, "/Rotate 90");
  ASSERT_TRUE(quarter);
  auto spans = quarter->compute_page_spans(0, {at("run", 100, 200, 50, 90), at("upright", 100, 300, 40)});
  ASSERT_TRUE(spans);
  ASSERT_TRUE(find(*spans, "run") && find(*spans, "upright"));
  EXPECT_EQ(find(*spans, "run")->bbox, (Rect{200, 462, 10, 50}));
  EXPECT_EQ(find(*spans, "run")->page_rotation_applied, 90u);
  EXPECT_EQ(find(*spans, "upright")->bbox, (Rect{100, 300, 40, 10}));
  EXPECT_EQ(find(*spans, "upright")->page_rotation_applied, 0u);
  EXPECT_EQ(spans->back().text, "run");  // rotated runs follow the upright text

  // Glyph positions on an upright page; none on a page turned upside down.
  const std::vector<std::vector<Line>> hello{{{100, 700, "Hello"}}};
  for (const char* rotate : {"", "/Rotate 180"}) {
    auto doc = document_with(hello, rotate);
    ASSERT_TRUE(doc);
    auto out = doc->compute_page_spans(0, {at("Hello", 100, 700, 24)});
    ASSERT_TRUE(out);
    ASSERT_EQ(out->size(), 1u);
    if (*rotate) {
      EXPECT_EQ((*out)[0].bbox, (Rect{488, 82, 24, 10}));
      EXPECT_EQ((*out)[0].page_rotation_applied, 180u);
      EXPECT_TRUE((*out)[0].char_x_offsets.empty());
    } else {
      EXPECT_EQ((*out)[0].char_x_offsets.size(), 5u);
    }
  }
}

TEST(PageSpanAssembly, VerticalPagesReadByColumns) {
  auto doc = document_with({{}});
  ASSERT_TRUE(doc);
  for (int vertical : {3, 1}) {
    std::vector<TextSpan> spans{at("A", 300, 700, 10, 0, 1), at("B", 100, 700, 10, 0, vertical > 1),
                                at("C", 100, 600, 10, 0, vertical > 1)};
    auto out = doc->compute_page_spans(0, spans);
    ASSERT_TRUE(out);
    if (vertical == 3) EXPECT_EQ(texts_of(*out), texts_of(order_spans_in_groups(spans)));
    else EXPECT_EQ(texts_of(*out), (std::vector<std::string>{"B", "A", "C"}));
  }
}

TEST(RotatedRuns, GroupedWithinHalfADegree) {
  for (float angle : {90.4f, 90.5f}) {
    auto out = order_rotated_spans({at("a", 100, 100, 10, 90), at("b", 100, 150, 10, angle), at("c", 100, 200, 10, 90)});
    if (angle < 90.5f) EXPECT_EQ(texts_of(out), (std::vector<std::string>{"a", "b", "c"}));
    else EXPECT_EQ(texts_of(out), (std::vector<std::string>{"a", "c", "b"}));
  }
  std::vector<TextSpan> page{at("a", 100, 100, 10, 90), at("upright", 50, 50, 10), at("c", 100, 200, 10, 90)};
  move_rotated_runs_last(page);
  EXPECT_EQ(texts_of(page), (std::vector<std::string>{"upright", "a", "c"}));
}

TEST(AnnotationSpans, FreeTextAndStampOnly) {
  auto doc = document_with(
      {{}}, "/Annots [900 0 R 901 0 R 902 0 R 903 0 R 904 0 R 905 0 R]",
      {{900, "<< /Subtype /Widget /Contents (field) /Rect [0 0 10 10] >>"},
       {901, "<< /Subtype /FreeText /Contents (  Note  ) /Rect [300 400 100 380] >>"},
       {902, "<< /Subtype /FreeText /F 2 /Contents (hidden) /Rect [0 0 10 10] >>"},
       {903, "<< /Subtype /FreeText /Contents (three) /Rect [0 0 10] >>"},
       {904, "<< /Subtype /Stamp /Contents (Point) /Rect [50 60 50 60] >>"},
       {905, "<< /Subtype /Text /Contents (sticky) /Rect [0 0 10 10] >>"}});
  ASSERT_TRUE(doc);
  std::vector<TextSpan> spans;
  append_annotation_spans(*doc, 0, spans);
  ASSERT_EQ(texts_of(spans), (std::vector<std::string>{"Note", "Point"}));
  EXPECT_EQ(spans[0].font_size, 12.0f);
  EXPECT_EQ(spans[0].sequence, 2'000'001u);
  EXPECT_EQ(spans[0].bbox, (Rect{100, 380, 200, 20}));
  EXPECT_EQ(spans[1].sequence, 2'000'004u);
  EXPECT_EQ(spans[1].bbox, (Rect{50, 60, 1, 1}));
}

// The search for a span's first character starts at its x; a span past
// every character, or without an x, starts over at the first one.
TEST(GlyphPositions, SearchStartsAtTheSpanStart) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<GlyphOrigin> origins{{700, 100, U'a'}, {700, 110, U'b'}, {700, 120, U'a'}, {700, 130, U'b'},
                                         {700, nan, U'a'}, {700, 140, U'c'}};
  std::vector<TextSpan> spans{at("ab", 120, 700, 20), at("ab", nan, 700, 20), at("ab", 500, 700, 20),
                              at("abc", 99.6f, 700, 30)};
  assign_glyph_positions(spans, origins);
  EXPECT_EQ(spans[0].char_x_offsets, (std::vector<float>{120, 130}));
  EXPECT_EQ(spans[1].char_x_offsets, (std::vector<float>{100, 110}));
  EXPECT_EQ(spans[2].char_x_offsets, (std::vector<float>{100, 110}));
  ASSERT_EQ(spans[3].char_x_offsets.size(), 3u);
  EXPECT_EQ(spans[3].char_x_offsets[0], 100);
  EXPECT_EQ(spans[3].char_x_offsets[1], 110);
}

// Each span reads the characters of its own baseline and size, whatever
// spans of other lines stand between those of one line (two columns).
TEST(GlyphPositions, InterleavedLinesKeepTheirOwnCandidates) {
  const std::vector<GlyphOrigin> origins{{700, 100, U'a'}, {700, 110, U'b'}, {700, 300, U'c'}, {700, 310, U'd'},
                                         {680, 100, U'e'}, {680, 110, U'f'}, {680, 300, U'g'}, {680, 310, U'h'},
                                         {706.5f, 320, U'x'}, {706.5f, 330, U'y'}};
  // Size 10 reads 6 either side of its baseline, size 12 reads 7.2.
  std::vector<TextSpan> spans{at("ab", 100, 700, 20), at("ef", 100, 680, 20), at("cd", 300, 700, 20),
                              at("gh", 300, 680, 20), at("xy", 320, 700, 20), at("cd", 300, 700, 20)};
  spans[4].font_size = 12;
  assign_glyph_positions(spans, origins);
  EXPECT_EQ(spans[0].char_x_offsets, (std::vector<float>{100, 110}));
  EXPECT_EQ(spans[1].char_x_offsets, (std::vector<float>{100, 110}));
  EXPECT_EQ(spans[2].char_x_offsets, (std::vector<float>{300, 310}));
  EXPECT_EQ(spans[3].char_x_offsets, (std::vector<float>{300, 310}));
  EXPECT_EQ(spans[4].char_x_offsets, (std::vector<float>{320, 330}));
  EXPECT_EQ(spans[5].char_x_offsets, (std::vector<float>{300, 310}));
  // The same spans one by one give the same offsets.
  for (std::size_t i = 0; i < spans.size(); ++i) {
    std::vector<TextSpan> one{spans[i]};
    one[0].char_x_offsets = {1};
    assign_glyph_positions(one, origins);
    EXPECT_EQ(one[0].char_x_offsets, spans[i].char_x_offsets) << i;
  }
}

// Characters found one after another at the search's place, a non-ASCII
// character or a miss in between, the list's end, or none of them: each
// gets the offsets of the search that looks a few characters ahead.
TEST(GlyphPositions, RunsOfNextCharactersAndTheirBreaks) {
  const std::vector<GlyphOrigin> origins{{700, 100, U'a'}, {700, 110, U'\u00e9'}, {700, 120, U'b'},
                                         {700, 130, U'c'}, {700, 140, U'x'},       {700, 150, U'd'}};
  struct Case {
    const char* text;
    float x;
    std::vector<float> offsets;
  };
  const Case cases[] = {
      {"a\u00e9bc", 100, {100, 110, 120, 130}},  // lead broken by a non-ASCII character
      {"abcd", 100, {100, 120, 130, 150}},        // lead broken by a miss, found further on
      {"cxd", 130, {130, 140, 150}},              // read whole by the lead
      {"bcxd", 120, {120, 130, 140, 150}},        // read whole four at a time
      {"bcxz", 120, {120, 130, 140, 147.5f}},     // a miss inside four
      {"bcxd\u00e9", 120, {120, 130, 140, 150, 156}},  // four, then a non-ASCII character
      {"cdz", 130, {130, 150, 160}},              // past the last one: stepped on by a width
      {"dq", 150, {}},                            // too few found: left without offsets
      {"zz", 100, {}},                            // none found
  };
  for (const Case& c : cases) {
    std::vector<TextSpan> spans{at(c.text, c.x, 700, 30)};
    assign_glyph_positions(spans, origins);
    EXPECT_EQ(spans[0].char_x_offsets, c.offsets) << c.text;
  }
}

// A window of one baseline drawn in x order is read as it stands; one drawn
// out of x order, or a window of several baselines, is read in x order too,
// ties in x as drawn.
TEST(GlyphPositions, WindowsOfOneOrSeveralBaselines) {
  struct Case {
    const char* what;
    std::vector<GlyphOrigin> origins;
    const char* text;
    std::vector<float> offsets;
  };
  const Case cases[] = {
      {"one run in x order", {{700, 100, U'a'}, {700, 110, U'b'}, {700, 120, U'c'}}, "abc", {100, 110, 120}},
      {"one run, ties in x", {{700, 100, U'b'}, {700, 100, U'a'}, {700, 120, U'c'}}, "bac", {100, 100, 120}},
      {"one run out of x order", {{700, 120, U'c'}, {700, 100, U'a'}, {700, 110, U'b'}}, "abc", {100, 110, 120}},
      {"two runs top down", {{702, 110, U'b'}, {700, 100, U'a'}, {700, 120, U'c'}}, "abc", {100, 110, 120}},
      {"runs out of y order", {{700, 100, U'a'}, {702, 110, U'b'}, {700, 120, U'c'}}, "abc", {100, 110, 120}},
      {"one run in the window", {{712, 110, U'x'}, {700, 100, U'a'}, {700, 110, U'b'}, {700, 120, U'c'}},
       "abc", {100, 110, 120}},
      {"three runs in x order, interleaved",
       {{702, 100, U'a'}, {702, 120, U'c'}, {700, 110, U'b'}, {700, 120, U'x'}, {698, 105, U'q'}, {698, 130, U'd'}},
       "aqbxcd", {100, 105, 110, 120, 120, 130}},
      {"a run out of x order among others", {{702, 110, U'b'}, {700, 120, U'c'}, {700, 100, U'a'}}, "abc",
       {100, 110, 120}},
  };
  for (const Case& c : cases) {
    std::vector<TextSpan> spans{at(c.text, 100, 700, 30)};
    assign_glyph_positions(spans, c.origins);
    EXPECT_EQ(spans[0].char_x_offsets, c.offsets) << c.what;
  }
}

// Origins of one baseline stay one run whatever the sign of a zero y, and
// NaN baselines form one run: ties in x keep their drawn order.
TEST(GlyphPositions, EqualBaselinesIncludeSignedZeroAndNaN) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<GlyphOrigin> origins{{nan, 50, U'x'}, {nan, 50, U'y'}, {0.0f, 100, U'a'}, {-0.0f, 100, U'b'}};
  std::vector<TextSpan> spans{at("ab", 100, 0, 20)};
  assign_glyph_positions(spans, origins);
  EXPECT_EQ(spans[0].char_x_offsets, (std::vector<float>{100, 100}));
}

// Origins in reading order: box bottom descending (NaN first), then box
// left ascending (NaN last), ties as drawn; taken from the origin, not the box.
TEST(GlyphPositions, OriginsTopDown) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  auto placed = [](char32_t ch, float x, float y) { return PlacedChar{ch, Rect{x, y, 5, 10}, {x + 1, y + 2}, 5}; };
  struct Case {
    std::vector<PlacedChar> chars;
    std::u32string order;
  };
  std::vector<Case> cases = {
      {{placed(U'a', 10, 700), placed(U'b', 20, 700), placed(U'c', 10, 680)}, U"abc"},
      {{placed(U'c', 10, 680), placed(U'b', 20, 700), placed(U'a', 10, 700)}, U"abc"},
      {{placed(U'x', nan, 700), placed(U'y', 5, 700), placed(U'n', 5, nan), placed(U'm', 5, nan)}, U"nmyx"},
      {{placed(U'p', 5, 700), placed(U'q', 5, 700), placed(U'r', 1, 700)}, U"rpq"},
      // NaN bottoms alike: their lefts decide, a NaN left last.
      {{placed(U'o', nan, nan), placed(U'n', 5, nan), placed(U'm', 1, nan), placed(U'l', 2, 700)}, U"mnol"},
      {{}, U""},
      // Two columns drawn one after the other: two runs, merged row by row;
      // ties (same box) keep their drawn order across the runs.
      {{placed(U'a', 10, 700), placed(U'c', 10, 690), placed(U'e', 10, 680), placed(U'b', 300, 700),
        placed(U'd', 300, 690), placed(U'f', 300, 680), placed(U'g', 300, 680)},
       U"abcdefg"},
      {{placed(U'b', 300, 700), placed(U'x', 10, 690), placed(U'a', 10, 700), placed(U'y', 10, 690)}, U"abxy"},
  };
  // Rows drawn bottom up: one run per row, more than are merged run by run.
  std::vector<PlacedChar> rising;
  std::u32string falling;
  for (int i = 0; i < 70; ++i) {
    rising.push_back(placed(static_cast<char32_t>(0x100 + i), 10, 100.0F + 10.0F * static_cast<float>(i)));
    falling.insert(falling.begin(), static_cast<char32_t>(0x100 + i));
  }
  cases.push_back({rising, falling});
  rising.resize(5);
  falling.erase(0, 65);
  cases.push_back({rising, falling});
  for (const Case& c : cases) {
    const std::vector<GlyphOrigin> origins = glyph_origins_top_down(c.chars);
    // Stretches of the list are taken in their own order: one character a
    // stretch, last first, reads as the list reversed.
    std::vector<CharStretch> singles;
    for (std::size_t i = c.chars.size(); i-- > 0;) singles.push_back({i, i + 1});
    const std::vector<GlyphOrigin> by_stretches = glyph_origins_top_down(c.chars, singles);
    const std::vector<GlyphOrigin> reversed =
        glyph_origins_top_down(std::vector<PlacedChar>(c.chars.rbegin(), c.chars.rend()));
    ASSERT_EQ(by_stretches.size(), reversed.size());
    for (std::size_t i = 0; i < reversed.size(); ++i) EXPECT_EQ(by_stretches[i].ch, reversed[i].ch);
    std::u32string got;
    for (const GlyphOrigin& o : origins) {
      got.push_back(o.ch);
      const auto it = std::find_if(c.chars.begin(), c.chars.end(), [&](const PlacedChar& p) { return p.ch == o.ch; });
      EXPECT_EQ(std::bit_cast<std::uint32_t>(o.x), std::bit_cast<std::uint32_t>(it->origin[0]));
      EXPECT_EQ(std::bit_cast<std::uint32_t>(o.y), std::bit_cast<std::uint32_t>(it->origin[1]));
    }
    EXPECT_TRUE(got == c.order) << got.size();
  }
}

// Stretches the character run reports as read in order give, copied as
// they stand, the origins the order check gives: rows of one baseline or
// of several, strings drawn in any order, two columns, repeats, and
// hostile places.
TEST(GlyphPositions, StretchesReadInOrderNeedNoCheck) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  auto placed = [](char32_t ch, float x, float y) { return PlacedChar{ch, Rect{x, y, 5, 10}, {x + 1, y + 2}, 5}; };
  const float rows[] = {700, 700.4f, 699.6f, 686, 672, -0.0f, 0.0f, 1e30f};
  const float rare[] = {nan, inf, -inf};
  const float starts[] = {10, 30, 45, 50, 52, 300, 320};
  std::mt19937 random(5);
  std::size_t in_order = 0, checked = 0;
  for (int round = 0; round < 600; ++round) {
    std::vector<PlacedChar> chars;
    for (std::size_t strings = 1 + random() % 8; strings-- > 0;) {
      float y = rows[random() % std::size(rows)];
      if (random() % 40 == 0) y = rare[random() % std::size(rare)];
      float x = starts[random() % std::size(starts)];
      for (std::size_t n = 1 + random() % 8; n-- > 0; x += 5.0f * static_cast<float>(random() % 2)) {
        // Now and then a mark off the string's baseline, within its row.
        const float dy = random() % 16 == 0 ? 0.3f : 0.0f;
        chars.push_back(placed(U'a' + random() % 3, random() % 60 == 0 ? nan : x, y + dy));
      }
    }
    if (round % 4 == 0)
      std::stable_sort(chars.begin(), chars.end(), [](const PlacedChar& a, const PlacedChar& b) {
        return a.bbox.y > b.bbox.y;
      });
    TextExtractor ex;
    ex.mutable_placed_chars() = chars;
    bool read_in_order = false;
    const std::vector<CharStretch> kept = finish_char_run_in_stretches(ex, &read_in_order);
    const std::vector<GlyphOrigin> expected = glyph_origins_top_down(ex.mutable_placed_chars(), kept);
    if (!read_in_order) {
      ++checked;
      continue;
    }
    ++in_order;
    const std::vector<GlyphOrigin> got = glyph_origins_top_down(ex.mutable_placed_chars(), kept, true);
    ASSERT_EQ(got.size(), expected.size()) << round;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].ch, expected[i].ch) << round << " " << i;
      EXPECT_EQ(std::bit_cast<std::uint32_t>(got[i].x), std::bit_cast<std::uint32_t>(expected[i].x)) << round;
      EXPECT_EQ(std::bit_cast<std::uint32_t>(got[i].y), std::bit_cast<std::uint32_t>(expected[i].y)) << round;
    }
  }
  // Both kinds of page were met.
  EXPECT_GT(in_order, 50u);
  EXPECT_GT(checked, 50u);
}

TEST(GlyphPositions, MatchedAgainstThePageCharacters) {
  auto doc = document_with({{{100, 700, "Hello"}}});
  ASSERT_TRUE(doc);
  auto chars = doc->extract_chars(0);
  ASSERT_TRUE(chars);
  ASSERT_EQ((*chars)->size(), 5u);
  std::vector<float> origins;
  for (const TextChar& c : **chars) origins.push_back(c.origin[0]);
  std::sort(origins.begin(), origins.end());
  std::vector<TextSpan> spans{at("Hello", 100, 700, 24), at("Hqqqo", 100, 700, 24), at("Helqq", 100, 700, 25)};
  assign_glyph_positions(spans, **chars);
  EXPECT_EQ(spans[0].char_x_offsets, origins);
  EXPECT_TRUE(spans[1].char_x_offsets.empty());
  ASSERT_EQ(spans[2].char_x_offsets.size(), 5u);
  EXPECT_EQ(spans[2].char_x_offsets[2], origins[2]);
  EXPECT_FLOAT_EQ(spans[2].char_x_offsets[3], origins[2] + 5);  // width / n past the last match
}

TEST(MarginalMarks, PageNumbers) {
  const PageBands bands{612, 792, false};
  struct Case {
    std::string text;
    bool shares_line;
    bool page_number;
  };
  for (const Case& c : std::vector<Case>{{"7", false, true}, {"0", false, false}, {"12345", false, false},
                                         {"7a", false, false}, {"7", true, false}, {"\u0667", false, true}}) {
    std::vector<TextSpan> spans{at(c.text, 300, 30, 10), at("Body text", 72, 400, 100)};
    if (c.shares_line) spans.push_back(at("Chapter one", 72, 31, 100));
    mark_marginal_spans(spans, 0, bands, MarginalAnalysis{});
    const bool marked = spans[0].artifact_type == ArtifactType::PaginationPageNumber;
    EXPECT_EQ(marked, c.page_number) << c.text << " " << c.shares_line;
    EXPECT_FALSE(spans[1].artifact_type);
  }
  // Two numbers of one page: the first alone on its line, the second not.
  std::vector<TextSpan> two{at("7", 300, 30, 10), at("Body text", 72, 400, 100), at("8", 300, 770, 10),
                            at("Chapter one", 72, 771, 100)};
  mark_marginal_spans(two, 0, bands, MarginalAnalysis{});
  EXPECT_EQ(two[0].artifact_type, ArtifactType::PaginationPageNumber);
  EXPECT_FALSE(two[2].artifact_type);
}

std::optional<ArtifactType> mark_of(PdfDocument& doc, std::uint64_t page, std::string_view text) {
  auto spans = doc.extract_spans(page);
  EXPECT_TRUE(spans);
  if (!spans) return std::nullopt;
  const TextSpan* span = find(*spans, text);
  EXPECT_TRUE(span) << text << " on page " << page;
  return span ? span->artifact_type : std::nullopt;
}

TEST(MarginalMarks, RunningTextsAcrossPages) {
  std::vector<std::vector<Line>> pages;
  for (int p = 0; p < 10; ++p) {
    std::vector<Line> lines{{72, 400, fmt::format("Body text of page {}", p + 1)},
                            {280, 30, fmt::format("Page {} of 10", p + 1)},
                            {200, 760, "A Study of Things"}};
    if (p < 6) lines.push_back({72, 740, "Journal of X, Vol. 12"});
    pages.push_back(std::move(lines));
  }
  auto doc = document_with(pages);
  ASSERT_TRUE(doc);
  for (std::uint64_t p = 0; p < 10; ++p) {
    const auto footer = mark_of(*doc, p, fmt::format("Page {} of 10", p + 1));
    EXPECT_EQ(footer, p == 0 ? std::nullopt : std::optional(ArtifactType::PaginationOther)) << p;
    EXPECT_FALSE(mark_of(*doc, p, "A Study of Things")) << p;
    if (p < 6) {
      const auto journal = mark_of(*doc, p, "Journal of X, Vol. 12");
      EXPECT_EQ(journal, p == 0 ? std::nullopt : std::optional(ArtifactType::PaginationOther)) << p;
    }
  }
  auto single = document_with({{{72, 400, "Body"}, {280, 30, "Page 1 of 1"}, {300, 20, "3"}}});
  ASSERT_TRUE(single);
  EXPECT_FALSE(mark_of(*single, 0, "Page 1 of 1"));
  EXPECT_EQ(mark_of(*single, 0, "3"), ArtifactType::PaginationPageNumber);
}

TEST(SpanCache, ServesCopiesAndKeepsEightPages) {
  std::vector<std::vector<Line>> pages;
  for (int p = 0; p < 9; ++p) pages.push_back({{72, 400, fmt::format("Text {}", p)}});
  auto doc = document_with(pages);
  ASSERT_TRUE(doc);
  auto first = doc->extract_spans(0);
  ASSERT_TRUE(first);
  ASSERT_EQ(texts_of(*first), (std::vector<std::string>{"Text 0"}));
  first->front().text = "changed by the caller";
  // Erasing everything afterwards shows which pages come from the cache.
  auto erase_all = [&] {
    auto regions = lock_or_recover(doc->erase_regions());
    for (std::size_t p = 0; p < 9; ++p) (*regions)[p] = {{-1000, -1000, 2000, 2000}};
  };
  for (std::uint64_t p = 1; p < 8; ++p) ASSERT_TRUE(doc->extract_spans(p));
  ASSERT_TRUE(doc->extract_spans(0));
  ASSERT_TRUE(doc->extract_spans(8));
  erase_all();
  EXPECT_EQ(texts_of(*doc->extract_spans(0)), (std::vector<std::string>{"Text 0"}));  // kept, unchanged
  EXPECT_TRUE(doc->extract_spans(1)->empty());                                          // evicted, computed again
  EXPECT_EQ(texts_of(*doc->extract_spans(8)), (std::vector<std::string>{"Text 8"}));
}

TEST(SpanCache, ListsReusedForLaterPagesMatchFreshReads) {
  // Pages of very different lists (none, one short span, many long ones)
  // asked for in orders that evict each other: every answer equals the
  // page read by a document of its own, and a handle held on a dropped
  // list keeps what it held.
  std::vector<std::vector<Line>> pages;
  std::mt19937 rng(7);
  for (int p = 0; p < 20; ++p) {
    std::vector<Line> lines;
    const int count = p % 5 == 0 ? 0 : static_cast<int>(rng() % 40) + (p % 3 == 0 ? 1 : 0);
    for (int i = 0; i < count; ++i) {
      std::string text(static_cast<std::size_t>(rng() % 70) + 1, 'a' + static_cast<char>(i % 26));
      lines.push_back({static_cast<float>(50 + 300 * (i % 2)), static_cast<float>(740 - 14 * (i / 2)), text});
    }
    pages.push_back(lines);
  }
  std::vector<std::string> fresh(pages.size());
  for (std::size_t p = 0; p < pages.size(); ++p) {
    auto own = document_with(pages);
    ASSERT_TRUE(own);
    fresh[p] = testing::span_digest(*own->extract_spans(p));
  }
  auto doc = document_with(pages);
  ASSERT_TRUE(doc);
  std::vector<std::size_t> order;
  for (std::size_t p = 0; p < pages.size(); ++p) order.push_back(p);
  for (std::size_t p = pages.size(); p-- > 0;) order.push_back(p);
  for (int k = 0; k < 60; ++k) order.push_back(rng() % pages.size());
  std::shared_ptr<const std::vector<TextSpan>> held;
  std::string held_digest;
  for (std::size_t k = 0; k < order.size(); ++k) {
    const std::size_t p = order[k];
    auto spans = doc->extract_spans(p);
    ASSERT_TRUE(spans);
    EXPECT_EQ(testing::span_digest(*spans), fresh[p]) << "request " << k << ", page " << p;
    if (k == 3) {
      held = cached_page_spans(*doc, p);
      ASSERT_NE(held, nullptr);
      held_digest = fresh[p];
    }
  }
  EXPECT_EQ(testing::span_digest(*held), held_digest);
}

TEST(SpanCache, HandedRawSpansOfALongDocument) {
  // Pages well past the first request come from the margin analysis's
  // reading; asked for in the opposite order, every page is read afresh.
  std::vector<std::vector<Line>> pages;
  for (int p = 0; p < 14; ++p) {
    pages.push_back({{72, 400, fmt::format("Body text of page {}", p + 1)},
                     {280, 30, fmt::format("Page {} of 14", p + 1)},
                     {200, 760, "Journal of X, Vol. 12"}});
  }
  auto forward = document_with(pages), backward = document_with(pages);
  ASSERT_TRUE(forward && backward);
  std::vector<std::string> ahead(pages.size()), behind(pages.size());
  for (std::size_t p = 0; p < pages.size(); ++p) ahead[p] = testing::span_digest(*forward->extract_spans(p));
  for (std::size_t p = pages.size(); p-- > 0;) behind[p] = testing::span_digest(*backward->extract_spans(p));
  EXPECT_EQ(ahead, behind);
  EXPECT_NE(ahead[13].find("Body text of page 14"), std::string::npos);
  EXPECT_LT(estimated_span_bytes({}), estimated_span_bytes(*forward->extract_spans(0)));
}

TEST(SpanCache, EstimatedBytesCountRoomOutsideTheRecords) {
  // Short texts and width lists stand inside the record; longer ones add
  // the room of their blocks.
  std::vector<TextSpan> spans(1);
  spans[0].text = "short";
  spans[0].font_name = "F1";
  spans[0].char_widths = {1, 2, 3};
  EXPECT_EQ(estimated_span_bytes(spans), sizeof(TextSpan));
  spans[0].text = std::string(40, 'x');
  spans[0].char_widths.assign(10, 1.0f);
  EXPECT_EQ(estimated_span_bytes(spans),
            sizeof(TextSpan) + spans[0].text.capacity() + spans[0].char_widths.capacity() * sizeof(float));
}

// --- The shared fixtures

std::vector<fs::path> fixture_files() {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(kFixtures))
    if (entry.path().extension() == ".pdf") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

std::unique_ptr<PdfDocument> open_fixture(const fs::path& path) {
  auto doc = PdfDocument::open(path);
  if (!doc) return nullptr;
  if ((*doc)->is_encrypted()) (void)(*doc)->authenticate("openpassword");
  return std::move(*doc);
}

TEST(PageSpanFixtures, MulticolumnLeftColumnFirst) {
  auto doc = open_fixture(kFixtures / "026-latex-multicolumn_multicolumn.pdf");
  ASSERT_TRUE(doc);
  auto spans = doc->extract_spans(0);
  ASSERT_TRUE(spans);
  auto position = [&](std::string_view needle) {
    for (std::size_t i = 0; i < spans->size(); ++i)
      if ((*spans)[i].text.find(needle) != std::string::npos) return i;
    return spans->size();
  };
  const std::size_t left = position("This is a sample document with two columns");
  const std::size_t right = position("pellentesque ante. Phasellus adipiscing semper elit.");
  ASSERT_LT(left, spans->size());
  ASSERT_LT(right, spans->size());
  EXPECT_LT(left, right);
}

TEST(PageSpanFixtures, EveryPageGivesSpansOrAnError) {
  std::size_t pages = 0, spans = 0;
  for (const fs::path& path : fixture_files()) {
    auto doc = open_fixture(path);
    if (!doc) continue;
    for (std::uint64_t p = 0; p < doc->page_count_or_zero(); ++p) {
      auto out = doc->extract_spans(p);
      ++pages;
      if (out) spans += out->size();
      else EXPECT_FALSE(out.error().display().empty()) << path << " page " << p;
    }
  }
  EXPECT_GT(pages, 40u);
  EXPECT_GT(spans, 1000u);
}

// Asked front to back, pages after the first come from the raw spans the
// margin analysis read; asked back to front, none do. Same spans either way.
TEST(PageSpanFixtures, HandedRawSpansGiveTheSameSpans) {
  std::size_t compared = 0;
  for (const fs::path& path : fixture_files()) {
    auto forward = open_fixture(path), backward = open_fixture(path);
    if (!forward || !backward || forward->page_count_or_zero() < 2) continue;
    const std::uint64_t n = forward->page_count_or_zero();
    std::vector<std::string> ahead(n), behind(n);
    for (std::uint64_t p = 0; p < n; ++p)
      if (auto s = forward->extract_spans(p)) ahead[p] = testing::span_digest(*s);
    for (std::uint64_t p = n; p-- > 0;)
      if (auto s = backward->extract_spans(p)) behind[p] = testing::span_digest(*s);
    EXPECT_EQ(ahead, behind) << path;
    ++compared;
  }
  EXPECT_GE(compared, 5u);
}

// One reading of a page's content gives the spans and the character
// origins that two readings give.
TEST(PageSpanFixtures, OneReadingGivesSpansAndCharacters) {
  auto bits = [](const std::vector<GlyphOrigin>& origins) {
    std::vector<std::uint32_t> out;
    for (const GlyphOrigin& o : origins)
      out.insert(out.end(), {std::bit_cast<std::uint32_t>(o.y), std::bit_cast<std::uint32_t>(o.x),
                             static_cast<std::uint32_t>(o.ch)});
    return out;
  };
  std::size_t pages = 0, chars = 0;
  for (const fs::path& path : fixture_files()) {
    auto doc = open_fixture(path);
    if (!doc) continue;
    for (std::uint64_t p = 0; p < doc->page_count_or_zero(); ++p) {
      auto once = read_raw_page_text(*doc, p);
      auto spans = doc->extract_raw_spans(p, TextExtractionConfig{}, {}, {});
      ASSERT_EQ(once.has_value(), spans.has_value()) << path << " page " << p;
      if (!once) continue;
      EXPECT_EQ(testing::span_digest(once->spans), testing::span_digest(*spans)) << path << " page " << p;
      if (!once->glyph_origins) continue;
      auto apart = read_page_chars(*doc, p, {}, {});
      const std::vector<GlyphOrigin> expected = apart ? glyph_origins(*apart) : std::vector<GlyphOrigin>{};
      auto origins = read_page_char_origins(*doc, p);
      EXPECT_EQ(bits(origins ? *origins : std::vector<GlyphOrigin>{}), bits(expected)) << path << " page " << p;
      EXPECT_EQ(bits(*once->glyph_origins), bits(expected)) << path << " page " << p;
      ++pages;
      chars += expected.size();
    }
  }
  EXPECT_GT(pages, 40u);
  EXPECT_GT(chars, 10000u);
}

TEST(PageSpanFixtures, IndexedPassesMatchPlainTranscriptions) {
  std::size_t pages = 0;
  for (const fs::path& path : fixture_files()) {
    auto doc = open_fixture(path);
    if (!doc) continue;
    for (std::uint64_t p = 0; p < doc->page_count_or_zero(); ++p) {
      auto raw = doc->extract_raw_spans(p, TextExtractionConfig{}, {}, {});
      if (!raw) continue;
      ++pages;
      auto fast = *raw, plain = *raw;
      merge_drop_capitals(fast);
      testing::literal_drop_capitals(plain);
      ASSERT_EQ(testing::span_digest(fast), testing::span_digest(plain)) << path << " page " << p;
      apply_script_positions(fast);
      testing::literal_script_positions(plain);
      ASSERT_EQ(testing::span_digest(fast), testing::span_digest(plain)) << path << " page " << p;
      std::vector<ClusterPoint> points;
      for (const TextSpan& s : *raw) points.push_back({s.bbox.x, s.bbox.y});
      ASSERT_EQ(cluster_points(points), testing::literal_cluster_points(points)) << path << " page " << p;
    }
  }
  EXPECT_GT(pages, 40u);
}

TEST(PageSpanAssembly, HostileBaselineOfOneCharacterSpans) {
  auto doc = document_with({{}});
  ASSERT_TRUE(doc);
  std::vector<TextSpan> spans;
  spans.reserve(100'000);
  for (int i = 0; i < 100'000; ++i) spans.push_back(at(std::string(1, static_cast<char>('a' + i % 26)), 0.005f * static_cast<float>(i), 400, 0.005f));
  auto out = doc->compute_page_spans(0, std::move(spans));
  ASSERT_TRUE(out);
  EXPECT_EQ(out->size(), 100'000u);
}

}  // namespace
}  // namespace pdf_kolim
