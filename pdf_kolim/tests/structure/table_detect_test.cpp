// The detection driver: strategy routes, the horizontal-rule fallback and
// supplement, the text-column stage's filter, limits on hostile pages, and
// whole pages read through the extractors.
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "pdf_kolim/document.h"
#include "pdf_kolim/table.h"
#include "platform/log.h"
#include "structure/path_regions.h"
#include "structure/rule_fallback.h"
#include "structure/rule_separated_tables.h"
#include "structure/spatial_table_detector_driver.h"
#include "table_paths_util.h"
#include "table_test_util.h"
#include "text_page_pdf.h"

namespace pdf_kolim {
namespace {

using testing::box_path;
using testing::hline;
using testing::lattice;
using testing::vline;
using testing::words_in;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The box starts at (x, y) and is 10 high whatever the text, so a word's vertical centre is y + 5.
// The default width of 14 is a fixed figure rather than a measured one, and the width comparisons
// in later tests are worked out from it.
TextSpan word(std::string text, float x, float y, float width = 14) {
  TextSpan s;
  s.text = std::move(text);
  s.bbox = {x, y, width, 10};
  s.font_size = 10;
  return s;
}

// Rows of two-digit numbers in four left-aligned columns from y `top` down.
std::vector<TextSpan> number_rows(float top, int rows, float x0 = 100) {
  // `top` is the lower edge of the first row's boxes, so their text reaches up to top + 10. Three
  // rows from 680 sit at 680, 660 and 640, and the highest text ends at 690. Rules placed around
  // such a block have to clear both ends.
  std::vector<TextSpan> out;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < 4; ++c)
      out.push_back(word(std::to_string(10 + (r * 4 + c) % 90), x0 + 100.0F * static_cast<float>(c),
                         top - 20.0F * static_cast<float>(r)));
  return out;
}

// Settings other than the two strategies keep their defaults, so cases built here differ only in
// the route they select.
TableDetectionConfig routes(TableStrategy h, TableStrategy v) {
  TableDetectionConfig c;
  c.horizontal_strategy = h;
  c.vertical_strategy = v;
  return c;
}

// No paths are passed in the first loop, so there are no rulings to build a table from. One table
// therefore shows that the text-column stage ran, and zero shows that the pair kept it out.
TEST(TableDetect, StrategyPairsChooseTheRoute) {
  using S = TableStrategy;
  const std::vector<TextSpan> spans = number_rows(700, 5);
  struct Case {
    S h, v;
    bool column_stage;
  } cases[] = {
      {S::Lines, S::Text, false},  {S::Text, S::Lines, false},  {S::Lines, S::Hybrid, false},
      {S::Hybrid, S::Lines, false}, {S::Text, S::Hybrid, true}, {S::Hybrid, S::Text, true},
      {S::Hybrid, S::Hybrid, true}, {S::Text, S::Text, true},   {S::Lines, S::Lines, false},
      {static_cast<S>(7), S::Text, true},
  };
  // In the cases listed, a pair with Lines on either side gives no table, while the other pairs
  // give one. The cast value 7 names no listed strategy; paired with Text it must still reach the
  // column stage rather than be treated like Lines.
  for (const Case& c : cases) {
    const auto tables = SpatialTableDetector::detect(spans, {}, routes(c.h, c.v));
    EXPECT_EQ(tables.size(), c.column_stage ? 1u : 0u) << int(c.h) << "/" << int(c.v);
  }
  // The same spans that gave a table above must give none once the fallback is switched off, since
  // without paths no other stage has anything to work on.
  TableDetectionConfig no_fallback;
  no_fallback.text_column_fallback = false;
  EXPECT_TRUE(SpatialTableDetector::detect(spans, {}, no_fallback).empty());
  TableDetectionConfig disabled = routes(S::Text, S::Text);
  disabled.enabled = false;
  EXPECT_TRUE(SpatialTableDetector::detect(spans, {}, disabled).empty());
  const std::vector<float> xs{0, 100, 200, 300}, ys{0, 20, 40, 60};
  // A complete lattice without a single span yields no table under any of the listed pairs:
  // rulings alone are not enough.
  for (const Case& c : cases) EXPECT_TRUE(SpatialTableDetector::detect({}, lattice(xs, ys), routes(c.h, c.v)).empty());
}

TEST(TableDetect, RuledGridsComeFirstAndLinesOnlyFiltersThem) {
  const std::vector<float> xs{0, 100, 200, 300}, ys{0, 20, 40, 60};
  const auto tables = SpatialTableDetector::detect(words_in(xs, ys), lattice(xs, ys), {});
  ASSERT_EQ(tables.size(), 1u);
  // Four horizontal positions (0, 20, 40, 60) bound three rows.
  EXPECT_EQ(tables[0].rows.size(), 3u);
  // Lines only: ruled tables that all fail the filled-grid test give none.
  std::vector<TextSpan> sparse = words_in(xs, ys);
  // The fourth character of each word tells its column, so the texts from words_in must be at
  // least that long. Three words remain for nine cells, one filled cell in each row of three, and
  // that is too sparse for the filled-grid test.
  std::erase_if(sparse, [](const TextSpan& s) { return s.text[3] != '0'; });  // first column only
  EXPECT_TRUE(SpatialTableDetector::detect(sparse, lattice(xs, ys), routes(TableStrategy::Lines, TableStrategy::Lines))
                  .empty());
}

// Whether a grid counts as drawn depends on how many rules a vertical line crosses. Each variant
// copies `rules` and adds paths to the copy, so the cases don't affect one another.
TEST(TableDetect, HorizontalRuleFallbackOnlyWithoutDrawnGrid) {
  // Rules above, between and below a table of numbers.
  std::vector<TextSpan> spans = number_rows(680, 3);
  // The second block occupies 560 to 610, which leaves the rule at 620 in the gap below the first
  // block's lowest row at 640.
  for (auto& s : number_rows(600, 3)) spans.push_back(s);
  std::vector<ExtractedPath> rules{hline(700, 80, 520), hline(620, 80, 520), hline(540, 80, 520)};
  EXPECT_FALSE(horizontal_rule_fallback(spans, rules, {}).empty());
  auto crossing_two = rules;
  // Running from 610 to 710, this line meets the rules at 700 and 620 but not the one at 540. Two
  // crossings are enough to refuse the fallback.
  crossing_two.push_back(vline(90, 610, 710));
  EXPECT_TRUE(horizontal_rule_fallback(spans, crossing_two, {}).empty());
  auto crossing_one = rules;
  // From 690 to 710 only the rule at 700 is met, and one crossing still allows the fallback.
  crossing_one.push_back(vline(90, 690, 710));
  EXPECT_FALSE(horizontal_rule_fallback(spans, crossing_one, {}).empty());
  auto close_pair = rules;  // two rulings 1.5 pt apart count once
  close_pair.push_back(hline(701.5F, 80, 520));
  // This line meets both 700 and 701.5. Counted separately they would make two crossings, as in
  // crossing_two, and the fallback would be refused.
  close_pair.push_back(vline(90, 695, 705));
  EXPECT_FALSE(horizontal_rule_fallback(spans, close_pair, {}).empty());
  auto with_box = rules;
  // The box ends at y = 40, far below the lowest rule at 540, and touches neither text nor rules.
  // Its presence alone turns the fallback off.
  with_box.push_back(box_path(10, 10, 30, 30));
  EXPECT_TRUE(horizontal_rule_fallback(spans, with_box, {}).empty());
  // With no rows there is no median to take, and the result is 0.
  EXPECT_FLOAT_EQ(median_row_height({}), 0);
}

// accept_supplement_tables edits its first argument in place, removing the candidates it refuses.
// The size left in the vector is therefore the verdict.
TEST(TableDetect, SupplementCandidatesNearAndAlignedWithKeptTables) {
  ExtractedTable kept = testing::table_of({{"a"}}, 1);
  kept.bbox = Rect{100, 500, 300, 100};
  auto candidate_below = [](float gap) {
    ExtractedTable c = testing::table_of({{"x"}}, 1);
    // The candidate's top edge is 500 - gap, so `gap` is the clear distance below the kept table's
    // bottom edge at 500. With a gap of 20 the box runs from 420 to 480.
    c.bbox = Rect{100, 500 - gap - 60, 255, 60};  // 85 % of the kept width
    return c;
  };
  for (float gap : {30.0F, 20.0F}) {
    std::vector<ExtractedTable> candidates{candidate_below(gap)};
    accept_supplement_tables(candidates, std::vector{kept});
    EXPECT_EQ(candidates.size(), gap == 20.0F ? 1u : 0u) << gap;
  }
  ExtractedTable overlapping = testing::table_of({{"x"}}, 1);
  // This box runs from 480 to 540 and so covers the lowest 40 pt of the kept table. It matches in
  // left edge and width, which leaves the overlap as the reason for refusal.
  overlapping.bbox = Rect{100, 480, 300, 60};
  std::vector<ExtractedTable> candidates{overlapping};
  accept_supplement_tables(candidates, std::vector{kept});
  EXPECT_TRUE(candidates.empty());
}

TEST(TableDetect, ColumnTablesBesideKeptTables) {
  ExtractedTable kept = testing::table_of({{"a"}}, 1);
  kept.bbox = Rect{100, 500, 300, 100};
  // Three rows of two filled cells make a table that is acceptable in itself, so in the loop below
  // only the box decides.
  ExtractedTable c = testing::table_of({{"1", "2"}, {"3", "4"}, {"5", "6"}}, 2);
  struct Case {
    Rect box;
    bool fits;
  } cases[] = {
      {{100, 440, 300, 60}, true},   // shares the bottom edge
      {{150, 520, 100, 40}, false},  // inside
      {{50, 450, 400, 200}, false},  // contains
      {{390, 590, 50, 50}, false},   // overlaps a corner
  };
  for (const Case& k : cases) {
    c.bbox = k.box;
    EXPECT_EQ(fits_beside_kept_tables(c, std::vector{kept}), k.fits) << k.box.x;
  }
  // Without a box the position can't be compared, and the table is refused even when nothing has
  // been kept.
  c.bbox.reset();
  EXPECT_FALSE(fits_beside_kept_tables(c, {}));
  // Nothing is kept here either, so the refusal comes from the table itself, which has two rows
  // where the accepted one had three.
  ExtractedTable two_rows = testing::table_of({{"1", "2"}, {"3", "4"}}, 2);
  two_rows.bbox = Rect{0, 0, 10, 10};
  EXPECT_FALSE(fits_beside_kept_tables(two_rows, {}));
}

TEST(TableDetect, RuleSeparatedBandsAndStackedMerges) {
  // Rules of 99 pt are ignored.
  std::vector<TextSpan> spans = number_rows(680, 4);
  // A ruling is given as its y followed by its two x ends, so 80 to 179 is 99 pt long. The same
  // two heights with longer rules find the table next.
  EXPECT_TRUE(detect_rule_separated_tables(spans, std::vector<Ruling>{{700, 80, 179}, {600, 80, 179}}, {}).empty());
  auto found = detect_rule_separated_tables(spans, std::vector<Ruling>{{700, 80, 520}, {600, 80, 520}}, {});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].rows.size(), 4u);
  // Text past the rules' extent: 40 % of the band's text width skips it,
  // 25 % does not; a band of single letters is skipped.
  for (auto [outside_width, found_table] : {std::pair{150.0F, false}, std::pair{75.0F, true}}) {
    std::vector<TextSpan> wide = spans;
    wide.push_back(word("outside", 600, 650, outside_width));
    EXPECT_EQ(detect_rule_separated_tables(wide, std::vector<Ruling>{{700, 80, 520}, {600, 80, 520}}, {}).size(),
              found_table ? 1u : 0u)
        << outside_width;
  }
  std::vector<TextSpan> letters = spans;
  // Sixteen spans become the letters A to P with their positions unchanged, so the band is skipped
  // for its text and not for its layout.
  for (std::size_t k = 0; k < letters.size(); ++k) letters[k].text = std::string(1, static_cast<char>('A' + k));
  EXPECT_TRUE(detect_rule_separated_tables(letters, std::vector<Ruling>{{700, 80, 520}, {600, 80, 520}}, {}).empty());
  // Stacked tables: left edges 1.5 apart, widths 2.0 apart, gap 5 / 7 with limit 6.
  for (float gap : {5.0F, 7.0F}) {
    ExtractedTable upper = testing::table_of({{"a", "b", "c"}}, 3);
    upper.bbox = Rect{100, 500, 300, 40};
    ExtractedTable lower = testing::table_of({{"d", "e", "f"}}, 3);
    lower.bbox = Rect{101.5F, 500 - gap - 40, 302, 40};
    // The lower table is passed first, so merging must not rely on the caller giving tables from
    // the top down. The left edges and widths stay within the 2 passed here, leaving the gap to
    // decide: 5 is under the limit of 6 and 7 is over it.
    EXPECT_EQ(merge_stacked_tables({lower, upper}, 2, 6).size(), gap == 5.0F ? 1u : 2u) << gap;
  }
}

// The warning texts, for the hostile pages.
bool warned(const platform::log::CaptureSink& sink, std::string_view text) { return sink.contains(text); }

// Several blocks below check no result and pass by returning at all. A change that lets the work
// grow with the product of the input sizes would show up here as a very slow test.
TEST(TableDetect, HostilePagesStayBounded) {
  // The numbers start at x = 1000. In the second block this places them clear of the rulings,
  // which end at 900.
  std::vector<TextSpan> table = number_rows(700, 6, 1000);
  {
    std::vector<ExtractedPath> paths;
    for (int k = 0; k < 10'000; ++k) paths.push_back(hline(static_cast<float>(k), 0, 5000));
    for (int k = 0; k < 10'000; ++k) paths.push_back(vline(static_cast<float>(k) * 0.5F, 0, 5000));
    platform::log::CaptureSink sink(platform::log::Level::Warn);
    SpatialTableDetector::detect(table, paths, {});
    EXPECT_TRUE(warned(sink, "Table detection: 20000 paths exceed the limit of 5000; ruled and region methods skipped"));
  }
  {
    std::vector<ExtractedPath> paths;
    // 2500 lines each way make exactly 5000 paths, which does not exceed the path limit, so the
    // crossing limit is the one reached. About 2476 horizontals lie within the verticals' height,
    // giving some six million crossings.
    for (int k = 0; k < 2'500; ++k) paths.push_back(hline(4.0F * static_cast<float>(k), 0, 900));
    for (int k = 0; k < 2'500; ++k) paths.push_back(vline(0.36F * static_cast<float>(k), 0, 9900));
    platform::log::CaptureSink sink(platform::log::Level::Warn);
    const auto tables = SpatialTableDetector::detect(table, paths, {});
    EXPECT_TRUE(warned(sink, "Ruled table detection: more than 100000 ruling crossings; skipped"));
    // Giving up on the rulings must not end detection: the text-column stage still runs and finds
    // the six rows.
    ASSERT_EQ(tables.size(), 1u);  // the aligned numbers right of the lines
    EXPECT_EQ(tables[0].rows.size(), 6u);
  }
  {
    std::vector<ExtractedPath> boxes;
    // Again exactly 5000 paths, so the boxes are not dropped by count. They stack without gaps,
    // each beginning where the one below ends.
    for (int k = 0; k < 5'000; ++k) boxes.push_back(box_path(50, 10.0F * static_cast<float>(k), 400, 10, true));
    std::vector<TextSpan> spans;
    // Four words to a line and 5000 lines only 2.5 pt apart. Words are 10 high, so neighbouring
    // lines overlap heavily and rows are hard to tell apart.
    for (int k = 0; k < 20'000; ++k)
      spans.push_back(word(std::to_string(k % 100), 60.0F + 90.0F * static_cast<float>(k % 4),
                           2.5F * static_cast<float>(k / 4)));
    SpatialTableDetector::detect(spans, boxes, {});
    SpatialTableDetector::detect(spans, boxes, routes(TableStrategy::Lines, TableStrategy::Lines));
  }
  {
    // An infinite width from a left edge at minus infinity has a right edge of NaN, so odd values
    // can arise from sums even where no input is NaN.
    std::vector<ExtractedPath> odd{box_path(kNaN, 0, 10, 10), box_path(0, 0, kInf, 10), box_path(-kInf, 0, kInf, 20),
                                   hline(kNaN, 0, 100), vline(kInf, 0, 100), hline(10, -kInf, kInf),
                                   box_path(0, 0, -50, -50), vline(50, kNaN, 100)};
    // A well-formed lattice with its words is mixed in so that the stages have something real to
    // process beside the odd values, instead of stopping early for lack of input.
    for (auto& p : lattice({0, 100, 200}, {0, 20, 40})) odd.push_back(p);
    std::vector<TextSpan> spans = words_in({0, 100, 200}, {0, 20, 40});
    spans.push_back(word("nan", kNaN, kNaN));
    spans.push_back(word("inf", kInf, -kInf, kInf));
    spans.push_back(word("neg", 50, 10, -30));
    for (TableStrategy h : {TableStrategy::Lines, TableStrategy::Text, TableStrategy::Hybrid})
      for (TableStrategy v : {TableStrategy::Lines, TableStrategy::Text, TableStrategy::Hybrid})
        SpatialTableDetector::detect(spans, odd, routes(h, v));
  }
}

// Through the extractors: the page's spans and its table-primitive paths.
struct Page {
  std::vector<TextSpan> spans;
  std::vector<ExtractedPath> paths;
};

Page read_page(PdfDocument& doc, std::uint64_t index = 0) {
  Page page;
  auto spans = doc.extract_raw_spans(index, {}, {}, {});
  // A function that returns a value can't use the ASSERT macros, which return without one.
  // Failures are recorded with EXPECT, and the `if` keeps a failed result from being dereferenced.
  EXPECT_TRUE(spans);
  if (spans) page.spans = std::move(*spans);
  auto paths = doc.extract_paths(index);
  EXPECT_TRUE(paths);
  if (paths)
    for (ExtractedPath& p : *paths)
      if (is_table_primitive(p)) page.paths.push_back(std::move(p));
  return page;
}

Page read_built(const testing::TextPagePdf& pdf) {
  auto doc = PdfDocument::from_bytes(pdf.build());
  EXPECT_TRUE(doc);
  // If the document can't be opened the caller gets an empty page, and its own checks on the table
  // count then fail as well.
  if (!doc) return {};
  return read_page(**doc);
}

TEST(TableDetect, RuledGridPageThroughTheExtractors) {
  testing::TextPagePdf pdf;
  // Each ruling is a stroked path of its own. Together they draw three columns of 100 and three
  // rows of 20 between (100, 640) and (400, 700).
  for (int x : {100, 200, 300, 400}) pdf.content += fmt::format("{} 640 m {} 700 l S\n", x, x);
  for (int y : {640, 660, 680, 700}) pdf.content += fmt::format("100 {} m 400 {} l S\n", y, y);
  const char* words[3][3] = {{"Name", "Age", "City"}, {"Ann", "31", "Oslo"}, {"Bob", "42", "Rome"}};
  // PDF y grows upwards, so subtracting 20 per row puts row 0 at the top. The text starts at 138,
  // 238 and 338, inside the cells.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) pdf.text(150.0F + 100.0F * c - 12, 686.0F - 20.0F * r, words[r][c]);
  const Page page = read_built(pdf);
  auto tables = SpatialTableDetector::detect(page.spans, page.paths, {});
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(tables[0].rows.size(), 3u);
  EXPECT_EQ(tables[0].col_count, 3u);
  // The first row is written by the same call as the others, and wording such as "Name" alone does
  // not make it a header.
  EXPECT_FALSE(tables[0].has_header);
  EXPECT_EQ(tables[0].rows[0].cells[0].text, "Name");
  EXPECT_EQ(tables[0].rows[2].cells[2].text, "Rome");
  auto text_only = SpatialTableDetector::detect(page.spans, page.paths, rectangle_table_detection_config());
  ASSERT_EQ(text_only.size(), 1u);
  ASSERT_TRUE(text_only[0].bbox);
  const Rect& b = *text_only[0].bbox;
  // The text-based table must stay inside the drawn grid, which catches a box that has grown
  // beyond the words it holds.
  EXPECT_TRUE(b.x >= 100 && b.y >= 640 && b.x + b.width <= 400 && b.y + b.height <= 700);
}

TEST(TableDetect, RulesOnlyAboveAndBelowThroughTheExtractors) {
  // The result must be the same with and without the rules: four number rows and the heading row
  // make five either way.
  for (bool rules : {true, false}) {
    testing::TextPagePdf pdf;
    // The rules lie at 715 and 610, above the heading line at 700 and below the last row at 620,
    // with none between the rows.
    if (rules) pdf.content += "60 715 m 520 715 l S\n60 610 m 520 610 l S\n";
    for (int c = 0; c < 4; ++c) pdf.text(100.0F + 100.0F * c, 700, fmt::format("Q{}", c + 1), true);
    // The numbers run from 11 to 65 without repeats and always have two digits.
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) pdf.text(100.0F + 100.0F * c, 680.0F - 20.0F * r, std::to_string(11 + 17 * r + c));
    const Page page = read_built(pdf);
    auto tables = SpatialTableDetector::detect(page.spans, page.paths, {});
    ASSERT_EQ(tables.size(), 1u) << rules;
    EXPECT_EQ(tables[0].rows.size(), 5u) << rules;
    EXPECT_TRUE(tables[0].has_header) << rules;
  }
}

TEST(TableDetect, GoogleDocFixtureHasOneCapitalTable) {
  // The path is relative to the working directory, so a run started elsewhere skips this test
  // rather than failing it.
  const std::filesystem::path path = "../shared/fixtures/pdf/011-google-doc-document_google-doc-document.pdf";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "fixture folder not present";
  auto doc = PdfDocument::open(path);
  // The document is dereferenced next, so a failed open has to end the test here.
  ASSERT_TRUE(doc);
  const Page page = read_page(**doc);
  auto tables = SpatialTableDetector::detect(page.spans, page.paths, {});
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(tables[0].col_count, 6u);
  EXPECT_GE(tables[0].rows.size(), 5u);
  const std::vector<std::string> capital{"Capital", "Jakarta", "Berlin", "Vienna", "Paris", "Vatican City"};
  bool found = false;
  for (const TableRow& row : tables[0].rows) {
    std::vector<std::string> texts;
    for (const TableCell& c : row.cells) texts.push_back(c.text);
    // A row matches only if all six cells agree in text and order. Its place in the table is left
    // open.
    found = found || texts == capital;
  }
  EXPECT_TRUE(found) << fmt::format("{}", fmt::join(testing::texts_of(tables[0]).front(), "|"));
}

}  // namespace
}  // namespace pdf_kolim
