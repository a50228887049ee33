// The detector options and the filled-grid test of a table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf_kolim/table.h"
#include "table_test_util.h"

namespace pdf_kolim {
namespace {

using testing::table_of;

// A grid of `cols` columns and `rows` rows whose first `blank` cells are
// blank (white space only) and the rest hold text.
ExtractedTable with_blank_cells(std::size_t rows, std::size_t cols, std::size_t blank) {
  std::vector<std::vector<std::string>> texts(rows, std::vector<std::string>(cols, "x"));
  for (std::size_t i = 0; i < blank; ++i) texts[i / cols][i % cols] = i % 2 ? " \u3000" : "";
  return table_of(texts, cols);
}

TEST(TableRecords, FilledGridAllowsAtMostSixTenthsBlank) {
  struct Case {
    std::size_t rows, cols, blank;
    bool passes;
  } cases[] = {
      {2, 5, 6, true},     // 0.6 exactly
      {10, 10, 61, false}, // 0.61
      {10, 10, 0, true},
      {1, 3, 3, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(with_blank_cells(c.rows, c.cols, c.blank).is_filled_grid(), c.passes) << c.rows << "x" << c.cols;
}

TEST(TableRecords, TwoColumnsFailOnARowWithOnlyItsSecondCellFilled) {
  EXPECT_FALSE(table_of({{"a", "b"}, {"", "x"}, {"c", "d"}}, 2).is_filled_grid());
  EXPECT_TRUE(table_of({{"a", "b"}, {"x", ""}, {"c", "d"}}, 2).is_filled_grid());
  // Three columns: the same row pattern is no fault.
  EXPECT_TRUE(table_of({{"a", "b", "c"}, {"", "x", "y"}}, 3).is_filled_grid());
}

TEST(TableRecords, EmptyTablesFail) {
  EXPECT_FALSE(ExtractedTable{}.is_filled_grid());
  EXPECT_FALSE(table_of({{"a"}}, 0).is_filled_grid());
}

TEST(TableRecords, AbsorbedCellsCountOnlyInTheGrid) {
  // Two rows of three columns; one cell spans all three, so two of the
  // five emitted cells are blank over a grid of six: 1/3, passes.
  ExtractedTable t = table_of({{"wide"}, {"", "", "z"}}, 3);
  t.rows[0].cells[0].colspan = 3;
  EXPECT_TRUE(t.is_filled_grid());
}

TEST(TableRecords, PageAndRectangleConfigurations) {
  const TableDetectionConfig page;
  EXPECT_EQ(page.min_filled_cells, 4u);
  EXPECT_EQ(page.max_columns, 15u);
  EXPECT_FLOAT_EQ(page.row_tolerance, 2.8F);
  EXPECT_EQ(page.horizontal_strategy, TableStrategy::Hybrid);
  const TableDetectionConfig rect = rectangle_table_detection_config();
  EXPECT_EQ(rect.max_columns, 20u);
  EXPECT_FLOAT_EQ(rect.column_tolerance, 10.0F);
  EXPECT_FLOAT_EQ(rect.row_tolerance, 5.0F);
  EXPECT_FLOAT_EQ(rect.column_merge_distance, 30.0F);
  EXPECT_FLOAT_EQ(rect.region_split_gap, 40.0F);
  EXPECT_EQ(rect.vertical_strategy, TableStrategy::Text);
  EXPECT_TRUE(rect.enabled && rect.text_column_fallback);
}

}  // namespace
}  // namespace pdf_kolim
