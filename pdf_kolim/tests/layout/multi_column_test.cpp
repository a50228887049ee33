// The multi-column layout test on hand-made pages.
#include "document/assembly/multi_column.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "span_builders.h"

namespace pdf_kolim {
namespace {

using testing::make_span;

TextSpan box(float x, float y, float width) { return make_span({"text", x, y, width, 10, 10}); }

// `rows` lines per column, 20 apart, columns 250 wide with a 40 gutter.
std::vector<TextSpan> two_columns(int rows, bool split_left_lines = false) {
  std::vector<TextSpan> spans;
  for (int r = 0; r < rows; ++r) {
    const float y = 700.0f - 20.0f * static_cast<float>(r);
    if (split_left_lines) {
      spans.push_back(box(50, y, 100));
      spans.push_back(box(160, y, 140));
    } else {
      spans.push_back(box(50, y, 250));
    }
    spans.push_back(box(340, y, 250));
  }
  return spans;
}

TEST(LooksMultiColumn, Pages) {
  EXPECT_FALSE(looks_multi_column(std::vector<TextSpan>{box(50, 700, 100), box(200, 700, 100), box(50, 680, 100)}));
  EXPECT_TRUE(looks_multi_column(two_columns(20)));
  EXPECT_TRUE(looks_multi_column(two_columns(10)));
  // The same columns whose left lines break into cells at a gap: a table.
  EXPECT_FALSE(looks_multi_column(two_columns(10, true)));

  // Lines from two left margins 100 apart, too wide for the gutter test.
  std::vector<TextSpan> margins;
  for (int r = 0; r < 24; ++r)
    margins.push_back(box(r % 2 ? 150.0f : 50.0f, 700.0f - 20.0f * static_cast<float>(r), 400));
  EXPECT_TRUE(looks_multi_column(margins));
  margins.pop_back();  // 23 spans: the line-start test needs 24
  EXPECT_FALSE(looks_multi_column(margins));

  // A heading band over one column: the sides do not overlap vertically.
  std::vector<TextSpan> band;
  for (int r = 0; r < 10; ++r) band.push_back(box(50, 700.0f - 10.0f * static_cast<float>(r), 200));
  for (int r = 0; r < 10; ++r) band.push_back(box(290, 500.0f - 10.0f * static_cast<float>(r), 250));
  EXPECT_FALSE(looks_multi_column(band));
}

// Columns drawn one after the other, their lines' lefts ascending as
// drawn, read as when drawn row by row.
TEST(LooksMultiColumn, ColumnsDrawnOneAfterTheOther) {
  for (const bool split_left_lines : {false, true}) {
    std::vector<TextSpan> rows = two_columns(10, split_left_lines);
    std::vector<TextSpan> columns = rows;
    std::stable_sort(columns.begin(), columns.end(),
                     [](const TextSpan& a, const TextSpan& b) { return a.bbox.x < b.bbox.x; });
    EXPECT_EQ(looks_multi_column(columns), looks_multi_column(rows)) << split_left_lines;
    EXPECT_EQ(looks_multi_column(columns), !split_left_lines);
  }
}

TEST(LooksMultiColumn, OddValuesDoNotCrash) {
  testing::RandomPages rng(122);
  for (int round = 0; round < 300; ++round) (void)looks_multi_column(rng.page(rng.below(80), 10));
}

}  // namespace
}  // namespace pdf_kolim
