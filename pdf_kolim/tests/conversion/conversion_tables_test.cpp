// The tables of a page for the converters: tagged Table elements first,
// then the spatial detector over table primitives and word spans, with the
// busy-page, right-to-left, tagged-document and relaxed-retry rules; the
// per-page Table map on hostile trees; a page's tables under the caller's
// settings and its lines inside a rectangle.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "document/tables/conversion_table_steps.h"
#include "pdf_kolim/conversion_options.h"
#include "pdf_kolim/document.h"
#include "pdf_kolim/words.h"
#include "pipeline/converters/markdown_table.h"
#include "platform/log.h"
#include "structure/page_columns.h"
#include "structure/path_regions.h"
#include "structure/structure_tables.h"
#include "table_paths_util.h"
#include "table_test_util.h"
#include "text_page_pdf.h"

namespace pdf_kolim {
namespace {

using platform::log::CaptureSink;
using platform::log::Level;
using testing::box_path;
using testing::line_path;

// Compared as a whole message, so the page number in it ties the test to an input whose page_index
// is left at its default.
constexpr std::string_view kNoRulings = "No ruling lines on page 0 \u2014 using text-only spatial fallback (issue #486)";

// The point is the middle of the word's box, not its corner: a one-letter word at (100, 500)
// covers x 97 to 103 and y 495 to 505, which the expected boxes below depend on.
TextSpan word(std::string text, float x, float y) { return testing::centred(std::move(text), x, y); }

// `count` spans of which the first `rtl` hold a Hebrew letter.
std::vector<TextSpan> spans_with_rtl(std::size_t count, std::size_t rtl) {
  // Spans fill rows of 80, 5 apart, with rows 12 apart going down: span 79 sits at x 445 on y 700
  // and span 80 starts again at x 50 on y 688.
  std::vector<TextSpan> out;
  for (std::size_t i = 0; i < count; ++i)
    out.push_back(word(i < rtl ? "\xD7\x90" : "a", 50.0F + 5.0F * static_cast<float>(i % 80),
                       700.0F - 12.0F * static_cast<float>(i / 80)));
  return out;
}

// Squares of 8 on a pitch of 12 leave gaps of 4, so no two touch. With 45 to a row, 1501 of them
// end below y 420, clear of the words the busy-page test places at y 700.
std::vector<ExtractedPath> boxes(std::size_t count) {
  std::vector<ExtractedPath> out;
  for (std::size_t i = 0; i < count; ++i)
    out.push_back(box_path(10.0F + 12.0F * static_cast<float>(i % 45), 10.0F + 12.0F * static_cast<float>(i / 45), 8, 8));
  return out;
}

std::vector<ExtractedTable> run(SpatialTableInput input) { return spatial_conversion_tables(input); }

TEST(ConversionTableSteps, TablePrimitives) {
  struct Case {
    ExtractedPath path;
    bool kept;
  };
  const std::vector<Case> cases = {
      {line_path(100, 500, 200, 500, 0.5F), true},   // horizontal rule, 0.5 thick
      {line_path(100, 500, 100, 560, 0.5F), true},   // vertical rule
      {box_path(10, 10, 3, 3), false},               // no side above 5
      {box_path(10, 10, 20, 15), true},              // cell
      {box_path(0, 0, 1200, 20), false},             // wider than a cell, too thick for a rule
      {box_path(10, 10, -20, -15), true},            // sizes taken as absolute values
      {line_path(100, 500, 104, 500, 0.5F), false},  // too short for a rule
  };
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(is_table_primitive(cases[i].path), cases[i].kept) << i;
  std::vector<ExtractedPath> mixed = {cases[0].path, cases[2].path, cases[3].path};
  // The 3 x 3 box is the one that falls out of the three.
  EXPECT_EQ(table_primitives(mixed).size(), 2u);
  // A list given up keeps the same paths in the same order.
  std::vector<ExtractedPath> all;
  for (const Case& c : cases) all.push_back(c.path);
  // The span overload copies from a list the caller keeps, while the one below takes a list given
  // up. Comparing them index by index pins the order as well as the selection.
  const std::vector<ExtractedPath> copied = table_primitives(std::span<const ExtractedPath>(all));
  const std::vector<ExtractedPath> moved = table_primitives(std::vector<ExtractedPath>(all));
  ASSERT_EQ(moved.size(), copied.size());
  for (std::size_t i = 0; i < moved.size(); ++i) {
    EXPECT_EQ(moved[i].bbox.x, copied[i].bbox.x) << i;
    EXPECT_EQ(moved[i].bbox.width, copied[i].bbox.width) << i;
    EXPECT_EQ(moved[i].operations.size(), copied[i].operations.size()) << i;
  }
}

// An empty page has a share of 0 rather than a division by zero. The positive texts put the
// deciding letter first, after ASCII, after a broken sequence and after a long ASCII run, so a
// scan that stops early or skips too far misses it. Some literals are split in two because a hex
// escape would otherwise swallow the letters a to f that follow it.
TEST(ConversionTableSteps, RightToLeftShare) {
  EXPECT_EQ(rtl_span_share({}), 0.0F);
  for (const char* text : {"\xD7\x90", "x\xD8\xA7", "\xEF\xB9\xB0", "\xE0\xA2\xA0", "ab \xE0" "cd \xD7\x90",
                           "a run of ASCII longer than one word \xD7\x90"}) {
    TextSpan s;
    s.text = text;
    EXPECT_TRUE(span_has_rtl_text(s)) << text;
  }
  TextSpan latin;
  latin.text = "abc \xEF\xAC\x9D";  // U+FB1D lies outside the counted blocks
  EXPECT_FALSE(span_has_rtl_text(latin));
  latin.text = "\xD7" "a\xFF\xD8";  // broken sequences around ASCII
  EXPECT_FALSE(span_has_rtl_text(latin));
  EXPECT_FLOAT_EQ(rtl_span_share(spans_with_rtl(4, 1)), 0.25F);
}

// Three layers are checked: the defaults for a conversion, the caller's own settings, and the
// relaxed variant used for a retry.
TEST(ConversionTableSteps, DetectorSettings) {
  ConversionOptions options;
  const TableDetectionConfig plain = conversion_table_config(options, false);
  EXPECT_EQ(plain.min_filled_cells, 4u);
  EXPECT_EQ(plain.max_columns, 15u);
  EXPECT_FLOAT_EQ(plain.column_tolerance, 15.0F);
  EXPECT_FLOAT_EQ(plain.column_merge_distance, 25.0F);
  EXPECT_EQ(plain.horizontal_strategy, TableStrategy::Hybrid);
  EXPECT_FALSE(plain.text_column_fallback);
  EXPECT_TRUE(conversion_table_config(options, true).text_column_fallback);

  TableDetectionConfig own;
  // Every value differs from the default, so a field taken from the wrong source is noticed. The
  // flag is set to false here and requested as true in the call, which shows that the argument
  // wins.
  own.min_filled_cells = 9;
  own.row_tolerance = 1.5F;
  own.text_column_fallback = false;
  options.table_detection = own;
  const TableDetectionConfig used = conversion_table_config(options, true);
  EXPECT_EQ(used.min_filled_cells, 9u);
  EXPECT_FLOAT_EQ(used.row_tolerance, 1.5F);
  EXPECT_TRUE(used.text_column_fallback);  // only the road's flag changes

  const TableDetectionConfig relaxed = relaxed_table_config(plain);
  EXPECT_EQ(relaxed.max_columns, 25u);
  EXPECT_FLOAT_EQ(relaxed.column_tolerance, 10.0F);
  EXPECT_FLOAT_EQ(relaxed.column_merge_distance, 30.0F);
  EXPECT_EQ(relaxed.min_filled_cells, plain.min_filled_cells);
  // Relaxing may only loosen. These settings are already looser than the relaxed values of 25, 10
  // and 30, so the larger column limit, the smaller tolerance and the larger merge distance
  // survive.
  TableDetectionConfig wide = plain;
  wide.max_columns = 40;
  wide.column_tolerance = 4.0F;
  wide.column_merge_distance = 50.0F;
  const TableDetectionConfig kept = relaxed_table_config(wide);
  EXPECT_EQ(kept.max_columns, 40u);
  EXPECT_FLOAT_EQ(kept.column_tolerance, 4.0F);
  EXPECT_FLOAT_EQ(kept.column_merge_distance, 50.0F);
}

// A single row is refused even when all its cells are filled, while the 2 x 2 table passes
// although each of its cells starts in lower case.
TEST(ConversionTableSteps, KeptTablesArePlausibleAndNotProse) {
  EXPECT_TRUE(is_kept_conversion_table(testing::table_of({{"a", "b"}, {"c", "d"}}, 2)));
  EXPECT_FALSE(is_kept_conversion_table(testing::table_of({{"a", "b"}}, 2)));
  // 12 filled cells: 4 starting lower case is prose, 3 is not.
  auto grid = [](int lower) {
    std::vector<std::vector<std::string>> rows(4, std::vector<std::string>(3));
    // Cell i goes to row i / 3 and column i % 3, so the lower-case words fill the grid from the
    // top left. Four of 12 is a third, three of 12 a quarter; the limit lies between them.
    for (int i = 0; i < 12; ++i) rows[i / 3][i % 3] = i < lower ? "word" : "Word";
    return testing::table_of(rows, 3);
  };
  EXPECT_FALSE(is_kept_conversion_table(grid(4)));
  EXPECT_TRUE(is_kept_conversion_table(grid(3)));
}

// The box is the union of the spans whose mcid one of the cells names. "a" covers 97 to 103 by 495
// to 505 and "d" 197 to 203 by 475 to 485, which gives x 97, y 475, width 106 and height 30. The
// span with mcid 7 belongs to no cell; counting it would pull the box out to x 403.
TEST(ConversionTableSteps, StructureTableBoxFromCellSpans) {
  ExtractedTable t = testing::table_of({{"a", "b"}, {"c", "d"}}, 2);
  t.rows[0].cells[0].mcids = {1};
  t.rows[1].cells[1].mcids = {2};
  std::vector<TextSpan> spans = {word("a", 100, 500), word("d", 200, 480), word("x", 400, 100)};
  spans[0].mcid = 1;
  spans[1].mcid = 2;
  spans[2].mcid = 7;
  fill_structure_table_box(t, spans);
  ASSERT_TRUE(t.bbox);
  EXPECT_FLOAT_EQ(t.bbox->x, 97.0F);
  EXPECT_FLOAT_EQ(t.bbox->y, 475.0F);
  EXPECT_FLOAT_EQ(t.bbox->width, 106.0F);
  EXPECT_FLOAT_EQ(t.bbox->height, 30.0F);

  // Without a matching span the box stays unset, so a caller can tell "no position" from an empty
  // rectangle at the origin.
  ExtractedTable unmatched = testing::table_of({{"a", "b"}}, 2);
  unmatched.rows[0].cells[0].mcids = {9};
  fill_structure_table_box(unmatched, spans);
  EXPECT_FALSE(unmatched.bbox);
}

TEST(ConversionTableSpatial, BusyPagesSkipTheSweep) {
  const std::vector<TextSpan> spans = {word("A", 100, 700), word("B", 200, 700)};
  // The limit itself is still allowed: 1500 paths are swept and 1501 are not. What the sweep finds
  // among 1500 is left open, since only the skip matters here.
  for (std::size_t count : {1501u, 1500u}) {
    const std::vector<ExtractedPath> paths = boxes(count);
    CaptureSink capture(Level::Debug);
    SpatialTableInput in;
    in.spans = spans;
    in.primitives = paths;
    // Keeps the text fallback out of the way, so the empty result at 1501 paths cannot be refilled
    // from the words.
    in.config.text_column_fallback = false;
    const auto tables = run(in);
    const bool skipped = capture.contains("Page 0 has 1501 line/rect paths (> 1500) \u2014 skipping spatial table sweep");
    EXPECT_EQ(skipped, count == 1501) << count;
    if (count == 1501) {
      EXPECT_TRUE(tables.empty());
    }
  }
}

// With no path on the page, the plain-text road gives up without a message, while the Markdown
// road announces the text-only fallback. Its result is ignored because two words say little about
// tables.
TEST(ConversionTableSpatial, PagesWithoutRulings) {
  const std::vector<TextSpan> spans = {word("A", 100, 700), word("B", 200, 700)};
  {
    CaptureSink capture(Level::Debug);
    SpatialTableInput in;
    in.spans = spans;
    in.config.text_column_fallback = false;  // the plain-text road
    EXPECT_TRUE(run(in).empty());
    EXPECT_FALSE(capture.contains("No ruling lines"));
  }
  {
    CaptureSink capture(Level::Debug);
    SpatialTableInput in;
    in.spans = spans;
    in.config.text_column_fallback = true;  // the Markdown road
    (void)run(in);
    // Searches for an equal message rather than a fragment, so any change to the wording fails.
    const auto messages = capture.messages();
    EXPECT_NE(std::find(messages.begin(), messages.end(), std::string(kNoRulings)), messages.end());
  }
}

TEST(ConversionTableSpatial, TextModesNeedNoRulings) {
  // Three aligned columns of four rows, no path at all, plain-text road.
  std::vector<TextSpan> spans;
  const char* cells[4][3] = {{"Item", "Qty", "Price"}, {"Pen", "2", "1.50"}, {"Ink", "5", "3.25"}, {"Pad", "1", "2.00"}};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c) spans.push_back(word(cells[r][c], 100.0F + 120.0F * c, 700.0F - 20.0F * r));
  // No primitives are set, and the fallback flag is off. Only the two Text strategies can let the
  // detector run, which is why the missing-rulings message must not appear either.
  SpatialTableInput in;
  in.spans = spans;
  in.config.text_column_fallback = false;
  in.config.horizontal_strategy = TableStrategy::Text;
  in.config.vertical_strategy = TableStrategy::Text;
  CaptureSink capture(Level::Debug);
  const auto tables = run(in);
  EXPECT_FALSE(capture.contains("No ruling lines"));
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(tables[0].col_count, 3u);
}

// The page is declined when more than 30 percent of its spans are right-to-left and table
// primitives are few. With 100 spans the counts read as percentages: 31 declines, 30 does not.
TEST(ConversionTableSpatial, RightToLeftPagesWithFewPrimitives) {
  struct Case {
    std::size_t rtl;
    bool declined;
  };
  for (const Case c : {Case{31, true}, Case{30, false}}) {
    const std::vector<TextSpan> spans = spans_with_rtl(100, c.rtl);
    // One horizontal rule: enough that the page is not without primitives, too little to count as
    // a ruled table.
    const std::vector<ExtractedPath> paths = {line_path(50, 300, 400, 300)};
    CaptureSink capture(Level::Debug);
    SpatialTableInput in;
    in.spans = spans;
    in.primitives = paths;
    in.config.text_column_fallback = true;
    const auto tables = run(in);
    // The run of 22 spaces is part of the logged text and is built separately so that its length
    // can be read; one space more or less and the match fails.
    const std::string declined = fmt::format(
        "Declining spatial table detection on page 0 \u2014 31% RTL spans and{}only 1 table primitives",
        std::string(22, ' '));
    EXPECT_EQ(capture.contains(declined), c.declined) << c.rtl;
    // The message above names 31 percent, so at 30 it would be absent even if the page were
    // declined with another figure. The shorter fragment closes that gap.
    EXPECT_EQ(capture.contains("Declining"), c.declined) << c.rtl;
    if (c.declined) {
      EXPECT_TRUE(tables.empty());
    }
  }
}

TEST(ConversionTableSpatial, RightToLeftWordsSkipTheRelaxedRetry) {
  // The word share decides, whether counted as the words were made or read
  // from their texts.
  struct Case {
    std::size_t rtl;
    bool counted;
    bool skipped;
  };
  // The page's own spans hold no right-to-left text, so the earlier refusal by span share cannot
  // fire and whatever is skipped follows from the words.
  const std::vector<TextSpan> spans = spans_with_rtl(100, 0);
  for (const Case c : {Case{31, true, true}, Case{31, false, true}, Case{30, true, false}, Case{30, false, false}}) {
    const std::vector<TextSpan> words = spans_with_rtl(100, c.rtl);
    CaptureSink capture(Level::Debug);
    SpatialTableInput in;
    in.spans = spans;
    in.word_spans = words;
    // When the count is left unset, the share has to come from reading the texts. Both ways must
    // agree on each side of the limit.
    if (c.counted) in.rtl_word_spans = c.rtl;
    in.config.text_column_fallback = true;
    (void)run(in);
    EXPECT_EQ(capture.contains("Text-only spatial fallback skipped for page 0 \u2014 31% RTL spans (threshold 30%)"),
              c.skipped)
        << c.rtl << " " << c.counted;
    EXPECT_EQ(capture.contains("RTL spans (threshold"), c.skipped) << c.rtl << " " << c.counted;
  }
}

// The flag alone is enough, as no tree is handed over. Page 3 is used so that the number in the
// message is known to come from the input, not from a default.
TEST(ConversionTableSpatial, TaggedDocumentsNeverRunTheRelaxedRetry) {
  const std::vector<TextSpan> spans = {word("A", 100, 700), word("B", 200, 700)};
  CaptureSink capture(Level::Debug);
  SpatialTableInput in;
  in.page_index = 3;
  in.spans = spans;
  in.config.text_column_fallback = true;
  in.has_structure_tree = true;
  EXPECT_TRUE(run(in).empty());
  EXPECT_TRUE(capture.contains(
      "Text-only spatial fallback skipped for page 3 \u2014 document has a structure tree (tagged PDF)"));
  // Neither the filtering of spans nor the retry may leave a trace: the refusal comes before both,
  // not after a result has been thrown away.
  EXPECT_FALSE(capture.contains("Text fallback"));
  EXPECT_FALSE(capture.contains("relaxed"));
}

TEST(ConversionTableSpatial, RelaxedRetryKeepsOnlyTablesOfThreeRows) {
  // Two aligned rows: the column detector finds them, the retry drops
  // anything under three rows.
  std::vector<TextSpan> spans;
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c)
      spans.push_back(word(fmt::format("R{}C{}", r, c), 100.0F + 120.0F * c, 700.0F - 20.0F * r));
  // A single vertical rule is no grid, but its extent from 670 to 710 gives the band in which
  // words are considered. The rows at 700 and 680 both lie inside it, hence 6 spans filtered to 6.
  const std::vector<ExtractedPath> verticals = {line_path(60, 670, 60, 710)};
  CaptureSink capture(Level::Debug);
  SpatialTableInput in;
  in.spans = spans;
  in.primitives = verticals;
  in.config.text_column_fallback = true;
  EXPECT_TRUE(run(in).empty());
  EXPECT_TRUE(capture.contains("Text fallback (page 0): V-lines Y=[670.0,710.0] \u2014 filtered 6 spans to 6"))
      << fmt::format("{}", fmt::join(capture.messages(), " | "));
  // The same spans and relaxed settings go straight to the column detector. Its finding of one
  // two-row table shows that the empty result above comes from the three-row minimum and not from
  // a failed detection.
  const auto found = detect_page_columns(spans, relaxed_table_config(in.config));
  EXPECT_FALSE(capture.contains("relaxed fallback found"));
  // The column detector alone does find the two-row table.
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].rows.size(), 2u);
}

// Per-page Table map over hostile trees.
StructElem element(StructType::Kind kind, std::vector<StructChild> kids = {}, std::optional<std::uint32_t> page = {}) {
  StructElem e;
  e.struct_type = StructType(kind);
  e.kids = std::move(kids);
  // An element without a page leaves this empty, which differs from naming page 0.
  e.page = page;
  return e;
}

// The Table starts at the core and each round wraps one more Div around it, so a depth of 0 is the
// bare Table. The Divs name no page; only the Table does. Each new Div is complete before the
// assignment replaces the element that was moved into it.
StructElem nested_table_at(std::size_t depth) {
  StructElem e = element(StructType::Kind::Table, {}, 0);
  for (std::size_t i = 0; i < depth; ++i) e = element(StructType::Kind::Div, {StructChild(std::move(e))});
  return e;
}

TEST(TableElementsByPage, DepthLimitAndTablesOnEveryPage) {
  // The limit is inclusive: a Table exactly that many levels down is found, one level further it
  // is ignored. A depth of 1000 shows that a far deeper tree also ends in an empty map.
  for (std::size_t depth : {kTableWalkDepthLimit, kTableWalkDepthLimit + 1, std::size_t{1000}}) {
    StructureTableMap map;
    const StructElem root = nested_table_at(depth);
    collect_table_elements_by_page(root, map);
    EXPECT_EQ(map.size(), depth <= kTableWalkDepthLimit ? 1u : 0u) << depth;
  }
  MarkedContentRef on_page_two;
  on_page_two.mcid = 4;
  on_page_two.page = 2;
  // The inner Table names page 7, which nothing else does, so a walk that entered it as a table of
  // its own would add a third page.
  StructElem inner = element(StructType::Kind::Table, {}, 7);
  StructElem table = element(StructType::Kind::Table, {StructChild(on_page_two), StructChild(std::move(inner))}, 0);
  StructElem root = element(StructType::Kind::Document, {StructChild(std::move(table))});
  StructureTableMap map;
  collect_table_elements_by_page(root, map);
  ASSERT_EQ(map.size(), 2u);  // pages 0 and 2: the inner table is not visited on its own
  EXPECT_EQ(map.at(0).size(), 1u);
  // The outer Table is filed under its own page and under the page of its marked content, as the
  // same entry both times.
  EXPECT_EQ(map.at(0).front(), map.at(2).front());
}

// Generated pages.
std::string ruled_grid_content() {
  // Four horizontal and four vertical rules make three rows and three columns, each cell 100 wide
  // and 20 high. The lines meet at their ends, so the outer border is closed.
  std::string c = "0.5 w\n";
  for (float y : {700.0F, 680.0F, 660.0F, 640.0F}) c += fmt::format("100 {} m 400 {} l S\n", y, y);
  for (float x : {100.0F, 200.0F, 300.0F, 400.0F}) c += fmt::format("{} 640 m {} 700 l S\n", x, x);
  return c;
}

testing::TextPagePdf ruled_grid_page() {
  testing::TextPagePdf pdf;
  pdf.content = ruled_grid_content();
  const char* cells[3][3] = {{"A", "B", "C"}, {"1", "2", "3"}, {"4", "5", "6"}};
  // Each text starts 45 right of its cell's left rule and 6 above its lower one: the first row
  // lies between 680 and 700 and its text at 686. Moving the grid means moving these numbers too.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) pdf.text(145.0F + 100.0F * c, 686.0F - 20.0F * r, cells[r][c]);
  return pdf;
}

TEST(ConversionTablesOnGeneratedPages, RuledGridBecomesOneMarkdownTable) {
  auto doc = testing::open_bytes(ruled_grid_page().build());
  ASSERT_TRUE(doc);
  const std::vector<TextSpan> spans = testing::page_spans(*doc);
  // On a fully ruled page the choice of road must make no difference.
  for (bool markdown_road : {true, false}) {
    const auto tables = doc->conversion_tables(0, spans, ConversionOptions{}, markdown_road);
    ASSERT_EQ(tables.size(), 1u) << markdown_road;
    const std::string md = render_markdown_table(tables[0], ConverterOptions{});
    // Cuts out the first two lines with their line ends, the header row and the delimiter row, and
    // leaves the body rows unchecked.
    EXPECT_EQ(md.substr(0, md.find('\n', md.find('\n') + 1) + 1), "| A | B | C |\n|---|---|---|\n") << md;
  }
  // The caller's own entry point, which reports failure as a result instead of an empty list,
  // finds the same single table.
  auto same = doc->extract_tables(0, TableDetectionConfig{});
  ASSERT_TRUE(same) << same.error().display();
  EXPECT_EQ(same->size(), 1u);
}

// The page offers two answers: rules for a 3 x 3 grid and tags for a 2 x 2 table. The row count
// tells which one was used.
TEST(ConversionTablesOnGeneratedPages, TaggedTableWinsOnARuledPage) {
  testing::TextPagePdf pdf;
  pdf.content = ruled_grid_content();
  const char* cells[2][2] = {{"Name", "Age"}, {"Ann", "31"}};
  std::string row_kids[2];
  for (int r = 0; r < 2; ++r) {
    for (int c = 0; c < 2; ++c) {
      // Numbers the cells row by row from 0 to 3. The cell object is 30 plus this number and the
      // row object 25 plus the row, so "Ann" has mcid 2, object 32 and parent 26. The mcid in the
      // content and the one in the cell's /K must agree, or the cell finds no text.
      const int mcid = 2 * r + c;
      // The text has to be added between this opening and the EMC below, since only content inside
      // the pair carries the mcid.
      pdf.content += fmt::format("/TD <</MCID {}>> BDC\n", mcid);
      pdf.text(145.0F + 100.0F * c, 686.0F - 20.0F * r, cells[r][c]);
      pdf.content += "EMC\n";
      pdf.objects.emplace_back(30 + mcid, fmt::format("<< /S /TD /P {} 0 R /Pg 3 0 R /K {} >>", 25 + r, mcid));
      row_kids[r] += fmt::format("{} 0 R ", 30 + mcid);
    }
    // Written after the inner loop because the row's list of kids is complete only then.
    pdf.objects.emplace_back(25 + r, fmt::format("<< /S /TR /P 21 0 R /K [{}] >>", row_kids[r]));
  }
  pdf.catalog_entries = "/StructTreeRoot 20 0 R /MarkInfo << /Marked true >>";
  pdf.objects.emplace_back(20, "<< /Type /StructTreeRoot /K 21 0 R >>");
  pdf.objects.emplace_back(21, "<< /S /Table /P 20 0 R /K [25 0 R 26 0 R] >>");
  auto doc = testing::open_bytes(pdf.build());
  ASSERT_TRUE(doc);
  const std::vector<TextSpan> spans = testing::page_spans(*doc);
  CaptureSink capture(Level::Debug);
  const auto tables = doc->conversion_tables(0, spans, ConversionOptions{}, true);
  ASSERT_EQ(tables.size(), 1u);
  ASSERT_EQ(tables[0].rows.size(), 2u);
  EXPECT_EQ(tables[0].rows[1].cells[0].text, "Ann");
  ASSERT_TRUE(tables[0].bbox);  // united from the cells' spans
  EXPECT_TRUE(capture.contains("Found 1 table(s) via structure tree for page 0"));
  // The detector must not have been consulted at all, not merely outvoted.
  EXPECT_FALSE(capture.contains("spatial"));
  // A second page asks the map again; it is built once.
  EXPECT_EQ(doc->conversion_tables(0, spans, ConversionOptions{}, true).size(), 1u);
}

TEST(ConversionTablesOnGeneratedPages, PlainTextRoadWithoutPathsGivesNone) {
  testing::TextPagePdf pdf;
  pdf.text(100, 700, "Item").text(220, 700, "Qty").text(100, 680, "Pen").text(220, 680, "2");
  auto doc = testing::open_bytes(pdf.build());
  ASSERT_TRUE(doc);
  const std::vector<TextSpan> spans = testing::page_spans(*doc);
  // Two aligned columns are not enough on this road, which needs ruling lines under the default
  // strategies.
  EXPECT_TRUE(doc->conversion_tables(0, spans, ConversionOptions{}, false).empty());
  // A missing page is no failure, only no tables.
  EXPECT_TRUE(doc->conversion_tables(9, {}, ConversionOptions{}, true).empty());
  // The direct call does report the missing page as an error, unlike the conversion above.
  EXPECT_FALSE(doc->extract_tables(9, TableDetectionConfig{}));
}

TEST(LinesInRect, StrictOverlapOnly) {
  testing::TextPagePdf pdf;
  pdf.text(100, 700, "first line").text(100, 600, "second line");
  auto doc = testing::open_bytes(pdf.build());
  ASSERT_TRUE(doc);
  auto all = doc->extract_lines_in_rect(0, Rect{0, 0, 612, 792});
  ASSERT_TRUE(all) << all.error().display();
  ASSERT_EQ(all->size(), 2u);
  // Looks the line up by its text, so the test does not depend on the order in which lines are
  // returned.
  const Rect first = (*all)[0].text == "first line" ? (*all)[0].bbox : (*all)[1].bbox;
  // A 5 x 2 patch inside the first line selects the whole line: overlap is enough, and the line
  // need not fit in the rectangle.
  auto inside = doc->extract_lines_in_rect(0, Rect{first.x + 1, first.y + 1, 5, 2});
  ASSERT_TRUE(inside);
  ASSERT_EQ(inside->size(), 1u);
  EXPECT_EQ(inside->front().text, "first line");
  // Touching along the left edge only.
  auto touching = doc->extract_lines_in_rect(0, Rect{first.x - 10, first.y, 10, first.height});
  ASSERT_TRUE(touching);
  EXPECT_TRUE(touching->empty());
  EXPECT_FALSE(doc->extract_lines_in_rect(5, Rect{0, 0, 10, 10}));
}

TEST(ConversionTablesOnFixtures, EveryPageOnBothRoads) {
  // Tables on both roads, the caller's detector and lines in the page box,
  // on every page of every sample file: no crash, every table filled.
  std::size_t pages_read = 0;
  for (const auto& entry : std::filesystem::directory_iterator(PDF_KOLIM_FIXTURE_ROOT "/pdf")) {
    if (entry.path().extension() != ".pdf") continue;
    auto doc = PdfDocument::open(entry.path());
    // Samples that cannot be opened are passed over; likewise a page whose spans cannot be read
    // goes on with an empty list, so the calls below are also tried without text.
    if (!doc) continue;
    const std::uint64_t pages = (*doc)->page_count_or_zero();
    for (std::uint64_t p = 0; p < pages; ++p) {
      const std::vector<TextSpan> spans = (*doc)->extract_spans(p).value_or(std::vector<TextSpan>{});
      for (bool markdown_road : {true, false}) {
        for (const ExtractedTable& t : (*doc)->conversion_tables(p, spans, ConversionOptions{}, markdown_road)) {
          EXPECT_FALSE(t.rows.empty()) << entry.path() << " page " << p;
        }
      }
      (void)(*doc)->extract_tables(p, TableDetectionConfig{});
      (void)(*doc)->extract_lines_in_rect(p, Rect{0, 0, 612, 792});
      ++pages_read;
    }
  }
  // Guards against a run that checks nothing: with no sample files, or with every open failing,
  // the loops above would pass without a single page.
  EXPECT_GT(pages_read, 30u);
}

}  // namespace
}  // namespace pdf_kolim
