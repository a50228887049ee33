// Column-gutter inputs, table-aware selections and the index selections and
// projections of line grouping and page text assembly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <numeric>
#include <string>
#include <utility>
#include <unordered_set>
#include <vector>

#include "document/spans/column_gutter_inputs.h"
#include "document/spans/conversion_selections.h"
#include "document/spans/index_selections.h"
#include "document/spans/result_lists.h"
#include "document/spans/table_selection.h"
#include "span_builders.h"

namespace pdf_kolim {
namespace {

using testing::at;
using testing::kInf;
using testing::kNaN;

// Turns the selected span pointers into their texts, in selection order, so that a failed
// comparison prints words and not addresses.
std::vector<std::string> texts_of(const std::vector<const TextSpan*>& spans) {
  std::vector<std::string> out;
  for (const auto* s : spans) out.push_back(s->text);
  return out;
}

TEST(MeasurableSpans, WhichSpansCanBeMeasured) {
  // The rejected spans each miss one condition: blank text, a width that is zero, negative,
  // infinite or NaN, or a NaN x. An ideographic space alone counts as blank, while the same space
  // beside an x leaves something to measure.
  const std::vector<TextSpan> spans = {
      at("ok", 0, 0),          at("   ", 0, 0),       at("w0", 0, 0, 0),        at("neg", 0, 0, -1),
      at("inf", 0, 0, kInf),   at("nanx", kNaN, 0),   at("nany", 0, kNaN),      at("\u3000x\u00a0", 0, 0),
      at("\u3000", 0, 0),      at("nanw", 0, 0, kNaN),
  };
  EXPECT_EQ(texts_of(collect_measurable_spans(spans)),
            (std::vector<std::string>{"ok", "nany", "\u3000x\u00a0"}));
  // This variant also needs a y that is a number, so "nany" drops out here although the plain
  // selection above keeps it.
  EXPECT_EQ(texts_of(collect_measurable_spans_with_y(spans)), (std::vector<std::string>{"ok", "\u3000x\u00a0"}));
  EXPECT_TRUE(collect_measurable_spans({}).empty());
}

TEST(ColumnGutterInputs, NarrowIntervalsCompareInSinglePrecision) {
  // The limit is 0.6 of the extent and is inclusive: at extent 100 a width of 60 passes and 60.01
  // does not. A kept span becomes {x, x + width}, here {10, 70}.
  const std::vector<TextSpan> spans = {at("60", 10, 0, 60), at("60.01", 20, 0, 60.01f), at("5", 30, 0, 5)};
  const auto refs = collect_measurable_spans(spans);
  EXPECT_EQ(narrow_span_intervals(refs, 100),
            (std::vector<SpanInterval>{{10.0f, 70.0f}, {30.0f, 35.0f}}));
  // This form takes the width limit itself and not an extent, so 5 keeps the span of width 5 and
  // rejects 60 and 60.01.
  EXPECT_EQ(span_intervals_up_to(refs, 5), (std::vector<SpanInterval>{{30.0f, 35.0f}}));
  EXPECT_EQ(interval_starts(narrow_span_intervals(refs, 100)), (std::vector<float>{10.0f, 30.0f}));
  // The result follows the order of the positions given, not the order of the spans, and no width
  // limit applies.
  const std::vector<std::size_t> positions = {2, 0};
  EXPECT_EQ(span_intervals_by_index(spans, positions), (std::vector<SpanInterval>{{30.0f, 35.0f}, {10.0f, 70.0f}}));
}

// The extents' narrow intervals, taken whole when none is wide and
// selected otherwise, against the plain filter in single precision.
TEST(ColumnGutterInputs, NarrowIntervalsOfExtents) {
  struct Case {
    const char* name;
    std::vector<SpanExtent> extents;
    float extent;
  };
  // The extremes fix the arithmetic. In "huge values" the limit is 0.6 * 3e38 = 1.8e38, so width
  // 1e38 is kept and its end, 3e38 + 1e38, overflows to infinity; width 2e38 is dropped. A NaN
  // extent makes every comparison false, so nothing is selected.
  const Case cases[] = {
      {"none", {}, 100},
      {"all narrow", {{10, 60}, {0.5f, 1e-3f}, {-20, 59.99f}}, 100},
      {"at the limit", {{10, 60}, {20, 60.0001f}}, 100},
      {"one wide at the end", {{1, 2}, {3, 4}, {5, 61}}, 100},
      {"one wide first", {{5, 61}, {1, 2}}, 100},
      {"all wide", {{0, 70}, {0, 80}}, 100},
      {"huge values", {{3e38f, 1e38f}, {-3e38f, 2e38f}}, 3e38f},
      {"NaN extent", {{1, 2}}, kNaN},
  };
  for (const Case& c : cases) {
    std::vector<SpanInterval> expected;
    for (const SpanExtent& e : c.extents) {
      // Keep this comparison and the sum in float. A filter in double would place widths beside
      // the limit on the other side and round the interval ends differently from the code under
      // test.
      if (e.width <= 0.6f * c.extent) expected.emplace_back(e.x, e.x + e.width);
    }
    EXPECT_EQ(narrow_span_intervals(std::span<const SpanExtent>(c.extents), c.extent), expected) << c.name;
  }
}

TEST(ColumnGutterInputs, SidesOfASplit) {
  // The blank span still takes position 0; the centre 50 goes right.
  const std::vector<TextSpan> spans = {at(" ", 0, 0), at("mid", 40, 0, 20), at("left", 0, 0, 20),
                                       at("right", 80, 0, 20)};
  // The counter is read and written by the call: numbering starts from its value, and it moves on
  // by one for each span, whether selected, rejected or blank. Centres here are 50, 10 and 90, so
  // the left side holds only index 2.
  std::size_t position = 0;
  EXPECT_EQ(span_indices_on_side(spans, position, 50, true), (std::vector<std::size_t>{2}));
  EXPECT_EQ(position, 4u);
  // Without this reset the second call would go on from 4 and report 5 and 7 in place of 1 and 3.
  position = 0;
  EXPECT_EQ(span_indices_on_side(spans, position, 50, false), (std::vector<std::size_t>{1, 3}));
  // The width limit is inclusive, since the spans of width 20 pass at 20 and fail at 19. The
  // indices returned count from the start of the list, not from the start of the range.
  EXPECT_EQ(narrow_span_indices(spans, 1, 4, 20), (std::vector<std::size_t>{1, 2, 3}));
  EXPECT_EQ(narrow_span_indices(spans, 2, 4, 19), (std::vector<std::size_t>{}));
}

TEST(ColumnGutterInputs, SweepCrossings) {
  // Positions 0 .. 10; each interval is shrunk by 0.5 and only counts
  // strictly inside, so an end on a position does not cross it.
  const std::vector<SpanInterval> intervals = {
      {0.5f, 3.5f},    // (1, 3): 2 only
      {-kInf, 2.5f},   // 0 and 1
      {8.5f, kInf},    // 10
      {1.5f, 7.5f},    // (2, 7): 3 to 6
      {2.5f, 5.5f},    // (3, 5): 4
      {-1e30f, 1e30f}, // every position
      {4.0f, 5.0f},    // nothing left once shrunk
      {kNaN, 5.0f},  {100.0f, 200.0f}, {-50.0f, -20.0f},
  };
  // The arguments after the intervals are the inset, the first position, the step and the last
  // position, and the last is itself a position when the steps land on it.
  const IntervalSweep sweep = sweep_interval_crossings(intervals, 0.5f, 0.0f, 1.0f, 10.0f);
  EXPECT_EQ(sweep.positions, (std::vector<float>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  // At position 4 three intervals cross: (2, 7), (3, 5) and the one that covers every position. At
  // 9 only the last of these is left, because {8.5, inf} shrinks to (9, inf) and its start is not
  // strictly below 9.
  EXPECT_EQ(sweep.crossings, (std::vector<std::size_t>{2, 2, 2, 2, 3, 2, 2, 1, 1, 1, 2}));

  // Steps that miss the last position stop before it: 0.25, 0.75 and 1.25 fit under 1.3, and 1.75
  // does not. With no inset, {0.5, 3.5} starts to count at 0.75, which lifts the count from 2 to
  // 3.
  const IntervalSweep off_grid = sweep_interval_crossings(intervals, 0.0f, 0.25f, 0.5f, 1.3f);
  EXPECT_EQ(off_grid.positions, (std::vector<float>{0.25f, 0.75f, 1.25f}));
  EXPECT_EQ(off_grid.crossings, (std::vector<std::size_t>{2, 3, 3}));
  // A first position beyond the last gives an empty sweep and not a single position.
  EXPECT_TRUE(sweep_interval_crossings(intervals, 0.5f, 5.0f, 1.0f, 4.0f).positions.empty());
}

// Against the plain count over random intervals, with shrunk ends on and
// beside the first and last positions, outside the sweep, and not finite.
TEST(ColumnGutterInputs, SweepCrossingsMatchThePlainCount) {
  struct Sweep {
    float inset, first, step, last;
  };
  // The first sweep ends between two positions, as 69 is the last one before 70. The second runs
  // through zero, and the third has one position because first and last are equal.
  const std::vector<Sweep> sweeps = {{2.0f, 30.0f, 1.5f, 70.0f}, {0.0f, -3.0f, 0.5f, 3.0f}, {0.5f, 10.0f, 3.0f, 10.0f}};
  std::uint32_t seed = 7;
  // A fixed seed and wrapping unsigned arithmetic give the same intervals on each run. The shift
  // leaves 24 bits, which a float holds exactly, and dividing by 2^24 turns them into a fraction
  // from 0 up to but not including 1.
  const auto next = [&seed](float lo, float hi) {
    seed = seed * 1664525u + 1013904223u;
    return lo + (hi - lo) * static_cast<float>(seed >> 8) / 16777216.0f;
  };
  for (const Sweep& w : sweeps) {
    // The first interval ends exactly on the first position once shrunk and must not cross it; the
    // second ends 0.25 further and must. The next two do the same for starts at the last position.
    // The rest are infinite, NaN or wholly outside the sweep.
    std::vector<SpanInterval> intervals = {{w.first - w.inset - 1, w.first + w.inset},
                                           {w.first - 5, w.first + w.inset + 0.25f},
                                           {w.last - w.inset, w.last + 9},
                                           {w.last - w.inset - 0.25f, w.last + 9},
                                           {-kInf, kInf},
                                           {kNaN, w.last},
                                           {w.first, kNaN},
                                           {-1e30f, w.first - 1},
                                           {w.last + 1, 1e30f}};
    // Starts reach 20 beyond either end of the sweep. Lengths go from 0 to 15, so some intervals
    // are shorter than twice the inset and vanish when shrunk.
    for (int k = 0; k < 400; ++k) {
      const float a = next(w.first - 20, w.last + 20);
      intervals.emplace_back(a, a + next(0, 15));
    }
    const IntervalSweep sweep = sweep_interval_crossings(intervals, w.inset, w.first, w.step, w.last);
    // This must stop the test on a mismatch, because the loop below reads crossings at the indices
    // of positions.
    ASSERT_EQ(sweep.crossings.size(), sweep.positions.size());
    for (std::size_t k = 0; k < sweep.positions.size(); ++k) {
      const float x = sweep.positions[k];
      // Positions are compared exactly with first + k * step, for example 30 + 2 * 1.5 = 33. A
      // sweep that added the step over and over could drift away from this for steps that a float
      // cannot hold.
      EXPECT_EQ(x, w.first + static_cast<float>(k) * w.step);
      std::size_t crossing = 0;
      // Each comparison adds 0 or 1. Both ends are strict, and an interval with a NaN end adds
      // nothing because its comparison is false.
      for (const auto& [start, end] : intervals) crossing += start + w.inset < x && x < end - w.inset;
      EXPECT_EQ(sweep.crossings[k], crossing) << w.first << " " << x;
    }
  }
}

// Sets the bounding box alone; the other fields keep their defaults.
ExtractedTable table_at(float x, float y, float w, float h) {
  ExtractedTable t;
  t.bbox = Rect{x, y, w, h};
  return t;
}

TEST(TableSelection, ZonesAroundTables) {
  // Table 100..200 x 100..200; spans 2 high so the centre is y + 1.
  const std::vector<ExtractedTable> tables = {table_at(100, 100, 100, 100), ExtractedTable{}};
  // The pairs sit on either side of the zone's reach. Above the table, a centre at 213 still
  // belongs to it and one at 215 does not. On the left, a span 20 wide belongs to it at x 88 but
  // not at x 87. The default-constructed second table claims no span.
  const std::vector<TextSpan> spans = {
      at("13 above", 140, 212, 20, 2),  at("15 above", 140, 214, 20, 2), at("2 left", 88, 150, 20, 2),
      at("2.5 left", 87, 150, 20, 2),   at("blank", 0, 0, 5, 2),         at("inf width", 0, 0, kInf, 2),
      at("nan y", 0, kNaN, 5, 2),
  };
  std::vector<TextSpan> with_blank = spans;
  // Blanking the text is what removes this span from the results below; its box is an ordinary one
  // far from the table.
  with_blank[4].text = " ";
  // Spans with an infinite width or a NaN y lie in no zone, so this selection keeps them. The
  // measurable form in the next check drops both.
  EXPECT_EQ(texts_of(spans_outside_tables(with_blank, tables)),
            (std::vector<std::string>{"15 above", "2.5 left", "inf width", "nan y"}));
  EXPECT_EQ(texts_of(measurable_spans_outside_tables(with_blank, tables)),
            (std::vector<std::string>{"15 above", "2.5 left"}));
  // With no tables the zone test rejects nothing, so the spans beside the table come back and only
  // the measurability conditions remain.
  EXPECT_EQ(texts_of(measurable_spans_outside_tables(with_blank, {})),
            (std::vector<std::string>{"13 above", "15 above", "2 left", "2.5 left"}));

  const auto edges = table_top_edges(tables);
  // One edge for two tables: the table without a box adds none. The size is asserted first because
  // the next lines read the first entry.
  ASSERT_EQ(edges.size(), 1u);
  EXPECT_EQ(edges[0].first, 200.0f);
  // The edge holds a pointer into the caller's list, not to a copy, so the tables must outlive the
  // edges.
  EXPECT_EQ(edges[0].second, &tables[0]);
}

TEST(TableSelection, FiniteMapValuesInKeyOrder) {
  // Keys run -2, 0, 1, 4, so the values come as 3, infinity, NaN, 1, and the two that are not
  // finite are left out.
  const std::map<std::int32_t, float> rows = {{4, 1}, {-2, 3}, {0, kInf}, {1, kNaN}};
  EXPECT_EQ(finite_map_values(rows), (std::vector<float>{3, 1}));
}

std::vector<TextSpan> with_texts(std::initializer_list<const char*> texts) {
  std::vector<TextSpan> out;
  for (const char* t : texts) out.push_back(at(t, 0, 0));
  return out;
}

TEST(IndexSelections, NumberedMarkers) {
  // A marker is one to three digits followed directly by a point or a closing bracket, after
  // optional leading blanks. Four digits, a blank before the point, digits with nothing after them
  // and a letter all fail, while "123.x" shows that no blank is needed afterwards.
  const auto spans = with_texts({"1. One", "12) Two", "  123.x", "1234. No", "1 . No", "12", "a) No", "7)"});
  EXPECT_EQ(numbered_marker_indices(spans, 0, spans.size()), (std::vector<std::size_t>{0, 1, 2, 7}));
  EXPECT_EQ(numbered_marker_indices(spans, 1, 2), (std::vector<std::size_t>{1}));
  EXPECT_TRUE(numbered_marker_indices(spans, 3, 3).empty());
}

TEST(IndexSelections, BandsAndNeighbourhoods) {
  // For x, 94 and 106 lie exactly 6 from 100 and are kept, and 106.5 is not. For y the band is
  // open: between 10 and 30 only the span at 20 counts, not those on the limits. NaN coordinates
  // match neither selection.
  const std::vector<TextSpan> spans = {at("94", 94, 10), at("106", 106, 20), at("106.5", 106.5f, 30),
                                       at("nan", kNaN, kNaN), at("y31", 0, 31), at("y4.5", 0, 4.5f)};
  const std::vector<std::size_t> all = {0, 1, 2, 3, 4, 5};
  EXPECT_EQ(indices_near_x(spans, all, 100), (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(indices_in_y_band(spans, all, 10, 30), (std::vector<std::size_t>{1}));
  // 31 / 3 rounds to 10, 4.5 / 3 = 1.5 rounds away from zero to 2.
  EXPECT_EQ(span_row_key(spans[4]), 10);
  EXPECT_EQ(span_row_key(spans[5]), 2);
  // Rows 3, 7, 10, -, 10, 2 (the NaN span is outside every band).
  const struct {
    std::vector<std::int32_t> rows;
    std::unordered_set<std::size_t> taken;
    std::vector<std::size_t> fresh;
  } fresh_cases[] = {
      {{10}, {}, {0, 1, 5}},
      {{2}, {0, 1}, {2, 4}},
      {{3, 10}, {}, {1, 5}},
      {{2, 7, 10}, {}, {0}},
      {{-4, 0, 11, 40}, {5}, {0, 1, 2, 4}},
  };
  // An index is fresh when its span is in the band, its row key is not listed and the index itself
  // is not taken. Keys must be equal to clash: with rows 3 and 10 listed, the span in row 2 stays
  // fresh although row 3 is next to it.
  for (const auto& c : fresh_cases) EXPECT_EQ(fresh_row_indices(spans, all, 0, 40, c.rows, c.taken), c.fresh);
  // Members of the set that are not in the list, such as 9, have no effect.
  EXPECT_EQ(indices_not_in_set(all, {1, 3, 9}), (std::vector<std::size_t>{0, 2, 4, 5}));
}

// Every accept pattern over up to nine candidates, against the plain
// filter; each candidate is tested once, in order, and the value is asked
// only of accepted ones.
TEST(ResultLists, SelectResultsMatchesTheFilter) {
  for (std::size_t n = 0; n <= 9; ++n) {
    // Bit k of the mask says whether candidate k is accepted, so n candidates give 2^n patterns,
    // including none accepted and all accepted.
    for (std::uint32_t mask = 0; mask < (1u << n); ++mask) {
      std::vector<int> expected;
      for (std::size_t k = 0; k < n; ++k) {
        if (mask >> k & 1) expected.push_back(static_cast<int>(10 * k));
      }
      std::vector<std::size_t> tested;
      const auto pass = [&](std::size_t k) {
        tested.push_back(k);
        return (mask >> k & 1) != 0;
      };
      const auto value = [&](std::size_t k) {
        // The value must be asked for right after its own candidate passed, before the next one is
        // tested. An implementation that tested a whole batch first would find a later k at the
        // back of the list.
        EXPECT_TRUE(!tested.empty() && tested.back() == k && (mask >> k & 1)) << k;
        return static_cast<int>(10 * k);
      };
      const std::vector<int> got = spans::select_results<int>(n, pass, value);
      EXPECT_EQ(got, expected) << n << " " << mask;
      std::vector<std::size_t> each(n);
      std::iota(each.begin(), each.end(), std::size_t{0});
      EXPECT_EQ(tested, each) << n << " " << mask;
      // An empty result must not have reserved any storage.
      if (expected.empty()) EXPECT_EQ(got.capacity(), 0u);
    }
  }
}

// Results are gathered in blocks of candidates: lists around and past the
// block size, with every pattern of the candidates at the block edges.
TEST(ResultLists, SelectResultsAcrossBlocks) {
  const std::size_t block = spans::kSelectionBlock;
  // The sizes stop just before, on and just after the first block edge, then fill two blocks
  // exactly and finally spill three candidates into a third.
  for (const std::size_t n : {block - 1, block, block + 1, 2 * block, 2 * block + 3}) {
    for (const std::size_t step : {std::size_t{1}, std::size_t{3}, block, n + 1}) {
      for (std::uint32_t edges = 0; edges < 16; ++edges) {
        // The order of these tests settles the overlaps: when n equals the block size, its last
        // candidate is also block - 1 and follows the first bit. Steps 1 and 3 accept candidates
        // between the edges; steps block and n + 1 accept none there, as their multiples are
        // decided earlier.
        const auto accepted = [&](std::size_t k) {
          if (k == 0 || k == block - 1) return (edges & 1) != 0;
          if (k == block || k == n - 1) return (edges & 2) != 0;
          if (k == block + 1 || k == 2 * block) return (edges & 4) != 0;
          return (edges & 8) != 0 && k % step == 0;
        };
        std::vector<std::uint64_t> expected;
        for (std::size_t k = 0; k < n; ++k) {
          // 3 * k + 1 is never zero for these k, so an element left at its default value cannot
          // pass for a result.
          if (accepted(k)) expected.push_back(3 * k + 1);
        }
        std::size_t next = 0;
        const auto pass = [&](std::size_t k) {
          EXPECT_EQ(k, next++);
          return accepted(k);
        };
        const auto got = spans::select_results<std::uint64_t>(n, pass, [](std::size_t k) { return 3 * k + 1; });
        EXPECT_EQ(got, expected) << n << " " << step << " " << edges;
        // Together with the check inside pass, this shows that each candidate was tested exactly
        // once and that none was left over at the end.
        EXPECT_EQ(next, n);
      }
    }
  }
  // The copying selections take the same road for long lists.
  std::vector<TextSpan> many;
  for (std::size_t k = 0; k < 2 * block + 5; ++k) {
    TextSpan s = at(std::to_string(k), static_cast<float>(k), 0);
    // Every seventh span is rotated, and so is the one at index block, which opens the second
    // block.
    s.rotation_degrees = k % 7 == 0 || k == block ? 90.0f : 0.0f;
    many.push_back(s);
  }
  std::vector<TextSpan> rotated;
  for (const TextSpan& s : many) {
    if (s.rotation_degrees != 0) rotated.push_back(s);
  }
  EXPECT_EQ(rotated_spans(many), rotated);
  // Among the indices below block, block / 7 + 1 are multiples of 7 as long as block is not itself
  // divisible by 7: with 16 they are 0, 7 and 14, and 16 / 7 + 1 = 3. The rotated span at index
  // block lies just outside this view.
  EXPECT_EQ(rotated_spans(std::span<const TextSpan>(many).first(block)),
            std::vector<TextSpan>(rotated.begin(), rotated.begin() + static_cast<std::ptrdiff_t>(block / 7 + 1)));
}

// Range selections test only spans inside the list: a range that reaches
// past it is a fault however little of it would be selected, and an empty
// or reversed range is no range.
TEST(IndexSelections, RangesPastTheList) {
  const std::vector<TextSpan> spans = {at("1.", 0, 0), at("ab", 10, 0), at("2)", 20, 0)};
  const std::size_t far = std::numeric_limits<std::size_t>::max();
  using Range = std::vector<std::size_t> (*)(std::span<const TextSpan>, std::size_t, std::size_t);
  // All four share one signature so that the loop can treat them alike. The narrow selection needs
  // a width as well, which a lambda without captures supplies and still converts to the function
  // pointer.
  const std::vector<std::pair<const char*, Range>> routines = {
      {"text", text_span_indices},
      {"marker", numbered_marker_indices},
      {"finite", finite_box_span_positions},
      {"narrow", [](std::span<const TextSpan> s, std::size_t a, std::size_t b) { return narrow_span_indices(s, a, b, 50); }},
  };
  for (const auto& [name, routine] : routines) {
    EXPECT_FALSE(routine(spans, 0, 3).empty()) << name;
    // The last span is selected by every routine, and the sizes must add up: for markers the whole
    // list gives 2, the first two spans give 1, and the last one alone gives 1.
    EXPECT_EQ(routine(spans, 2, 3).size(), routine(spans, 0, 3).size() - routine(spans, 0, 2).size()) << name;
    // Empty and reversed ranges return nothing even when their ends lie beyond the list, as {7, 7}
    // and {far, 4} do, so that question has to be settled before the bounds are checked.
    for (const auto& [start, end] : std::vector<std::pair<std::size_t, std::size_t>>{{3, 3}, {2, 1}, {7, 7}, {far, 4}}) {
      EXPECT_TRUE(routine(spans, start, end).empty()) << name << " " << start << " " << end;
    }
    // In {3, 4} and {5, 6} no span of the list lies in the range, yet both must throw. The check
    // also accepts exceptions derived from std::logic_error, such as std::out_of_range.
    for (const auto& [start, end] : std::vector<std::pair<std::size_t, std::size_t>>{{0, 4}, {2, 4}, {3, 4}, {5, 6}, {0, far}}) {
      EXPECT_THROW(routine(spans, start, end), std::logic_error) << name << " " << start << " " << end;
    }
  }
  EXPECT_EQ(numbered_marker_indices(spans, 1, 3), (std::vector<std::size_t>{2}));
}

// The side selection numbers spans from the caller's counter, which wraps
// as the count it stands for would.
TEST(ColumnGutterInputs, SideNumbersWrap) {
  const std::vector<TextSpan> spans = {at("a", 0, 0), at("b", 100, 0), at("  ", 0, 0), at("d", 0, 0)};
  const std::size_t top = std::numeric_limits<std::size_t>::max();
  // The four spans are numbered top - 1, top, 0 and 1, so the left side gets top - 1 and 1 and the
  // counter ends at 2. The blank span uses up number 0.
  std::size_t position = top - 1;
  EXPECT_EQ(span_indices_on_side(spans, position, 50, true), (std::vector<std::size_t>{top - 1, 1}));
  EXPECT_EQ(position, 2u);
  // Here the counter is deliberately carried over: numbering goes on from 2, which makes "b"
  // number 3.
  EXPECT_EQ(span_indices_on_side(spans, position, 50, false), (std::vector<std::size_t>{3}));
  EXPECT_EQ(position, 6u);
}

// More than one character once trimmed: the ends decide most texts, and
// every end that is white space or not ASCII goes through the trim.
TEST(IndexProjections, WordFontSizesTrim) {
  // Characters are counted, not bytes: a lone accented letter takes two bytes and still fails.
  // Bytes that are not valid UTF-8 count too, so FF FE makes two characters, while the cut-off
  // sequence E3 80 does not pass as more than one.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"ab", true},           {"a", false},           {"a ", false},          {" a", false},
      {"a b", true},          {" ab ", true},         {"\t\n", false},        {"", false},
      {"\u00e9a", true},      {"a\u00e9", true},      {"\u00e9", false},      {"a\u3000", false},
      {"\u3000a\u3000", false}, {"\u00a0a", false},   {"ab\u00a0", true},     {"a\xc2\x85", false},
      {"\xff\xfe", true},     {"a\xff", true},        {"\xe3\x80", false},     {"\u00e9\u00e9", true},
  };
  for (const auto& [text, counted] : cases) {
    const std::vector<TextSpan> spans = {at(text, 0, 0)};
    EXPECT_EQ(word_font_sizes(spans, std::vector<std::size_t>{0}).size(), counted ? 1u : 0u) << text;
  }
}

TEST(IndexSelections, MarginStrips) {
  // The left strip reaches to 50 + 30 = 80 and a span's right edge may lie on it: 10 + 70 passes,
  // 10 + 70.5 does not. The right strip starts at 500 - 30 = 470 and is compared with the span's
  // x, so 470 passes and 469 does not.
  const std::vector<TextSpan> spans = {at("80", 10, 0, 70), at("80.5", 10, 0, 70.5f), at("right", 470, 0, 10),
                                       at("inner", 469, 0, 10)};
  const std::vector<std::size_t> all = {0, 1, 2, 3};
  EXPECT_EQ(margin_strip_indices(spans, all, true, 50, 500, 30), (std::vector<std::size_t>{0}));
  EXPECT_EQ(margin_strip_indices(spans, all, false, 50, 500, 30), (std::vector<std::size_t>{2}));
}

TEST(IndexSelections, BlocksByCountAndFlag) {
  const std::vector<std::size_t> counts = {0, 2, 0, 1};
  EXPECT_EQ(zero_count_indices(0, 4, counts), (std::vector<std::size_t>{0, 2}));
  // An index is returned when its flag is false. The range starts at 1, and the results are still
  // positions in the whole list.
  EXPECT_EQ(unplaced_indices(1, 4, {true, false, true, false}), (std::vector<std::size_t>{1, 3}));
  EXPECT_THROW(zero_count_indices(0, 5, counts), std::logic_error);
  // An end far past the list is the same fault, not a request for room.
  const std::size_t far = std::numeric_limits<std::size_t>::max();
  EXPECT_THROW(zero_count_indices(0, far, counts), std::logic_error);
  EXPECT_THROW(unplaced_indices(0, far, {false, true}), std::logic_error);
}

TEST(IndexProjections, FieldsOfPositions) {
  // The heights 0, infinity, NaN and -12 are there for the height checks, and the texts for the
  // trimmed length that word_font_sizes requires.
  std::vector<TextSpan> spans = {at(" a ", 1, 10, 5, 0), at("ab", 2, 20, 5, kInf), at("\u00e9\u00e9", 3, 30, 5, kNaN),
                                 at("cd", 4, 40, 5, -12)};
  // A font size of zero keeps "cd" out of the word sizes although its text is long enough. With "
  // a " trimmed to one character, two sizes of 10 remain.
  spans[3].font_size = 0;
  const std::vector<std::size_t> order = {3, 1, 2, 0};
  EXPECT_EQ(word_font_sizes(spans, order), (std::vector<float>{10, 10}));
  // A negative height counts by its magnitude, so -12 gives 12; zero, infinite and NaN heights are
  // left out.
  EXPECT_EQ(positive_heights(spans, order), (std::vector<float>{12}));
  EXPECT_EQ(ys_by_index(spans, order), (std::vector<float>{40, 20, 30, 10}));
  EXPECT_EQ(xs_by_index(spans, order), (std::vector<float>{4, 2, 3, 1}));
  // The top edge uses the height with its sign: 40 + (-12) = 28.
  EXPECT_EQ(top_edges_by_index(spans, std::vector<std::size_t>{3, 0}), (std::vector<float>{28, 10}));
  const std::vector<std::vector<std::size_t>> groups = {{0, 1}, {3}, {}};
  const auto means = mean_y_per_group(spans, groups);
  ASSERT_EQ(means.size(), 3u);
  EXPECT_EQ(means[0], 15.0f);
  EXPECT_EQ(means[1], 40.0f);
  // An empty group yields NaN and is not skipped, so the means stay aligned with the groups.
  EXPECT_TRUE(std::isnan(means[2]));
  const auto refs = span_refs_by_index(spans, order);
  EXPECT_EQ(refs[0], &spans[3]);
  // The limit takes the first three entries of the order, 3, 1 and 2. A limit beyond the length of
  // the order, as in the call further down, returns what there is.
  const auto first = first_refs_by_index(std::span<const TextSpan>(spans), order, 3);
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(first[2], &spans[2]);
  EXPECT_EQ(first_refs_by_index(std::span<const TextSpan>(spans), std::vector<std::size_t>{1}, 3).size(), 1u);
  // Index 4 is one past the last of four spans; a bad index throws and is not skipped.
  EXPECT_THROW(ys_by_index(spans, std::vector<std::size_t>{4}), std::logic_error);
}

}  // namespace
}  // namespace pdf_kolim
