// Layout filters: rulings in a range, long segments, background shapes,
// shapes under row bands, margin spans and the bands themselves.
#include <gtest/gtest.h>

#include <vector>

#include "layout/layout_filters.h"

namespace pdf_kolim {
namespace {

// The range reaches 3 past each end, ends included: 97 and 203 are kept for 100 to 200, 203.5 is
// not. A segment counts as long from a length of 100, so 99.9 falls short. Both results point into
// the input vector, which must outlive them.
TEST(LayoutFilters, RulingsAndSegments) {
  const std::vector<RulingRecord> rulings{{97, 0, 10}, {203, 0, 10}, {203.5f, 0, 10}, {150, 0, 99.9f}, {0, 0, 100}};
  const auto kept = rulings_in_x_range(rulings, 100, 200);
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept[0], &rulings[0]);
  EXPECT_EQ(kept[1], &rulings[1]);
  EXPECT_EQ(kept[2], &rulings[3]);
  const auto long_ones = long_segments(rulings);
  ASSERT_EQ(long_ones.size(), 1u);
  EXPECT_EQ(long_ones[0], &rulings[4]);
}

// The width limit applies to unfilled and very flat rectangles too: 734.5 is just over 1.2 times
// the page width, 734.4. Survivors keep their input order.
TEST(LayoutFilters, BackgroundShapesOnLetter) {
  const std::vector<LayoutShape> shapes{
      ShapeRect{{0, 0, 612, 400}, true, {255, 255, 255}},  // white, 50.5 %: dropped
      ShapeRect{{0, 0, 612, 400}, false, {255, 255, 255}},  // unfilled: kept
      ShapeRect{{0, 0, 300, 200}, true, {0, 0, 0}},         // black, 12.4 %: kept
      ShapeRect{{0, 0, 734.5f, 1}, false, {10, 10, 10}},    // too wide: dropped
      ShapeLine{-1000, 0, 1000, 0},                         // lines stay
  };
  const auto kept = drop_background_shapes(shapes, 612, 792);
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_FALSE(std::get<ShapeRect>(kept[0]).filled);
  EXPECT_EQ(std::get<ShapeRect>(kept[1]).box.width, 300);
  EXPECT_TRUE(std::holds_alternative<ShapeLine>(kept[2]));
}

// A shape is judged by its centre alone, and the band's edges belong to the band. The rectangle
// overlaps the band and still stays, since its centre is 90 + 10.1 = 100.1.
TEST(LayoutFilters, ShapesUnderBands) {
  const std::vector<Rect> bands{{0, 0, 100, 100}};
  const std::vector<LayoutShape> shapes{ShapeLine{0, 0, 200, 200}, ShapeRect{{90, 90, 20.2f, 20}, true, {}},
                                        ShapeLine{0, 0, 200, 0}};
  const auto kept = drop_shapes_in_rects(shapes, bands);
  // Centres (100, 100) and (100, 0) lie on edges; (100.1, 100) lies outside.
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<ShapeRect>(kept[0]));
  // With no bands nothing is dropped.
  EXPECT_EQ(drop_shapes_in_rects(shapes, {}).size(), 3u);
}

// The spans come in pairs that differ in one property: size 7 against 9 at the same height, and a
// layout artifact against a page header.
TEST(LayoutFilters, MarginSpans) {
  auto span = [](float y, float size, std::optional<ArtifactType> a = std::nullopt) {
    TextSpan s;
    s.bbox = {10, y, 10, size};
    s.font_size = size;
    s.artifact_type = a;
    return s;
  };
  const std::vector<TextSpan> spans{span(770, 7), span(770, 9), span(30, 7), span(400, 12, ArtifactType::Layout),
                                    span(400, 12, ArtifactType::PaginationHeader)};
  EXPECT_EQ(drop_margin_spans(spans, 800).size(), 2u);
  // A page height of 0 leaves no margins to measure, so the small spans at 770 and 30 are no
  // longer dropped for their position.
  EXPECT_EQ(drop_margin_spans(spans, 0).size(), 4u);
}

// The band takes the run's horizontal extent as it is, 300 - 50 = 250, but reaches 25 beyond it
// vertically on both sides: 100 - 25 = 75 up to 110 + 25 = 135, a height of 60.
TEST(LayoutFilters, RowBands) {
  const std::vector<LayoutRowRun> runs{{5, 100, 110, 50, 300}};
  const auto bands = row_bands(runs);
  ASSERT_EQ(bands.size(), 1u);
  EXPECT_EQ(bands[0], (Rect{50, 75, 250, 60}));
}

}  // namespace
}  // namespace pdf_kolim
