// Word runs, span records, running texts, reading-order elements, page
// font set-up and table helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "document/reading_order_elements.h"
#include "document/spans/page_font_setup.h"
#include "document/spans/running_texts.h"
#include "document/spans/span_records.h"
#include "document/spans/table_helpers.h"
#include "document/spans/word_runs.h"
#include "span_builders.h"

namespace pdf_kolim {
namespace {

using testing::kNaN;

// Builds words, spans, tables and paths by hand and compares what the layout helpers return for
// them, mostly on and just beside a limit. Rotated words go from pieces to runs and from runs to
// groups, while word groups become lines; the tests enter this path at each step. word() underlies
// the run and line tests and is wrapped by line(), while grid(), rect_path() and polyline() supply
// the table input. Several helpers return pointers into their input, so the input has to stay
// alive and unmoved while the results are read. The tests share no state.
Word word(std::string text, float x, float y, float width, float font_size = 10, float height = 10) {
  Word w;
  w.text = std::move(text);
  w.bbox = {x, y, width, height};
  w.font_size = font_size;
  return w;
}

// Flattens groups to strings for comparison: words of one group are joined by "+", so {"a+b"} is
// one group of two words and {"a", "b"} is two groups.
std::vector<std::string> group_texts(const std::vector<WordGroup>& groups) {
  std::vector<std::string> out;
  for (const auto& g : groups) {
    std::string joined;
    for (const auto& w : g) joined += (joined.empty() ? "" : "+") + w.text;
    out.push_back(joined);
  }
  return out;
}

TEST(WordRuns, SplitsRunsAtTheGapThreshold) {
  struct Case { float rotation; float second_y; float font_size; std::vector<std::string> groups; };
  const Case cases[] = {
      {90, 180, 10, {"a", "b"}},   // gap 30 = threshold 30
      {90, 179, 10, {"a+b"}},
      {90, 180, 12, {"a+b"}},      // threshold 36
      {90, 186, 12, {"a", "b"}},
      {90, 180, kNaN, {"a+b"}},    // NaN sizes: the threshold is NaN, never cuts
  };
  for (const Case& c : cases) {
    std::vector<RotatedRun> runs(1);
    runs[0].rotation = c.rotation;
    runs[0].x = 5;
    // The width is the word's length along the run even when the run is vertical: "a" covers 100
    // to 150, so "b" at 180 leaves a gap of 30. A gap equal to the threshold, three times the font
    // size, already cuts. "b" is listed first to show that a run at 90 degrees is sorted by
    // ascending y.
    runs[0].words = {word("b", 5, c.second_y, 50, c.font_size), word("a", 5, 100, 50, c.font_size)};
    std::vector<WordGroup> groups;
    split_rotated_runs(std::move(runs), groups);
    EXPECT_EQ(group_texts(groups), c.groups) << c.second_y << " size " << c.font_size;
  }
}

TEST(WordRuns, DescendingRunsAndUnsplitRuns) {
  std::vector<RotatedRun> runs(2);
  runs[0].rotation = -90;
  runs[0].x = 5;
  // At -90 degrees reading goes down in y, so "high" at 120 comes before "low" at 100.
  runs[0].words = {word("low", 5, 100, 10), word("high", 5, 120, 10)};
  runs[1].rotation = 45;
  // A run at 45 degrees with a NaN x is neither sorted nor cut: "z" and "y" keep their given order
  // in one group although they lie 500 apart.
  runs[1].x = kNaN;
  runs[1].words = {word("z", 0, 500, 10), word("y", 0, 0, 10)};
  std::vector<WordGroup> groups;
  split_rotated_runs(std::move(runs), groups);
  EXPECT_EQ(group_texts(groups), (std::vector<std::string>{"high+low", "z+y"}));
}

TEST(WordRuns, PiecesJoinRunsByColumn) {
  // First word height 10: t = 5.
  struct Case { float rotation_b; float x_b; bool column_match; std::size_t runs; };
  const Case cases[] = {
      {90, 105, true, 1},      // x differs by exactly t
      {90, 105.5f, true, 2},
      {90.5f, 100, true, 2},   // rotation 0.5 apart opens a new run
      {90.4f, 100, true, 1},
      {-90, 100, true, 2},
      {90, 100, false, 2},     // page rotated: every piece a run of its own
  };
  for (const Case& c : cases) {
    std::vector<RotatedRun> runs;
    RunIndex index;
    // The runs and their index go to both calls together, because the second piece can only find
    // the first one's run through what the first call left there. If the rotation differs by 0.4
    // the run is still joined, and at 0.5 a new one is opened.
    place_rotated_piece(runs, index, {word("a", 100, 0, 10)}, 90, c.column_match);
    place_rotated_piece(runs, index, {word("b", c.x_b, 50, 10)}, c.rotation_b, c.column_match);
    EXPECT_EQ(runs.size(), c.runs) << c.x_b << " " << c.rotation_b;
  }
  // A 30-degree piece is never matched by column.
  std::vector<RotatedRun> runs;
  RunIndex index;
  place_rotated_piece(runs, index, {word("a", 100, 0, 10)}, 30, true);
  // The NaN x marks a run that takes no part in column matching, the same mark the unsplit run
  // carries in the test above. It gets no index entry, so no later piece can find it there.
  EXPECT_TRUE(std::isnan(runs[0].x));
  EXPECT_TRUE(index.empty());
}

TEST(WordRuns, KeysAndCopies) {
  // Halves round away from zero and values beyond the 64-bit range saturate, because a plain cast
  // of 1e300 would be undefined. NaN shares key 0 with real positions near zero.
  EXPECT_EQ(run_key(0.5), 1);
  EXPECT_EQ(run_key(-0.5), -1);
  EXPECT_EQ(run_key(kNaN), 0);
  EXPECT_EQ(run_key(1e300), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(run_key(-1e300), std::numeric_limits<std::int64_t>::min());

  const std::vector<Word> words{word("a", 0, 0, 1), word("b", 0, 0, 1), word("c", 0, 0, 1), word("d", 0, 0, 1)};
  // There are four words but only three marks. "b" is marked as rotated and "d" has no mark at
  // all, which leaves "a" and "c".
  const std::vector<RotationMark> marks{{false, 0}, {true, 0}, {false, 1}};
  const auto upright = upright_words(words, marks);
  ASSERT_EQ(upright.size(), 2u);
  EXPECT_EQ(upright[1].text, "c");
  // The result follows the order of the positions, not that of the words, so index 3 puts "d"
  // first.
  const std::vector<std::size_t> positions{3, 0};
  EXPECT_EQ(words_by_index(words, positions)[0].text, "d");
  std::vector<TextChar> chars(2);
  chars[1].ch = U'q';
  EXPECT_EQ(chars_by_index(chars, std::vector<std::size_t>{1})[0].ch, U'q');

  auto lines = lines_from_word_groups({{word("a", 0, 0, 5), word("b", 10, 2, 5)}});
  ASSERT_TRUE(lines);
  EXPECT_EQ((*lines)[0].text, "a b");
  // The box is the union of both words: x from 0 to 10 + 5 = 15, and y from 0 to 2 + 10 = 12.
  EXPECT_EQ((*lines)[0].bbox, (Rect{0, 0, 15, 12}));
  // Empty input comes back as an error value to inspect, not as an exception.
  EXPECT_NE(TextLine::from_words({}).error().display().find("Cannot create TextLine from empty words"), std::string::npos);
}

// A line's box takes each edge as std::fmin and std::fmax do over its
// words: a NaN edge yields the other one, and of two equal zeros the later
// word's sign is kept.
TEST(WordRuns, LineBoxEdgesFollowTheLibraryMinAndMax) {
  // Spelled out rather than called: other C libraries and compilers may
  // return either of two equal zeros.
  const auto lib_min = [](float x, float y) { return std::isnan(x) ? y : std::isnan(y) ? x : x < y ? x : y; };
  const auto lib_max = [](float x, float y) { return std::isnan(x) ? y : std::isnan(y) ? x : x > y ? x : y; };
  // All 25 ordered pairs are tried, since the order of the words decides which zero survives.
  const float values[] = {kNaN, -0.0f, 0.0f, 3.0f, -2.0f};
  for (const float a : values) {
    for (const float b : values) {
      // With zero width and height, and x equal to y, the same expected numbers serve for both
      // axes.
      auto line = TextLine::from_words({word("a", a, a, 0, 10, 0), word("b", b, b, 0, 10, 0)});
      ASSERT_TRUE(line);
      const float low = lib_min(lib_min(a, a), b);
      // Adding 0.0f is not idle: a right edge is x + width, and -0.0 + 0.0 is +0.0, so the sum has
      // to be carried out as it is for a real box.
      const float high = lib_max(lib_max(a, a + 0.0f), b + 0.0f);
      for (const float got : {line->bbox.x, line->bbox.y}) {
        EXPECT_EQ(std::isnan(got), std::isnan(low)) << a << " " << b;
        if (!std::isnan(low)) {
          EXPECT_EQ(got, low);
          // The signs are compared separately because -0.0 == 0.0 holds, and NaN is handled before
          // that because it equals nothing, itself included.
          EXPECT_EQ(std::signbit(got), std::signbit(low)) << a << " " << b;
        }
      }
      const float width = line->bbox.width;
      // For 3 and then -2, low is -2 and high is 3, so the width is 5. If both words are NaN, both
      // edges and the width are NaN as well.
      const float expected_width = high - low;
      EXPECT_EQ(std::isnan(width), std::isnan(expected_width)) << a << " " << b;
      if (!std::isnan(expected_width)) {
        EXPECT_EQ(width, expected_width) << a << " " << b;
      }
    }
  }
}

TEST(SpanRecords, GroupBoxesAndMerges) {
  std::vector<TextSpan> spans{testing::make_span({.text = "a", .x = 10, .y = 20, .width = 5, .height = 2}),
                              testing::make_span({.text = "b", .x = kNaN, .y = 0, .width = 5, .height = 2})};
  // The map iterates by key, so the boxes come out for keys 1, 4 and 9 and not in the order
  // written here.
  std::map<std::size_t, std::vector<std::size_t>> groups{{4, {0}}, {1, {0, 1}}, {9, {}}};
  const auto boxes = group_bounding_boxes(spans, groups);
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].min_x, 10);  // key 1: the NaN x left it alone
  EXPECT_EQ(boxes[0].min_y, 0);
  EXPECT_EQ(boxes[1].positions, std::vector<std::size_t>{0});
  // Key 4 holds only the first span: right edge 10 + 5 = 15 and top 20 + 2 = 22.
  EXPECT_EQ((std::vector<float>{boxes[1].min_x, boxes[1].max_right, boxes[1].max_top, boxes[1].min_y}),
            (std::vector<float>{10, 15, 22, 20}));
  // An empty group still gets a record, with its bounds at the starting extremes, the minimum at
  // the largest float and the maximum at the lowest. A caller must not take these for a real box.
  EXPECT_EQ(boxes[2].min_x, std::numeric_limits<float>::max());
  EXPECT_EQ(boxes[2].max_top, -std::numeric_limits<float>::max());

  spans[0].char_widths = {1, 2};
  // The second index of a pair names the span the record is filled from: {1, 0} yields "a" with
  // its widths and right edge 15, and {0, 1} yields "b", which has no widths.
  const auto merges = merge_records(spans, std::vector<MergePair>{{1, 0}, {0, 1}});
  EXPECT_EQ(merges[0].text, "a");
  EXPECT_EQ(merges[0].char_widths, (std::vector<float>{1, 2}));
  EXPECT_EQ(merges[0].right_edge, 15);
  EXPECT_TRUE(merges[1].char_widths.empty());
}

TEST(SpanRecords, WordCountsAndCells) {
  TextSpan a = testing::make_span({.text = "a b"});
  TextSpan b = testing::make_span({.text = "b"});
  // When a group has spans, their texts are counted and the group's own text is ignored, which
  // gives one "a" and two "b". Without spans the group text is split, also at a no-break space. A
  // blank group still yields an empty map, so the counts stay in step with the groups.
  const std::vector<TextGroup> groups{{"ignored text", {&a, &b}}, {"x\u00A0x  y", {}}, {"   ", {}}};
  std::vector<WordCountMap> counts;
  word_counts(groups, counts);
  ASSERT_EQ(counts.size(), 3u);
  EXPECT_EQ(counts[0].size(), 2u);
  EXPECT_EQ(counts[0].at("a"), 1u);
  EXPECT_EQ(counts[0].at("b"), 2u);
  EXPECT_EQ(counts[1].at("x"), 2u);
  EXPECT_TRUE(counts[2].empty());

  ExtractedTable boxed, unboxed;
  boxed.bbox = Rect{0, 0, 100, 100};
  boxed.rows.resize(1);
  boxed.rows[0].cells.resize(2);
  boxed.rows[0].cells[1].bbox = Rect{1, 2, 3, 4};
  // The cell box is copied along, so the first table is skipped for lacking a box of its own, not
  // for lacking cell boxes. In the second table the cell without a box is skipped.
  unboxed.rows = boxed.rows;
  const std::vector<ExtractedTable> tables{unboxed, boxed};
  const auto cells = table_cell_boxes(tables);
  ASSERT_EQ(cells.size(), 1u);
  // The result points into the tables, so they must neither move nor be destroyed while it is in
  // use.
  EXPECT_EQ(cells[0].second, &tables[1].rows[0].cells[1]);

  std::vector<TextChar> chars(2);
  chars[0].ch = U'h';
  chars[1].ch = U'\u4E00';
  EXPECT_EQ(chars_from_text_chars(std::move(chars)), U"h\u4E00");
}

// Makes a one-word line starting at x = 0. Having a word rules out the empty-input error of
// from_words, so the result is dereferenced without a check.
TextLine line(std::string text, float y, float height = 10) {
  auto l = TextLine::from_words({word(std::move(text), 0, y, 50, 10, height)});
  return std::move(*l);
}

TEST(RunningTexts, MarginRectangles) {
  const std::unordered_set<std::string> repeated{"Page Head"};
  std::vector<TextLine> lines;
  lines.push_back(line("Page Head", 0.85f * 100));  // y = 0.85 h: not in the margin
  lines.push_back(line("Page   Head", 86));         // normalised, top margin
  lines.push_back(line("Other", 95));
  lines.push_back(line("Page Head", 50));           // in the set, not in a margin
  lines.push_back(line("Page Head", 0, 0.15f * 100));  // y + height = 0.15 h: not in the margin
  lines.push_back(line("Page Head", 4, 10));
  // With a page height of 100, a line must start above 85 or end below 15. The last line ends at 4
  // + 10 = 14 and is taken. The matches keep the order of the input, and the box returned is that
  // of the line itself.
  const auto rects = header_footer_rects(std::move(lines), 100, repeated);
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_EQ(rects[0].y, 86);
  EXPECT_EQ(rects[1].y, 4);
}

TEST(RunningTexts, SelectsRunningTexts) {
  // More than half of the pages are needed, but never fewer than two: 3 pages need 2, 4 need 3, 10
  // need 6 and 0 still needs 2.
  EXPECT_EQ(running_text_single_form_pages(3), 2u);
  EXPECT_EQ(running_text_single_form_pages(4), 3u);
  EXPECT_EQ(running_text_single_form_pages(0), 2u);

  struct Case { std::vector<std::string> forms; std::uint64_t pages_seen; std::uint64_t half; std::uint64_t total; bool running; };
  // There are two ways to qualify. Several spellings of a text need h pages, while a single
  // spelling needs s pages and must also look like boilerplate; "My Document" is on all 10 pages
  // and still fails.
  const Case cases[] = {
      {{"Title A", "Title  A"}, 2, 0, 10, true},   // h of 0 behaves as 2
      {{"Title A", "Title  A"}, 2, 1, 10, true},
      {{"Title A", "Title  A"}, 2, 3, 10, false},  // two forms below h
      {{"My Document"}, 10, 5, 10, false},         // one form, not boilerplate
      {{"doi:10.1000/1"}, 6, 5, 10, true},         // s = 6
      {{"doi:10.1000/1"}, 5, 5, 10, false},
      {{"Vol. 3 doi:1"}, 1, 5, 10, false},          // two forms rule not met, single form not either
      {{}, 10, 2, 10, false},
  };
  for (const Case& c : cases) {
    RunningTextCounts counts{{"t", {c.pages_seen, 4}}};
    RunningTextVariants variants;
    // A case without forms leaves the key out of the variants altogether, so the lookup for a
    // counted text has to cope with a missing entry.
    if (!c.forms.empty()) variants["t"] = {c.forms.begin(), c.forms.end()};
    // The occurrences are on pages 7 and 8 while the counts give 4 as the first page, so the check
    // on first_page shows that it is taken from the counts.
    RunningTextOccurrences occurrences{{"t", {{Rect{1, 2, 3, 4}, 7, "raw"}, {Rect{5, 6, 7, 8}, 8, "raw"}}}};
    const auto result = select_repeated_running_texts(counts, variants, occurrences, c.half, c.total);
    ASSERT_EQ(result.size(), c.running ? 1u : 0u) << c.pages_seen;
    if (!c.running) continue;
    const auto& found = result.at("t");
    EXPECT_EQ(found.first_page, 4u);
    ASSERT_EQ(found.positions.size(), 2u);
    EXPECT_EQ(found.positions[1].first, 8u);
    // The positions of a selected text are moved out of the occurrences, so that map cannot be
    // used for the text afterwards.
    EXPECT_TRUE(occurrences.empty());
  }
}

TEST(ReadingOrderElements, NumbersRecords) {
  std::vector<TextSpan> spans{testing::make_span({.text = "c"}), testing::make_span({.text = "a"}),
                              testing::make_span({.text = "b"})};
  auto indexed = index_spans(spans, 10);
  // Sorting between the two calls shows that the order numbers come from the place after the sort,
  // starting at 0, and not from the original position.
  std::sort(indexed.begin(), indexed.end(), [](const IndexedSpan& x, const IndexedSpan& y) { return x.span.text < y.span.text; });
  const auto ordered = unwrap_indexed_spans(std::move(indexed), 0);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(ordered[i].order, i);
    EXPECT_EQ(ordered[i].span.text, std::string(1, static_cast<char>('a' + i)));
    EXPECT_FLOAT_EQ(ordered[i].confidence, 0.75f);
  }
  std::vector<OrderedSpan> page = ordered;
  append_page_order_spans(page, spans, 5);
  ASSERT_EQ(page.size(), 6u);
  // The three new spans are numbered from the given start, 5, whatever the page already holds, so
  // the last gets 5 + 2 = 7.
  EXPECT_EQ(page[5].order, 7u);
  EXPECT_EQ(page[5].confidence, 0.0f);
  EXPECT_EQ(page[5].source, OrderSource::Simple);
  EXPECT_FALSE(page[5].group);
}

TEST(ReadingOrderElements, KeysAndSelections) {
  std::vector<TextSpan> spans(4);
  spans[0].mcid = 7;
  spans[1].mcid = 7;
  spans[1].mcid_scope = McidScope{McidScope::Form{ObjectRef{12, 0}}};
  spans[2].mcid = 8;
  spans[2].mcid_scope = McidScope{McidScope::Pattern{ObjectRef{4, 2}}};
  // The first number of a key tells the scopes apart: 0 for the page, 1 for a form, 2 for a
  // pattern. The same mcid 7 therefore gives two distinct keys. A span without a scope falls back
  // to the page passed in, here 3, and the fourth span, which has no mcid, gives no key.
  EXPECT_EQ(span_mcid_keys(spans, 3), (std::vector<McidKey>{{0, 3, 0, 7}, {1, 12, 0, 7}, {2, 4, 2, 8}}));

  spans[0].text = "  ";
  spans[1].text = "x";
  // The ideographic space U+3000 counts as blank too, so a test for ASCII spaces alone would let
  // this span through.
  spans[2].text = "\u3000";
  spans[3].text = " y ";
  const auto non_blank = non_blank_span_refs(spans);
  ASSERT_EQ(non_blank.size(), 2u);
  EXPECT_EQ(non_blank[0], &spans[1]);

  std::vector<ArticleThread> threads(2);
  threads[0].beads = {{Rect{0, 0, 1, 1}, 1}, {Rect{1, 1, 1, 1}, 2}};
  threads[1].beads = {{Rect{2, 2, 1, 1}, 2}};
  // Beads are picked by page across all threads, in thread order and then in bead order.
  EXPECT_EQ(page_bead_rects(threads, 2), (std::vector<Rect>{{1, 1, 1, 1}, {2, 2, 1, 1}}));
  EXPECT_TRUE(page_bead_rects(threads, 9).empty());
}

TEST(ReadingOrderElements, SpanRoles) {
  struct Case { const char* text; std::optional<ArtifactType> artifact; std::optional<std::uint8_t> heading; std::uint8_t role; };
  // Up to four digits or a lower-case roman numeral, trimmed, give role 2; five digits or
  // upper-case "XIV" stay at 0. An artifact type outranks both the text and the heading level: "3"
  // with Background and heading 2 gets role 6, not 1.
  const Case cases[] = {
      {"12", std::nullopt, std::nullopt, 2},      {" xiv ", std::nullopt, std::nullopt, 2},
      {"12345", std::nullopt, std::nullopt, 0},   {"XIV", std::nullopt, std::nullopt, 0},
      {"", std::nullopt, std::nullopt, 0},        {"1a", std::nullopt, std::nullopt, 0},
      {"Intro", std::nullopt, std::uint8_t{1}, 1},
      {"3", ArtifactType::PaginationPageNumber, std::nullopt, 3},
      {"3", ArtifactType::PaginationHeader, std::nullopt, 4},
      {"3", ArtifactType::PaginationWatermark, std::nullopt, 5},
      {"3", ArtifactType::PaginationFooter, std::nullopt, 6},
      {"3", ArtifactType::Background, std::uint8_t{2}, 6},
  };
  std::vector<TextSpan> spans;
  for (const Case& c : cases) {
    TextSpan s;
    s.text = c.text;
    s.artifact_type = c.artifact;
    s.heading_level = c.heading;
    EXPECT_EQ(classify_span_role(s), c.role) << c.text;
    spans.push_back(s);
  }
  EXPECT_EQ(body_and_page_number_span_refs(spans).size(), 6u);
}

TEST(PageFontSetup, EntriesNamesAndScopes) {
  const Dictionary fonts{{"F1", Object::reference(5, 0)}, {"F2", Object(Dictionary{})}};
  auto entries = font_ref_entries(fonts);
  // Sorted by name so that the checks do not rely on the order of the dictionary's entries. "F2"
  // holds its font dictionary directly and therefore has no reference.
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].reference, (ObjectRef{5, 0}));
  EXPECT_FALSE(entries[1].reference);

  auto named = std::make_shared<FontInfo>();
  named->display_name = "Helvetica";
  auto empty_name = std::make_shared<FontInfo>();
  empty_name->display_name = "";
  const std::map<std::string, SharedFontInfo, std::less<>> map{{"F1", named}, {"F2", empty_name}};
  std::vector<TextSpan> spans(3);
  spans[0].font_name = "F1";
  spans[1].font_name = "F2";
  spans[2].font_name = "F9";
  // Each span has its own slot in the result. An empty display name and a font missing from the
  // map both come out as nullopt, so a caller cannot tell them apart.
  EXPECT_EQ(span_font_display_names(spans, map),
            (std::vector<std::optional<std::string>>{"Helvetica", std::nullopt, std::nullopt}));

  const std::vector<std::pair<std::string, SharedFontInfo>> loaded{{"F1", named}, {"F2", empty_name}};
  const auto fresh = fonts_not_in_set(loaded, {"F1"});
  ASSERT_EQ(fresh.size(), 1u);
  EXPECT_EQ(fresh[0].first, "F2");
  EXPECT_EQ(empty_name.use_count(), 4);  // here, the list, the map, the result
  EXPECT_EQ(fonts_not_in_set(loaded, {}).size(), 2u);

  TextExtractor extractor;
  // This must be a reference: with a copy, the changes that set_root_page_scope makes to the
  // extractor would not be seen here.
  auto& stack = extractor.mcid_scope_stack();
  stack.clear();
  set_root_page_scope(extractor, 3);
  // The second call replaces the page scope instead of pushing another, so a single entry, page 4,
  // remains. With forms nested above it, only the bottom entry changes.
  set_root_page_scope(extractor, 4);
  EXPECT_EQ(stack, (std::vector<McidScope>{McidScope{McidScope::Page{4}}}));
  stack = {McidScope{McidScope::Page{0}}, McidScope{McidScope::Form{ObjectRef{1, 0}}},
           McidScope{McidScope::Form{ObjectRef{2, 0}}}};
  set_root_page_scope(extractor, 9);
  EXPECT_EQ(stack[0], McidScope{McidScope::Page{9}});
  EXPECT_EQ(stack[2], (McidScope{McidScope::Form{ObjectRef{2, 0}}}));
}

// Fills the first multi_rows rows with filled_in_multi texts each and the others with one. The
// filled count indexes the cells directly, so it must not exceed cols, and a row with a single
// text needs at least one column.
ExtractedTable grid(std::uint64_t cols, std::size_t rows, std::size_t multi_rows, std::size_t filled_in_multi) {
  ExtractedTable t;
  t.col_count = cols;
  t.rows.resize(rows);
  for (std::size_t r = 0; r < rows; ++r) {
    t.rows[r].cells.resize(cols);
    const std::size_t filled = r < multi_rows ? filled_in_multi : 1;
    for (std::size_t c = 0; c < filled; ++c) t.rows[r].cells[c].text = "v";
  }
  return t;
}

TEST(TableHelpers, RealGrids) {
  struct Case { std::uint64_t cols; std::size_t rows; std::size_t multi; std::size_t filled; bool real; };
  // Five rows of ten with two filled cells are enough for seven columns, four are not. For ten
  // columns a row counts as wide from six filled cells: four wide rows of ten reach 40 % but miss
  // the minimum of five.
  const Case cases[] = {
      {7, 10, 5, 2, true},  {7, 10, 4, 2, false}, {1, 10, 10, 1, false}, {3, 1, 1, 3, false},
      {8, 2, 2, 8, false},  {12, 2, 2, 12, false},                      // 2 rows of 8+ columns: never
      {10, 10, 7, 6, true},                                              // step 5
      {10, 10, 5, 6, true}, {10, 10, 4, 6, false},                       // step 6: wide >= 5 and 40 %
      {10, 10, 10, 5, false},                                            // need 6
  };
  for (const Case& c : cases)
    EXPECT_EQ(is_real_grid(grid(c.cols, c.rows, c.multi, c.filled)), c.real) << c.cols << "x" << c.rows << " " << c.multi;
  // Every cell has text, but only white space, and such cells must count as empty.
  ExtractedTable blank = grid(3, 4, 4, 3);
  for (auto& row : blank.rows)
    for (auto& cell : row.cells) cell.text = " \t";
  EXPECT_FALSE(is_real_grid(blank));
}

// A filled rectangle without a stroke, so its box is its exact extent and the thickness in a case
// is the number written there.
ExtractedPath rect_path(float x, float y, float w, float h) {
  ExtractedPath p;
  p.operations = {{PathSegment::Kind::Rectangle, {x, y, w, h, 0, 0}}};
  p.bbox = {x, y, w, h};
  p.fill_color = Rgb{0, 0, 0};
  return p;
}

// Needs at least one point, since the box starts from points[0]. The box covers the bare points
// and leaves out the stroke width of 1; closing adds an operation but no point.
ExtractedPath polyline(std::vector<std::array<float, 2>> points, bool close = false) {
  ExtractedPath p;
  for (std::size_t i = 0; i < points.size(); ++i)
    p.operations.push_back({i == 0 ? PathSegment::Kind::MoveTo : PathSegment::Kind::LineTo,
                            {points[i][0], points[i][1], 0, 0, 0, 0}});
  if (close) p.operations.push_back({PathSegment::Kind::ClosePath, {}});
  float x0 = points[0][0], x1 = x0, y0 = points[0][1], y1 = y0;
  for (const auto& pt : points) {
    x0 = std::min(x0, pt[0]); x1 = std::max(x1, pt[0]);
    y0 = std::min(y0, pt[1]); y1 = std::max(y1, pt[1]);
  }
  p.bbox = {x0, y0, x1 - x0, y1 - y0};
  p.stroke_color = Rgb{0, 0, 0};
  p.stroke_width = 1;
  return p;
}

TEST(TableHelpers, RulingPaths) {
  struct Case { ExtractedPath path; bool vertical; bool horizontal; };
  // The two four-point paths both have a box only 1 wide, yet the slanted zigzag is refused and
  // the one with axis-parallel sides accepted, so a thin box alone does not make a ruling.
  const Case cases[] = {
      {rect_path(10, 0, 1.5f, 100), true, false},
      {rect_path(10, 0, 100, 1.5f), false, true},
      {rect_path(10, 0, 2.0f, 100), false, false},          // not thinner than 2
      {polyline({{5, 0}, {5, 100}}), true, false},           // stroked line widened across only
      {polyline({{0, 5}, {100, 5}}, true), false, true},
      {polyline({{0, 0}, {1, 50}, {0, 100}, {1, 150}}), false, false},  // open polyline of three lines
      {polyline({{0, 0}, {1, 0}, {1, 100}, {0, 100}}), true, false},     // a move and three lines
      {rect_path(0, 0, kNaN, 100), false, false},
  };
  std::vector<ExtractedPath> paths;
  for (const Case& c : cases) {
    // Only the sizes are checked in this loop, because returned pointers would refer to this
    // short-lived vector. Identity is checked afterwards, once paths is full and no longer moves.
    const std::vector<ExtractedPath> one{c.path};
    EXPECT_EQ(vertical_ruling_paths(one).size(), c.vertical ? 1u : 0u) << paths.size();
    EXPECT_EQ(horizontal_ruling_paths(one).size(), c.horizontal ? 1u : 0u) << paths.size();
    paths.push_back(c.path);
  }
  const auto vertical = vertical_ruling_paths(paths);
  // Cases 0, 3 and 6 are vertical, hence the second result is paths[3].
  ASSERT_EQ(vertical.size(), 3u);
  EXPECT_EQ(vertical[1], &paths[3]);
  EXPECT_EQ(polyline({{5, 0}, {5, 100}}).rendered_bbox(), (Rect{4.5f, 0, 1, 100}));
}

TEST(TableHelpers, WordsHeightsAndRulings) {
  std::vector<TextSpan> spans(3);
  spans[0].text = "skip";
  spans[1].text = "12.50";
  spans[1].mcid = 3;
  spans[1].font_size = 10;
  spans[1].bbox = {0, 0, 60, 10};
  spans[1].font_weight = FontWeight::SemiBold;
  spans[1].rotation_degrees = 90;
  spans[2].text = "x";
  spans[2].mcid = 4;
  // The first span has no mcid and is skipped. "12.50" is broken at the dot and rejoined with a
  // space into one word, and SemiBold already counts as bold.
  const auto words = words_from_marked_spans(spans);
  ASSERT_EQ(words.size(), 2u);
  EXPECT_EQ(words[0].text, "12 50");
  EXPECT_TRUE(words[0].is_bold);
  EXPECT_EQ(words[0].rotation, 90);
  EXPECT_EQ(words[1].mcid, 4u);

  std::vector<ExtractedTable> tables(4);
  tables[0].bbox = Rect{0, 0, 10, 40};
  tables[0].rows.resize(4);
  tables[1].rows.resize(2);                      // no box
  tables[2].bbox = Rect{0, 0, 10, 0};            // height 0
  tables[2].rows.resize(2);
  tables[3].bbox = Rect{0, 0, 10, kNaN};         // NaN passes
  tables[3].rows.resize(1);
  // A table without a box or with height 0 gives no entry, so the heights cannot be matched to the
  // tables by index. The first gives 40 / 4 = 10.
  const auto heights = table_row_heights(tables);
  ASSERT_EQ(heights.size(), 2u);
  EXPECT_EQ(heights[0], 10);
  EXPECT_TRUE(std::isnan(heights[1]));

  const std::vector<Ruling> rulings{{5, 0, 10}, {20, 0, 10}, {10, 30, 40}, {0, -5, 0}};
  // The region spans 0 to 10 across and 0 to 20 along, limits included. The ruling at 10 is on the
  // edge but runs from 30 to 40 and misses it; the one at 0 touches it at its end point 0 and is
  // kept.
  EXPECT_EQ(rulings_in_region(rulings, Rect{0, 0, 10, 20}), (std::vector<float>{5, 0}));

  std::unordered_set<std::uint32_t> ids;
  std::vector<TableRow> rows(2);
  rows[0].cells.resize(1);
  rows[0].cells[0].mcids = {1, 2};
  rows[1].cells.resize(1);
  rows[1].cells[0].mcids = {2, 3};
  extend_with_cell_mcids(ids, rows);
  EXPECT_EQ(ids, (std::unordered_set<std::uint32_t>{1, 2, 3}));
}

TEST(TableHelpers, FirstMcid) {
  StructElem inner;
  inner.kids.emplace_back(MarkedContentRef{McrScope{McrScope::Page{}}, 4, 0});
  std::vector<StructChild> kids;
  kids.emplace_back(UnresolvedObjectRef{});
  kids.emplace_back(std::move(inner));
  kids.emplace_back(MarkedContentRef{McrScope{McrScope::Page{}}, 2, 0});
  // The search goes depth first in document order: the unresolved reference is passed over, and 4
  // inside the nested element is found before its later sibling 2, although 2 is smaller.
  EXPECT_EQ(first_mcid(kids), 4u);
  EXPECT_FALSE(first_mcid(std::vector<StructChild>{StructChild(UnresolvedObjectRef{})}));
  EXPECT_FALSE(first_mcid({}));
}

TEST(TableHelpers, FirstMcidOfDeepNesting) {
  constexpr int kDepth = 100000;
  StructElem chain;
  chain.kids.emplace_back(MarkedContentRef{McrScope{McrScope::Page{}}, 99, 0});
  // The chain is built from the inside out by moving, so each step wraps the whole chain without
  // copying it. At this depth a search that called itself once per level could exhaust the stack.
  for (int i = 0; i < kDepth; ++i) {
    StructElem outer;
    outer.kids.emplace_back(std::move(chain));
    chain = std::move(outer);
  }
  std::vector<StructChild> kids;
  kids.emplace_back(std::move(chain));
  EXPECT_EQ(first_mcid(kids), 99u);
  // Taken apart level by level: the records' own destructors recurse.
  while (!kids.empty() && kids[0].element() && !kids[0].element()->kids.empty()) {
    // The inner list is moved into a local first, because it lives inside kids and assigning it
    // directly would destroy the element it is being read from. Each discarded level is then
    // already empty, so its destructor has nothing deep to follow.
    std::vector<StructChild> next = std::move(std::get<StructElem>(kids[0].value).kids);
    kids = std::move(next);
  }
}

}  // namespace
}  // namespace pdf_kolim
