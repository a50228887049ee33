// The region options of the page conversions and tables following a
// sideways page's text into its upright frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/passes/region_filters.h"
#include "document/passes/table_rotation.h"
#include "span_builders.h"

namespace pdf_kolim {
namespace {

using testing::at;

std::vector<std::string> texts_of(const std::vector<TextSpan>& spans) {
  std::vector<std::string> out;
  for (const auto& s : spans) out.push_back(s.text);
  return out;
}

// The region used below covers 10 to 20 on both axes. "b" runs from 18 to 28, so it shares a 2 x 2
// corner with it, 4 of its own 100 units.
std::vector<TextSpan> page() {
  // "a" inside the region, "b" straddling its edge, "c" far away, "z" of zero area inside.
  return {at("a", 12, 12, 5, 5), at("b", 18, 18, 10, 10), at("c", 100, 100), at("z", 15, 15, 0, 0)};
}

const Rect kRegion{10, 10, 10, 10};

TEST(RegionFilters, DefaultsKeepEverySpanInOrder) {
  EXPECT_EQ(texts_of(apply_region_filters(page(), ConversionOptions{})),
            (std::vector<std::string>{"a", "b", "c", "z"}));
}

// Exclusion and inclusion share one matching rule, so the two expected lists of a case split the
// page between them: a span that matches is dropped by the first and kept by the second.
TEST(RegionFilters, ExcludeAndIncludeUnderEachMatch) {
  struct Case {
    const char* name;
    RegionMatch match;
    float tolerance;
    std::vector<std::string> excluded_keeps;
    std::vector<std::string> included_keeps;
  };
  const Case cases[] = {
      {"intersects", RegionMatch::Intersects, 0, {"c"}, {"a", "b", "z"}},
      {"contained", RegionMatch::Contained, 0, {"b", "c"}, {"a", "z"}},
      // b covers 4 of its 100 units; z has no area and meets the region.
      {"overlap half", RegionMatch::MinOverlap, 0.5F, {"b", "c"}, {"a", "z"}},
      // A tolerance of 0 matches every span, even one that does not touch.
      {"overlap zero", RegionMatch::MinOverlap, 0.0F, {}, {"a", "b", "c", "z"}},
  };
  for (const Case& c : cases) {
    ConversionOptions exclude;
    exclude.exclude_regions = {kRegion};
    exclude.exclude_match = c.match;
    exclude.exclude_tolerance = c.tolerance;
    EXPECT_EQ(texts_of(apply_region_filters(page(), exclude)), c.excluded_keeps) << c.name;
    ConversionOptions include;
    include.include_region = RegionSelection{kRegion, c.match, c.tolerance};
    EXPECT_EQ(texts_of(apply_region_filters(page(), include)), c.included_keeps) << c.name;
  }
}

// Each filter has to remove something the other would leave. The exclusion ends at 14, so it meets
// "a" (12 to 17) but neither "z" at 15 nor "b" at 18; the inclusion then drops "c". "a" lies only
// partly in the excluded box, so this also relies on the default exclude match accepting partial
// overlap.
TEST(RegionFilters, ExcludeThenIncludeBothApply) {
  ConversionOptions o;
  o.exclude_regions = {Rect{0, 0, 14, 14}};
  o.include_region = RegionSelection{kRegion, RegionMatch::Intersects, 0};
  EXPECT_EQ(texts_of(apply_region_filters(page(), o)), (std::vector<std::string>{"b", "z"}));
}

// Table, cell and span sit at different offsets or carry different fields, so a step that turns
// one and forgets another shows up.
ExtractedTable one_cell_table() {
  ExtractedTable t;
  TableCell cell;
  cell.text = "x";
  cell.bbox = Rect{110, 210, 20, 10};
  TextSpan s = at("x", 110, 210, 20, 10);
  s.rotation_degrees = 90;
  cell.spans.push_back(s);
  t.rows.push_back(TableRow{{cell}, false});
  t.col_count = 1;
  t.bbox = Rect{100, 200, 40, 30};
  return t;
}

TEST(TableRotation, WithoutFrameUnchanged) {
  auto out = apply_page_rotation({one_cell_table()}, std::nullopt);
  ASSERT_EQ(out.size(), 1U);
  EXPECT_EQ(out[0].bbox, (Rect{100, 200, 40, 30}));
  EXPECT_EQ(out[0].rows[0].cells[0].spans[0].rotation_degrees, 90);
}

// Boxes are turned by their corners, spans by their origin alone. At 90 degrees the table gets x =
// 10 + 180 = 190 and y = 20 + 600 - 130 = 490, with its sides swapped. The span origin, (100, 190)
// in the frame, goes to (200, 520), while its cell's box starts at y 500. An angle of 45 moves
// nothing.
TEST(TableRotation, EachQuarterTurnMapsBoxesAndSpanOrigins) {
  struct Case {
    std::uint16_t angle;
    Rect table;
    Rect cell;
    float span_x, span_y;
  };
  // Frame at origin (10, 20), size 600 x 800. Table corners relative to the
  // origin: (90, 180) and (130, 210).
  const Case cases[] = {
      {90, {190, 490, 30, 40}, {200, 500, 10, 20}, 200, 520},
      {180, {480, 610, 40, 30}, {490, 620, 20, 10}, 510, 630},
      {270, {600, 110, 30, 40}, {610, 120, 10, 20}, 620, 120},
      {45, {100, 200, 40, 30}, {110, 210, 20, 10}, 110, 210},
  };
  for (const Case& c : cases) {
    RotatedFrame frame{10, 20, 600, 800, c.angle};
    auto out = apply_page_rotation({one_cell_table()}, frame);
    ASSERT_EQ(out.size(), 1U);
    EXPECT_EQ(out[0].bbox, c.table) << c.angle;
    const TableCell& cell = out[0].rows[0].cells[0];
    EXPECT_EQ(cell.bbox, c.cell) << c.angle;
    EXPECT_EQ(cell.spans[0].bbox.x, c.span_x) << c.angle;
    EXPECT_EQ(cell.spans[0].bbox.y, c.span_y) << c.angle;
    // The width stays 20 even where the cell's own box becomes 10 wide, and the rotation is
    // cleared at 45 degrees too.
    EXPECT_EQ(cell.spans[0].bbox.width, 20) << c.angle;
    EXPECT_EQ(cell.spans[0].rotation_degrees, 0) << c.angle;
  }
}

}  // namespace
}  // namespace pdf_kolim
