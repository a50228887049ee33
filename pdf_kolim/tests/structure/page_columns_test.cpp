// Layout columns of a page (gutters, outliers, the width limit) and the
// tables found inside them, on hand-made spans and on generated pages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/log.h"
#include "span_builders.h"
#include "structure/aligned_text_shared.h"
#include "structure/page_columns.h"
#include "text_page_pdf.h"

namespace pdf_kolim {
namespace {

using testing::at;

// Lines of `width` pt in two text columns, the right one starting `gutter`
// pt after the left one ends at 290.
std::vector<TextSpan> two_columns(float gutter, float width = 240, int lines = 10) {
  std::vector<TextSpan> spans;
  for (int i = 0; i < lines; ++i) {
    const float y = 700 - 14 * static_cast<float>(i);
    spans.push_back(at("left line", 290 - width, y, width));
    spans.push_back(at("right line", 290 + gutter, y, width));
  }
  return spans;
}

TEST(PageColumns, GutterSplitsTextColumns) {
  const auto columns = page_columns(two_columns(30));
  ASSERT_EQ(columns.size(), 2u);
  EXPECT_FLOAT_EQ(columns[0].left, 50);
  EXPECT_FLOAT_EQ(columns[0].right, 290);
  EXPECT_FLOAT_EQ(columns[1].left, 320);
  EXPECT_FLOAT_EQ(columns[1].right, 560);
  // 18 pt is 9 bins: no gap. Lines of exactly 80 pt still flank a gutter.
  EXPECT_TRUE(page_columns(two_columns(18)).empty());
  EXPECT_EQ(page_columns(two_columns(30, 80)).size(), 2u);
  // Narrow spans on both sides (a table's own columns) make no gutter.
  EXPECT_TRUE(page_columns(two_columns(25, 60)).empty());
}

TEST(PageColumns, OneSideOfWideLinesIsEnough) {
  std::vector<TextSpan> spans;
  for (int i = 0; i < 5; ++i) {
    spans.push_back(at("wide", 50, 700 - 14.0F * static_cast<float>(i), 240));
    spans.push_back(at("n", 330, 700 - 14.0F * static_cast<float>(i), 40));
  }
  EXPECT_EQ(page_columns(spans).size(), 2u);
}

TEST(PageColumns, GutterTestLooksBetweenNeighbouringGaps) {
  // Content from 0 to 200 in 2-pt bins; gap 0 covers x 20-40, gap 1 x 80-100.
  const std::vector<ColumnGap> gaps = {{10, 10}, {40, 10}};
  const auto test = [&](float centre, float width, std::size_t g) {
    const std::vector<TextSpan> one = {at("w", centre - width / 2, 0, width)};
    return is_column_gutter(0, gaps, 2, 200, one, 80, g);
  };
  struct Case {
    float centre;
    float width;
    bool gap0, gap1;
  };
  const Case cases[] = {
      {10, 100, true, false},   // before gap 0
      {20, 100, true, false},   // on gap 0's start: ends included
      {30, 100, false, false},  // inside gap 0
      {60, 100, true, true},    // between the gaps
      {150, 100, false, true},  // after gap 1, up to the right edge
      {60, 79, false, false},   // narrower than body text
      {testing::kNaN, 100, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(test(c.centre, c.width, 0), c.gap0) << c.centre;
    EXPECT_EQ(test(c.centre, c.width, 1), c.gap1) << c.centre;
  }
  EXPECT_FALSE(test(60, 100, 2));  // no such gap
}

TEST(PageColumns, OutliersAndTheWidthLimit) {
  // A far span is left out of the extent: still two columns.
  auto spans = two_columns(30);
  spans.push_back(at("far", 90000, 500, 10));
  EXPECT_EQ(page_columns(spans).size(), 2u);
  // Content 12,000 pt wide warns and falls back to one column.
  platform::log::CaptureSink sink(platform::log::Level::Warn);
  const std::vector<TextSpan> wide = {at("x", 0, 0, 12000)};
  EXPECT_TRUE(page_columns(wide).empty());
  EXPECT_TRUE(sink.contains("detect_page_columns: page_width 12000 still exceeds safe limit after outlier filtering, "
                            "falling back to single column"));
  EXPECT_TRUE(detect_page_columns(wide, TableDetectionConfig{}).empty());
  EXPECT_TRUE(page_columns({}).empty());
}

// Spans all narrower than body text make no gutter; they warn only when the
// inliers' extent is too wide, whatever the extent of all of them.
TEST(PageColumns, NarrowSpansWarnOnlyForTooWideInliers) {
  struct Case {
    std::vector<TextSpan> spans;
    bool warns;
  };
  const Case cases[] = {
      // 0 to 10,079 pt: the outer spans' centres lie 5,000 pt from the
      // median, still inliers.
      {{at("a", 0, 0, 79), at("b", 5000, 0, 79), at("c", 10000, 0, 79)}, true},
      {{at("a", 0, 0, 79), at("b", 4000, 0, 79), at("c", 9000, 0, 79)}, false},
      // The far span is an outlier: the inliers fit.
      {{at("a", 0, 0, 79), at("b", 100, 0, 79), at("c", 90000, 0, 79)}, false},
      {{at("a", testing::kNaN, 0, 10), at("b", 20, 0, testing::kNaN)}, false},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    platform::log::CaptureSink sink(platform::log::Level::Warn);
    EXPECT_TRUE(page_columns(cases[i].spans).empty()) << i;
    EXPECT_EQ(sink.contains("still exceeds safe limit"), cases[i].warns) << i;
  }
}

// A small table whose cells sit 15 pt apart under a line as wide as the
// layout column, which flanks the gutter.
void add_column_table(std::vector<TextSpan>& spans, float left, const std::string& tag) {
  spans.push_back(at("Figures " + tag, left, 720, 240));
  const char* rows[][3] = {{"Name", "Qty", "Cost"}, {"Ann", "3", "1.20"}, {"Bob", "4", "2.50"}, {"Cy", "7", "0.80"}};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c)
      spans.push_back(at(std::string(rows[r][c]) + tag, left + 75.0F * static_cast<float>(c),
                         700 - 20 * static_cast<float>(r), 60));
}

TEST(PageColumns, TablesPerLayoutColumnLeftToRight) {
  std::vector<TextSpan> spans;
  add_column_table(spans, 320, "R");
  add_column_table(spans, 50, "L");
  spans.push_back(at("in the gutter", 306, 400, 0));  // covers no bin
  const auto tables = detect_page_columns(spans, TableDetectionConfig{});
  ASSERT_EQ(tables.size(), 2u);
  EXPECT_EQ(tables[0].rows.back().cells.front().text, "CyL");
  EXPECT_EQ(tables[1].rows.back().cells.front().text, "CyR");
  for (const ExtractedTable& t : tables)
    for (const TableRow& row : t.rows)
      for (const TableCell& cell : row.cells) EXPECT_EQ(cell.text.find("gutter"), std::string::npos);
}

// Cell texts of each table, for comparing two searches.
std::vector<std::vector<std::string>> table_texts(const std::vector<ExtractedTable>& tables) {
  std::vector<std::vector<std::string>> out;
  for (const ExtractedTable& t : tables) {
    auto& texts = out.emplace_back();
    for (const TableRow& row : t.rows)
      for (const TableCell& cell : row.cells) texts.push_back(cell.text);
  }
  return out;
}

TEST(PageColumns, SharedRecordKeepsEachSearchAsAlone) {
  std::vector<TextSpan> tables;
  add_column_table(tables, 320, "R");
  add_column_table(tables, 50, "L");
  const std::vector<TextSpan> wide = {at("x", 0, 0, 12000), at("y", 50, 20, 100)};
  TableDetectionConfig relaxed;
  relaxed.column_tolerance = 10;
  relaxed.max_columns = 25;
  struct Case {
    const std::vector<TextSpan>* spans;
    std::size_t tables;
    std::size_t warnings;  // per search
  };
  const Case cases[] = {{&tables, 2, 0}, {&wide, 0, 1}};
  for (const Case& c : cases) {
    platform::log::CaptureSink sink(platform::log::Level::Warn);
    const auto alone = detect_page_columns(*c.spans, TableDetectionConfig{});
    const auto alone_relaxed = detect_page_columns(*c.spans, relaxed);
    const std::size_t alone_warnings = sink.records().size();
    AlignedTextShared shared{*c.spans, TableDetectionConfig{}.row_tolerance};
    const auto first = detect_page_columns(*c.spans, TableDetectionConfig{}, &shared);
    const auto second = detect_page_columns(*c.spans, relaxed, &shared);
    EXPECT_EQ(alone.size(), c.tables);
    EXPECT_EQ(table_texts(first), table_texts(alone));
    EXPECT_EQ(table_texts(second), table_texts(alone_relaxed));
    EXPECT_EQ(alone_warnings, 2 * c.warnings);
    EXPECT_EQ(sink.records().size(), 4 * c.warnings);
  }
  // A record made for other spans is not read.
  platform::log::CaptureSink sink(platform::log::Level::Warn);
  AlignedTextShared shared{wide, TableDetectionConfig{}.row_tolerance};
  EXPECT_TRUE(detect_page_columns(wide, TableDetectionConfig{}, &shared).empty());
  EXPECT_EQ(table_texts(detect_page_columns(tables, TableDetectionConfig{}, &shared)),
            table_texts(detect_page_columns(tables, TableDetectionConfig{})));
  EXPECT_EQ(sink.records().size(), 1u);
}

TEST(PageColumns, HostileSpansFinishAndFindNothing) {
  std::vector<TextSpan> lines, broken;
  for (int i = 0; i < 100000; ++i) {
    lines.push_back(at("x", static_cast<float>(i % 5000) * 2.0F, static_cast<float>(i) * -12.0F));
    const float bad[] = {testing::kNaN, testing::kInf, -testing::kInf};
    broken.push_back(at("7", bad[i % 3], i % 2 ? bad[(i + 1) % 3] : 5.0F, i % 5 ? 10.0F : bad[i % 3]));
  }
  EXPECT_TRUE(detect_page_columns(lines, TableDetectionConfig{}).empty());
  EXPECT_TRUE(detect_page_columns(broken, TableDetectionConfig{}).empty());
}

// Generated pages through the text extractor.

TEST(PageColumnsOnGeneratedPages, PriceTableWithBoldHeader) {
  testing::TextPagePdf pdf;
  const float xs[] = {72, 200, 328, 456};
  const std::vector<std::vector<std::string>> rows = {
      {"Item", "Qty", "Price", "Total"}, {"Apple", "3", "1.20", "3.60"}, {"Pear", "2", "0.80", "1.60"},
      {"Fig", "10", "0.25", "2.50"},     {"Kiwi", "4", "0.50", "2.00"},  {"Lime", "6", "0.30", "1.80"}};
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (std::size_t c = 0; c < 4; ++c) pdf.text(xs[c], 700 - 20 * static_cast<float>(r), rows[r][c], r == 0);
  auto doc = testing::open_bytes(pdf.build());
  ASSERT_TRUE(doc);
  const auto tables = detect_page_columns(testing::page_spans(*doc), TableDetectionConfig{});
  ASSERT_EQ(tables.size(), 1u);
  const ExtractedTable& t = tables[0];
  EXPECT_EQ(t.col_count, 4u);
  EXPECT_TRUE(t.has_header);
  ASSERT_EQ(t.rows.size(), 6u);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    ASSERT_EQ(t.rows[r].cells.size(), 4u) << r;
    for (std::size_t c = 0; c < 4; ++c) EXPECT_EQ(t.rows[r].cells[c].text, rows[r][c]);
  }
}

TEST(PageColumnsOnGeneratedPages, TwoProseColumnsAreNoTable) {
  testing::TextPagePdf pdf;
  for (int i = 0; i < 30; ++i) {
    const float y = 740 - 14 * static_cast<float>(i);
    // About 240 pt of Helvetica 10 each.
    pdf.text(50, y, "The quick brown fox jumps over the lazy dog ok");
    pdf.text(320, y, "Pack my box with five dozen liquor jugs again ok");
  }
  auto doc = testing::open_bytes(pdf.build());
  ASSERT_TRUE(doc);
  const auto spans = testing::page_spans(*doc);
  ASSERT_EQ(spans.size(), 60u);
  EXPECT_EQ(page_columns(spans).size(), 2u);
  EXPECT_TRUE(detect_page_columns(spans, TableDetectionConfig{}).empty());
}

}  // namespace
}  // namespace pdf_kolim
