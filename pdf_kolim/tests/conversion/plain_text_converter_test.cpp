/*
 * Checks the plain text rendering from three sides: whole outputs for small hand-placed pages, the
 * error path of the run rewriting, and the indexed searches against simple scans. The page tests
 * turn short item lists into ordered spans, add tables known only by their box, and compare the
 * complete text. The search tests draw random input from fixed seeds, including NaN and
 * infinities, and require the same answers as a linear scan written here. Those scans define the
 * expected behaviour, so a change of rule must be made in both places.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "pipeline/converters/plain_text/column_runs.h"
#include "pipeline/converters/plain_text/line_groups.h"
#include "pipeline/converters/plain_text/orphan_lines.h"
#include "pipeline/converters/plain_text/plain_text_converter.h"

namespace pdf_kolim {
namespace {

// One span in short form. The defaults put it at the left margin on the first line, so a case
// names only what matters to it.
struct S {
  std::string text;
  float x = 72;
  float y = 700;
  // Spans with the same number belong to one group. Left empty, the span is ungrouped.
  std::optional<std::uint64_t> group{};
  float size = 10;
  float width = -1;  // -1: half the size per byte
};

std::vector<OrderedSpan> page(const std::vector<S>& items) {
  std::vector<OrderedSpan> out;
  for (const S& s : items) {
    TextSpan t;
    t.text = s.text;
    t.font_size = s.size;
    // At size 10, "ab" is 10 wide and runs from 72 to 82, which is why cases that want touching
    // spans start the next one at 82. The length is in bytes, so text outside ASCII would come out
    // wider.
    const float w = s.width >= 0 ? s.width : 0.5F * s.size * static_cast<float>(s.text.size());
    t.bbox = {s.x, s.y, w, s.size};
    t.font_name = "Body";
    // The position in the list is the reading order, whatever the coordinates say. Cases use this
    // to put spans of one line in separate places.
    out.push_back(make_ordered_span(std::move(t), out.size(), OrderSource::XYCut, s.group));
  }
  return out;
}

std::string text_of(const std::vector<S>& items, const std::vector<ExtractedTable>& tables = {}) {
  const auto spans = page(items);
  auto result = render_plain_text(spans, tables, 1.5F, true);
  EXPECT_TRUE(result.has_value());
  // An error becomes a text that no case expects, so the comparison fails as well.
  return result.value_or("<error>");
}

// A table of one-line cells, placed by box only (its cells carry no spans).
ExtractedTable boxed_table(std::vector<std::vector<std::string>> rows, Rect box) {
  ExtractedTable t;
  for (auto& r : rows) {
    TableRow row;
    for (auto& c : r) {
      TableCell cell;
      cell.text = c;
      row.cells.push_back(std::move(cell));
    }
    t.rows.push_back(std::move(row));
  }
  // The column count comes from the first row, so rows should be equally long. A table without
  // rows gets 0.
  t.col_count = rows.empty() ? 0 : rows[0].size();
  t.bbox = box;
  return t;
}

struct Case {
  const char* what;
  std::vector<S> spans;
  std::string expected;
};

TEST(PlainText, SeparatorsBetweenSpans) {
  // All spans here have size 10. A baseline step of 12 stays in the paragraph, while 20 is more
  // than 1.5 sizes and opens a new one. A change of group breaks the paragraph even at a step of
  // 12.
  const Case cases[] = {
      {"touching spans close in y touch", {{"ab", 72, 700}, {"cd", 82, 702}}, "abcd\n"},
      {"2.5 apart on one line get a space", {{"ab", 72, 700}, {"cd", 82, 702.5F}}, "ab cd\n"},
      {"a leading space gets no separator", {{"ab", 72, 700}, {" cd", 120, 700}}, "ab cd\n"},
      {"a gap the space test accepts", {{"ab", 72, 700}, {"cd", 120, 700}}, "ab cd\n"},
      {"lines of one paragraph", {{"line one", 72, 700}, {"line two", 72, 688}}, "line one line two\n"},
      {"a gap over 1.5 sizes", {{"line one", 72, 700}, {"line two", 72, 680}}, "line one\n\nline two\n"},
      {"two groups one line apart",
       {{"first", 72, 700, 1}, {"second", 72, 688, 2}},
       "first\n\nsecond\n"},
      {"one line put in two places comes out in x order",
       {{"right", 200, 700}, {"below", 72, 688}, {"left", 72, 700}},
       "left right below\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(text_of(c.spans), c.expected) << c.what;
}

TEST(PlainText, EmptyInputs) {
  EXPECT_EQ(text_of({}), "");
  // A table is written even when the page has no spans at all. The one-letter cell is padded to
  // three characters, and two more spaces part the columns.
  EXPECT_EQ(text_of({}, {boxed_table({{"a", "1"}}, {0, 0, 10, 10})}), "a    1\n");
}

TEST(PlainText, KeyValueColumnsComeOutAsRows) {
  // The spans arrive column by column. The y values of the two groups match pairwise at 700, 688
  // and 676, so the output pairs them as rows.
  EXPECT_EQ(text_of({{"Name", 72, 700, 1},
                     {"Age", 72, 688, 1},
                     {"City", 72, 676, 1},
                     {"Alice", 200, 700, 2},
                     {"30", 200, 688, 2},
                     {"Paris", 200, 676, 2}}),
            "Name Alice\nAge 30\nCity Paris\n");
}

TEST(PlainText, ColumnsWithUnevenLengthsEndWithTheLongerTail) {
  // The value at 676 has no key beside it and must still appear, on a line of its own after the
  // paired rows.
  EXPECT_EQ(text_of({{"k1", 72, 700, 1},
                     {"k2", 72, 688, 1},
                     {"v1", 200, 700, 2},
                     {"v2", 200, 688, 2},
                     {"v3", 200, 676, 2}}),
            "k1 v1\nk2 v2\nv3\n");
}

TEST(PlainText, TablesAreWrittenOnceInPlace) {
  // The box reaches from y 600 to 640, so the spans at 630 and 610 fall inside and their words
  // come only from the table. The first column is as wide as "Apple" plus two spaces, which leaves
  // three after "Item".
  const ExtractedTable table = boxed_table({{"Item", "Qty"}, {"Apple", "3"}}, {72, 600, 200, 40});
  // Two spans fall into the table box; the text below follows directly.
  EXPECT_EQ(text_of({{"Intro text", 72, 700}, {"Item", 72, 630}, {"Apple", 72, 610}, {"After", 72, 500}}, {table}),
            "Intro text\n\nItem   Qty\nApple  3\nAfter\n");
}

TEST(PlainText, TableThatNoSpanFallsInGoesLast) {
  // The box lies away from the only span, so no place in the reading order is known for the table
  // and it follows the text.
  const ExtractedTable table = boxed_table({{"a", "1"}}, {300, 100, 50, 20});
  EXPECT_EQ(text_of({{"Body", 72, 700}}, {table}), "Body\n\na    1\n");
  // A table without rows is not written.
  EXPECT_EQ(text_of({{"Body", 72, 700}}, {boxed_table({}, {300, 100, 50, 20})}), "Body\n");
}

TEST(PlainText, CaptionMissingFromTheTableIsPutBeforeTheTextBelowIt) {
  // The caption at y 620 lies inside the box, but no cell holds its text. Dropping all spans in
  // the box would lose it.
  const ExtractedTable table = boxed_table({{"Item", "Qty"}}, {72, 600, 200, 60});
  EXPECT_EQ(text_of({{"Intro", 72, 700}, {"Item", 72, 640}, {"Table 1: Stock", 72, 620}, {"After", 72, 500}}, {table}),
            "Intro\n\nItem  Qty\nTable 1: StockAfter\n");
}

TEST(PlainText, RewriteThatStartsAtNoRunIsAnError) {
  const auto spans = page({{"a", 72, 700, 1}, {"b", 72, 690, 1}});
  // The sequence holds pointers into spans, which must therefore stay alive and unchanged while
  // seq is used.
  std::vector<const OrderedSpan*> seq{&spans[0], &spans[1]};
  const auto runs = find_group_runs(seq);
  ASSERT_EQ(runs.size(), 1u);
  std::vector<bool> reflowed(2, false);
  // Both spans share a group and form one run that starts at 0. The rewrite names start 1, which
  // must be reported as an error instead of being ignored.
  const RunRewrite bogus[] = {{1, 2, 2, 1}};
  const auto result = apply_run_rewrites(seq, runs, bogus, reflowed);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().display().find("rewrite start_idx must correspond to a recorded run") != std::string::npos,
            true)
      << result.error().display();
}

TEST(PlainText, RunsPartedByUngroupedElementsKeepEveryElement) {
  // Key and value columns with an ungrouped element between them: no
  // element may be lost or doubled.
  const auto out = text_of({{"k1", 72, 700, 1},
                            {"k2", 72, 688, 1},
                            {"loose", 400, 300},
                            {"v1", 200, 700, 2},
                            {"v2", 200, 688, 2}});
  // None of these words is part of another, so a second hit always means a doubled element.
  for (const char* word : {"k1", "k2", "loose", "v1", "v2"}) {
    const std::string w(word);
    const auto first = out.find(w);
    ASSERT_NE(first, std::string::npos) << out;
    EXPECT_EQ(out.find(w, first + 1), std::string::npos) << out;
  }
}

// Each element against every line opened so far, in opening order.
std::vector<LineGroup> group_lines_by_scan(std::span<const float> ys, std::span<const float> halves) {
  // A line keeps the y of its first member as its anchor, and the tolerance is that of the new
  // element. With halves of 5, the values 10, 14 and 18 give two lines: 14 joins 10, but 18 is 8
  // away from the anchor and opens its own. NaN fails the comparison and always opens a line.
  std::vector<LineGroup> lines;
  for (std::size_t i = 0; i < ys.size(); ++i) {
    bool joined = false;
    for (LineGroup& g : lines)
      if (std::fabs(g.anchor - ys[i]) < halves[i]) {
        g.members.push_back(i);
        joined = true;
        break;
      }
    if (!joined) lines.push_back({ys[i], {i}});
  }
  return lines;
}

TEST(PlainTextLines, IndexedGroupingMatchesTheScan) {
  std::mt19937 rng(7);
  // These values upset sorted lookups: NaN has no order, the difference of equal infinities is
  // NaN, and the two zeros compare equal.
  const float unusual[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(), 0.0F, -0.0F, 1e30F};
  for (int round = 0; round < 400; ++round) {
    const std::size_t n = rng() % 60;
    std::vector<float> ys(n), halves(n);
    for (std::size_t i = 0; i < n; ++i) {
      const unsigned pick = rng() % 20;
      // Ordinary values are quarter steps below 100, which floats hold exactly. Distances equal to
      // the tolerance do occur, and there the strict comparison matters.
      ys[i] = pick == 0 ? unusual[rng() % std::size(unusual)] : static_cast<float>(rng() % 400) * 0.25F;
      const unsigned size = rng() % 10;
      const float fs = size == 0 ? std::numeric_limits<float>::quiet_NaN()
                                 : size == 1 ? std::numeric_limits<float>::infinity()
                                             : static_cast<float>(rng() % 40) * 0.5F;
      // fmax returns the other operand when one is NaN, so a NaN size gives a half of 0.5, as does
      // any size below 1.
      halves[i] = 0.5F * std::fmax(fs, 1.0F);
    }
    const auto want = group_lines_by_scan(ys, halves);
    const auto got = group_lines(ys, halves);
    ASSERT_EQ(got.size(), want.size()) << "round " << round;
    for (std::size_t g = 0; g < want.size(); ++g) {
      EXPECT_EQ(got[g].members, want[g].members) << "round " << round << " line " << g;
      // NaN differs from itself, so two NaN anchors need a check of their own.
      EXPECT_TRUE(got[g].anchor == want[g].anchor || (std::isnan(got[g].anchor) && std::isnan(want[g].anchor)));
    }
  }
}

// The last start at or above anchor - 1, scanning from the end.
std::size_t offset_by_scan(std::span<const TextStart> starts, float anchor, std::size_t size) {
  // The test comes before the decrement, which lets an unsigned index run down to 0 without
  // wrapping. The result is the offset of the following start, or the text size if the match is
  // the last one. No match, as with a NaN anchor, gives 0.
  for (std::size_t i = starts.size(); i-- > 0;)
    if (starts[i].y >= anchor - 1.0F) return i + 1 < starts.size() ? starts[i + 1].offset : size;
  return 0;
}

TEST(PlainTextOrphans, IndexedOffsetMatchesTheScan) {
  std::mt19937 rng(11);
  for (int round = 0; round < 400; ++round) {
    const std::size_t n = rng() % 40;
    std::vector<TextStart> starts(n);
    for (std::size_t i = 0; i < n; ++i) {
      const unsigned pick = rng() % 15;
      starts[i] = {i * 3, pick == 0   ? std::numeric_limits<float>::quiet_NaN()
                          : pick == 1 ? -std::numeric_limits<float>::infinity()
                                      : static_cast<float>(rng() % 100)};
    }
    const TextStartIndex index(starts);
    for (int q = 0; q < 20; ++q) {
      const unsigned pick = rng() % 15;
      // Ordinary anchors run from -5 to 104 while the starts lie between 0 and 99, so queries fall
      // beyond both ends.
      const float anchor = pick == 0   ? std::numeric_limits<float>::quiet_NaN()
                           : pick == 1 ? -std::numeric_limits<float>::infinity()
                                       : static_cast<float>(rng() % 110) - 5.0F;
      // The size passed is larger than any start's offset, so the answer for the end of the text
      // cannot be mistaken for one of the starts.
      EXPECT_EQ(index.insertion_offset(anchor, n * 3 + 1), offset_by_scan(starts, anchor, n * 3 + 1))
          << "round " << round << " anchor " << anchor;
    }
  }
}

TEST(PlainTextOrphans, LinesGoInAtTheirOffsets) {
  const auto spans = page({{"low", 72, 600}, {"high", 72, 700}});
  std::string out = "top\nbottom";
  // Offsets count bytes in the text before anything is inserted: "top" and its newline take four,
  // so "bottom" starts at 4.
  const TextStart starts[] = {{0, 710}, {4, 650}};
  insert_orphan_lines(out, starts, {&spans[0], &spans[1]});
  // "high" (y 700) goes after the start at 710, before "bottom"; "low"
  // (y 600) after the last start, at the end, with a space.
  EXPECT_EQ(out, "top\nhighbottom low");
}

}  // namespace
}  // namespace pdf_kolim
