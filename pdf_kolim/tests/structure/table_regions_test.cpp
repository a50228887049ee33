// Path regions and their lattice tables: grouping of touching strokes and
// boxes, splitting at gaps between vertical rules, spanning cells and
// header rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "structure/path_regions.h"
#include "structure/region_tables.h"
#include "table_paths_util.h"

namespace pdf_kolim {
namespace {

using testing::box_path;
using testing::centred;
using testing::hline;
using testing::lattice;
using testing::texts_of;
using testing::vline;
using testing::words_in;

// Runs the two stages the way a page would: paths are grouped into regions first, then each region
// is turned into zero or more tables. Both stages take their settings from the same config, and
// one span index serves all regions. Tables come out in region order.
std::vector<ExtractedTable> region_tables_of(const std::vector<TextSpan>& spans, const std::vector<ExtractedPath>& paths,
                                             const TableDetectionConfig& config = {}) {
  std::vector<ExtractedTable> out;
  const SpanCentreIndex index(spans);
  for (const PathRegion& region : group_path_regions(paths, config.region_split_gap))
    for (auto& t : build_region_table(spans, paths, region, config, index)) out.push_back(std::move(t));
  return out;
}

TEST(TableRegions, TouchingPrimitivesGroup) {
  // The first box ends at x 50, so the gaps are 5.5 and 6 pt, and the limit for touching lies
  // between them. A lone 3 x 3 box and a 1200 x 1200 frame give no region at all.
  EXPECT_EQ(group_path_regions(std::vector{box_path(0, 0, 50, 20), box_path(55.5F, 0, 50, 20)}, 20).size(), 1u);
  EXPECT_EQ(group_path_regions(std::vector{box_path(0, 0, 50, 20), box_path(56, 0, 50, 20)}, 20).size(), 2u);
  EXPECT_TRUE(group_path_regions(std::vector{box_path(0, 0, 3, 3)}, 20).empty());
  EXPECT_TRUE(group_path_regions(std::vector{box_path(0, 0, 1200, 1200, true)}, 20).empty());
  EXPECT_TRUE(group_path_regions({}, 20).empty());
  // Two ruled tables joined by one frame, their vertical rules 25 / 15 pt
  // apart: two regions / one.
  for (float gap : {25.0F, 15.0F}) {
    const float lower_top = 100 - gap;
    std::vector<ExtractedPath> paths = lattice({0, 100, 200, 300}, {100, 120, 140, 160});
    for (auto& p : lattice({0, 100, 200, 300}, {lower_top - 60, lower_top - 40, lower_top - 20, lower_top}))
      paths.push_back(p);
    // The frame reaches from 5 pt below the lower table up to y 170, whatever the gap is. It links
    // both tables, so just the gap between the vertical rules, compared with the limit of 20, can
    // part them.
    paths.push_back(box_path(-5, lower_top - 65, 310, 235 - lower_top, true));
    EXPECT_EQ(group_path_regions(paths, 20).size(), gap == 25.0F ? 2u : 1u) << gap;
  }
}

TEST(TableRegions, PositionsClusterByRunningMean) {
  EXPECT_EQ(cluster_positions(std::vector<float>{100, 110}, 15).size(), 1u);
  EXPECT_EQ(cluster_positions(std::vector<float>{100, 116}, 15).size(), 2u);
  // The values 0 and 10 form a cluster with mean 5. Measured from its last member, 10, the value
  // 20 would be only 10 away and would wrongly join.
  EXPECT_EQ(cluster_positions(std::vector<float>{0, 10, 20}, 15), (std::vector<float>{5, 20}));  // 15 from 5: not closer
}

TEST(TableRegions, LatticeRowsAndHeaderWordsAboveTheTopRule) {
  const std::vector<float> xs{0, 100, 200, 300}, ys{0, 20, 40, 60};
  const auto paths = lattice(xs, ys);
  auto tables = region_tables_of(words_in(xs, ys), paths);
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(tables[0].rows.size(), 3u);
  EXPECT_EQ(tables[0].col_count, 3u);
  ASSERT_TRUE(tables[0].bbox);
  EXPECT_FLOAT_EQ(tables[0].bbox->y, 0);
  EXPECT_FLOAT_EQ(tables[0].bbox->height, 60);
  // Header words in two columns above the top rule become a header row.
  std::vector<TextSpan> spans = words_in(xs, ys);
  // The words sit 12 pt above the top rule at y 60, over the first and third columns. The middle
  // column may stay empty, as two filled columns are enough for a header row.
  spans.push_back(centred("Left", 50, 72));
  spans.push_back(centred("Right", 250, 72));
  tables = region_tables_of(spans, paths);
  ASSERT_EQ(tables.size(), 1u);
  ASSERT_EQ(tables[0].rows.size(), 4u);
  EXPECT_TRUE(tables[0].has_header);
  EXPECT_TRUE(tables[0].rows[0].is_header);
  EXPECT_EQ(tables[0].rows[0].cells[0].text, "Left");
  // One caption word adds no row.
  spans = words_in(xs, ys);
  spans.push_back(centred("Caption", 150, 72));
  tables = region_tables_of(spans, paths);
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(tables[0].rows.size(), 3u);
}

TEST(TableRegions, MissingInnerStrokeMakesAColumnSpan) {
  const std::vector<float> xs{0, 100, 200, 300}, ys{0, 20, 40, 60};
  std::vector<ExtractedPath> paths;
  for (float y : ys) paths.push_back(hline(y, 0, 300));
  for (float x : xs)
    for (int r = 0; r < 3; ++r)
      if (!(x == 100 && r == 1)) paths.push_back(vline(x, 20.0F * r, 20.0F * (r + 1)));
  // The stroke at x 100 is left out between y 20 and 40, which is the middle row counted from
  // either end. The word "r1c1" is removed too, so the joined cell holds one text and the row
  // keeps two cells.
  std::vector<TextSpan> spans = words_in(xs, ys);
  std::erase_if(spans, [](const TextSpan& s) { return s.text == "r1c1"; });
  auto tables = region_tables_of(spans, paths);
  ASSERT_EQ(tables.size(), 1u);
  ASSERT_EQ(tables[0].rows.size(), 3u);
  EXPECT_EQ(tables[0].rows[1].cells.size(), 2u);
  EXPECT_EQ(tables[0].rows[1].cells[0].colspan, 2u);
  EXPECT_EQ(tables[0].rows[0].cells[0].colspan, 1u);
}

TEST(TableRegions, EmptyRowSplitsTheLatticeAndLimitsHold) {
  const std::vector<float> xs{0, 100, 200, 300}, ys{0, 20, 40, 60, 80, 100};
  std::vector<TextSpan> spans = words_in(xs, ys);
  // The words are named by row and column, as in "r2c0", so the character at index 1 is the row
  // digit. Dropping row 2 of five leaves two blocks of two rows, with six words each.
  std::erase_if(spans, [](const TextSpan& s) { return s.text[1] == '2'; });
  auto tables = region_tables_of(spans, lattice(xs, ys));
  ASSERT_EQ(tables.size(), 2u);
  EXPECT_EQ(texts_of(tables[0])[0][0], "r0c0");
  EXPECT_EQ(texts_of(tables[1])[0][0], "r3c0");
  TableDetectionConfig narrow;
  // The lattice has three columns, one more than this limit, so it is dropped rather than cut down
  // to two.
  narrow.max_columns = 2;
  EXPECT_TRUE(region_tables_of(words_in(xs, ys), lattice(xs, ys), narrow).empty());
}

}  // namespace
}  // namespace pdf_kolim
