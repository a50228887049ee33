// In-place span filters, copying selections of the conversion entries and
// the region test they share.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <unordered_set>
#include <vector>

#include "document/spans/conversion_selections.h"
#include "document/spans/region_match.h"
#include "document/spans/span_filters.h"
#include "span_builders.h"

namespace pdf_kolim {
namespace {

using testing::at;
using testing::kInf;
using testing::kNaN;
using testing::make_span;

// Results are compared by text because a box holding NaN never equals itself, which would fail a
// comparison of whole spans.
std::vector<std::string> texts_of(const std::vector<TextSpan>& spans) {
  std::vector<std::string> out;
  for (const auto& s : spans) out.push_back(s.text);
  return out;
}

TextSpan with_rotation(std::string text, float rotation) {
  TextSpan s = at(std::move(text), 0, 0);
  s.rotation_degrees = rotation;
  return s;
}

struct RectCase {
  const char* name;
  TextSpan span;
  bool removed;
};

// Each side must lie strictly past the opposite one. A span from 90 to 100 only touches the
// rectangle, which covers 100..150 on both axes, and stays. Width 0 at 120 still overlaps, since
// 120 < 150 and 120 > 100. Comparisons with NaN are false, so such a span is kept.
TEST(RemoveSpansInRects, StrictOverlapAgainstOneRectangle) {
  const Rect r{100, 100, 50, 50};
  const std::vector<RectCase> cases = {
      {"right edge on the left edge", at("a", 90, 120, 10, 10), false},
      {"only a shared corner", at("a", 90, 90, 10, 10), false},
      {"width 0 strictly inside", at("a", 120, 120, 0, 5), true},
      {"plain overlap", at("a", 95, 95, 10, 10), true},
      {"NaN x", at("a", kNaN, 120, 10, 10), false},
      {"NaN height", at("a", 120, 120, 10, kNaN), false},
      {"infinite width from the left", at("a", 0, 120, kInf, 10), true},
  };
  for (const auto& c : cases) {
    // The first span lies far from the rectangle and must survive every case, so the remaining
    // count alone tells whether the case's span went.
    std::vector<TextSpan> spans = {at("keep", 0, 0, 1, 1), c.span};
    remove_spans_in_rects(spans, std::vector<Rect>{r});
    EXPECT_EQ(spans.size(), c.removed ? 1u : 2u) << c.name;
  }
}

TEST(RemoveSpansInRects, EmptyRectangleListKeepsEverySpan) {
  std::vector<TextSpan> spans = {at("a", kNaN, kNaN, kNaN, kNaN), at("b", 0, 0)};
  // With no rectangle there is nothing to overlap, so even a box made wholly of NaN stays.
  remove_spans_in_rects(spans, {});
  EXPECT_EQ(texts_of(spans), (std::vector<std::string>{"a", "b"}));
}

TEST(RemoveSpansInRects, AnyRectangleRemovesAndSurvivorsKeepOrder) {
  std::vector<TextSpan> spans = {at("a", 0, 0), at("b", 50, 0), at("c", 100, 0), at("d", 150, 0), at("e", 200, 0)};
  // The first rectangle covers x 45..55 and takes "b", the third covers 148..152 and takes "d".
  // The one with a NaN x matches nothing and must not keep the third from being tried.
  const std::vector<Rect> rects = {{45, 0, 10, 10}, {kNaN, 0, 10, 10}, {148, 2, 4, 4}};
  remove_spans_in_rects(spans, rects);
  EXPECT_EQ(texts_of(spans), (std::vector<std::string>{"a", "c", "e"}));
}

TEST(RetainSpansInRect, StrictRegionTest) {
  std::vector<TextSpan> spans = {at("nan", kNaN, 10), at("touch", -12, 10, 10, 10), at("in", 0, 10),
                                 at("beyond", 700, 10), at("nan-y", 0, kNaN)};
  // The region is x -2..614 and y -2..794. "touch" ends at -12 + 10 = -2, exactly on the edge, and
  // is dropped. NaN fails the overlap test here as in remove_spans_in_rects, but the outcome is
  // reversed: there the span stays, here it goes.
  retain_spans_in_rect(spans, -2, 614, -2, 794);
  EXPECT_EQ(texts_of(spans), (std::vector<std::string>{"in"}));
}

TEST(SpanFilters, FiniteGeometryTestsEveryField) {
  // Each of x, y, width, height and font size alone: any infinity or NaN
  // fails the span, the largest, negative-zero and subnormal values do not.
  const float max = std::numeric_limits<float>::max();
  const float tiny = std::numeric_limits<float>::denorm_min();
  for (int field = 0; field < 5; ++field) {
    for (const float v : {kInf, -kInf, kNaN, max, -max, -0.0f, tiny}) {
      // A fresh finite span for each value, so that only the field under test can make the check
      // fail.
      TextSpan s = at("w", 1, 2, 3, 4);
      // The pointers refer to this round's span, so the table has to be rebuilt along with it.
      float* const slots[] = {&s.bbox.x, &s.bbox.y, &s.bbox.width, &s.bbox.height, &s.font_size};
      *slots[field] = v;
      EXPECT_EQ(has_finite_geometry(s), std::isfinite(v)) << field << " " << v;
    }
  }
}

TEST(SpanFilters, SimpleFilters) {
  TextSpan artifact = at("art", 0, 0);
  artifact.artifact_type = ArtifactType::PaginationFooter;
  std::vector<TextSpan> spans = {artifact, at("plain", 0, 0)};
  drop_artifact_spans(spans);
  EXPECT_EQ(texts_of(spans), (std::vector<std::string>{"plain"}));

  TextSpan huge_size = at("size", 0, 0);
  huge_size.font_size = kInf;
  // Only finiteness counts: a negative height or an all-zero box is kept, while an infinite font
  // size drops a span whose box is fine.
  spans = {huge_size, at("negative height", 0, 0, 10, -3), at("nan w", 0, 0, kNaN, 1), at("zero", 0, 0, 0, 0)};
  drop_nonfinite_spans(spans);
  EXPECT_EQ(texts_of(spans), (std::vector<std::string>{"negative height", "zero"}));

  // Upright means a rotation equal to zero by value. Negative zero compares equal to 0 and stays;
  // NaN equals nothing and goes.
  spans = {with_rotation("-0", -0.0f), with_rotation("90", 90), with_rotation("nan", kNaN), with_rotation("0", 0)};
  keep_upright_spans(spans);
  EXPECT_EQ(texts_of(spans), (std::vector<std::string>{"-0", "0"}));

  // Empty means no characters at all, so a single space is kept.
  spans = {at(" ", 0, 0), at("", 0, 0), at("x", 0, 0)};
  drop_empty_spans(spans);
  EXPECT_EQ(texts_of(spans), (std::vector<std::string>{" ", "x"}));
}

TEST(RemoveSpansByIndex, PositionsCountAcrossCalls) {
  std::vector<TextSpan> spans = {at("0", 0, 0), at("1", 0, 0), at("2", 0, 0), at("3", 0, 0)};
  std::size_t position = 0;
  // Number 9 lies past the list and is ignored. The counter advances by the four spans seen, not
  // by the two that survive, so that numbers in later lists still fit.
  remove_spans_by_index(spans, {0, 2, 9}, position);
  EXPECT_EQ(texts_of(spans), (std::vector<std::string>{"1", "3"}));
  EXPECT_EQ(position, 4u);

  // A second list continues the numbering: 4 and 5 here.
  std::vector<TextSpan> next = {at("4", 0, 0), at("5", 0, 0)};
  // The list starts at position 4, so number 5 is its second span, 5 - 4 = 1.
  remove_spans_by_index(next, {5}, position);
  EXPECT_EQ(texts_of(next), (std::vector<std::string>{"4"}));
  EXPECT_EQ(position, 6u);

  // An empty set removes nothing but must still count: "4" is the one span left, moving the
  // counter from 6 to 7. An empty list leaves it at 7.
  remove_spans_by_index(next, {}, position);
  EXPECT_EQ(position, 7u);
  std::vector<TextSpan> none;
  remove_spans_by_index(none, {0}, position);
  EXPECT_EQ(position, 7u);
}

// A set no larger than the list is looked up through a bit per span:
// lists around a word of bits, numbers on both sides of each word edge and
// of the list's ends, and a counter that wraps, against the plain rule.
TEST(RemoveSpansByIndex, BitPerSpanBoundaries) {
  const std::size_t top = std::numeric_limits<std::size_t>::max();
  for (const std::size_t n : {std::size_t{1}, std::size_t{63}, std::size_t{64}, std::size_t{65}, std::size_t{129}}) {
    // The two high bases make the unsigned numbering wrap: from top, span 0 has number top and
    // span 1 has number 0; from top - 70, span 71 is the first to get number 0.
    for (const std::size_t base : {std::size_t{0}, std::size_t{7}, top - 70, top}) {
      std::vector<std::unordered_set<std::size_t>> sets;
      std::unordered_set<std::size_t> edges;
      // For short lists several of these repeat or lie past the end, as 62 to 65 do when n is 1.
      // The set merges repeats, and numbers outside the list must remove nothing.
      for (const std::size_t k : {std::size_t{0}, std::size_t{62}, std::size_t{63}, std::size_t{64}, std::size_t{65},
                                  n - 1, n, n + 1}) {
        edges.insert(base + k);
      }
      // The number just before the first span; for base 0 it wraps to the largest value.
      edges.insert(base - 1);
      sets.push_back(edges);
      // The last span alone, then the first number past the end alone, which must leave the list
      // whole.
      sets.push_back({base + n - 1});
      sets.push_back({base + n});
      std::unordered_set<std::size_t> many;  // larger than the list: looked up span by span
      for (std::size_t k = 0; k <= n; k += 2) many.insert(base + k);
      many.insert(base - 1);
      many.insert(base + n + 3);
      sets.push_back(many);
      for (const auto& set : sets) {
        std::vector<TextSpan> spans;
        std::vector<std::string> expected;
        // The expected list comes from one direct lookup per span, using the same wrapping sum as
        // the numbering, so it does not depend on how the filter looks numbers up.
        for (std::size_t k = 0; k < n; ++k) {
          spans.push_back(at(std::to_string(k), 0, 0));
          if (!set.contains(base + k)) expected.push_back(std::to_string(k));
        }
        std::size_t position = base;
        remove_spans_by_index(spans, set, position);
        EXPECT_EQ(texts_of(spans), expected) << n << " " << base << " " << set.size();
        EXPECT_EQ(position, base + n);
      }
    }
  }
}

TEST(RemoveFlaggedSpans, FlagsByPositionAndShortListsKeep) {
  std::vector<TextSpan> spans = {at("a", 0, 0), at("b", 0, 0), at("c", 0, 0), at("d", 0, 0)};
  std::size_t position = 1;
  // Flags cover positions 0..3 only: the span numbered 4 is kept.
  remove_flagged_spans(spans, {true, false, true, true}, position);
  EXPECT_EQ(texts_of(spans), (std::vector<std::string>{"a", "d"}));
  EXPECT_EQ(position, 5u);
}

TEST(MoveSpansBelow, MovesStrictlyBelowAfterExistingSpans) {
  std::vector<TextSpan> spans = {at("low", 0, 89.9f), at("edge", 0, 90), at("nan", 0, kNaN), at("lower", 0, 10)};
  std::vector<TextSpan> below = {at("already", 0, 0)};
  // The limit is 100 - 10 = 90. A y of 89.9 moves, exactly 90 stays, and NaN stays because it is
  // not below anything. Moved spans are appended in their old order behind what the target already
  // holds.
  move_spans_below(spans, below, 100, 10);
  EXPECT_EQ(texts_of(spans), (std::vector<std::string>{"edge", "nan"}));
  EXPECT_EQ(texts_of(below), (std::vector<std::string>{"already", "low", "lower"}));
}

// One row of the mode table. The threshold matters to the share rows; the Intersects and Contained
// rows pass 0.
struct RegionCase {
  const char* name;
  TextSpan span;
  RegionMatch mode;
  float threshold;
  bool matches;
};

TEST(BboxMatchesRegion, ModesTable) {
  // The share is the part of the span's area inside this region. A span from 50 to 150 has 50 of
  // its 100 units inside, 0.5, which meets a threshold of 0.5 but not 0.51. A span wholly apart
  // has share 0 and so still meets 0. A box without area counts as share 1 when inside, which
  // meets 1 and fails 1.5.
  const Rect r{0, 0, 100, 100};
  const std::vector<RegionCase> cases = {
      {"intersects: overlap", at("a", 90, 90, 20, 20), RegionMatch::Intersects, 0, true},
      {"intersects: touching edge", at("a", 100, 0, 10, 10), RegionMatch::Intersects, 0, false},
      {"intersects: zero area inside", at("a", 50, 50, 0, 0), RegionMatch::Intersects, 0, true},
      {"intersects: NaN", at("a", kNaN, 50, 1, 1), RegionMatch::Intersects, 0, false},
      {"contained: edges touch", at("a", 0, 0, 100, 100), RegionMatch::Contained, 0, true},
      {"contained: sticks out", at("a", 0, 0, 100.5f, 10), RegionMatch::Contained, 0, false},
      {"share: half inside, 0.5", at("a", 50, 0, 100, 10), RegionMatch::MinOverlap, 0.5f, true},
      {"share: half inside, 0.51", at("a", 50, 0, 100, 10), RegionMatch::MinOverlap, 0.51f, false},
      {"share: apart, threshold 0", at("a", 500, 500, 1, 1), RegionMatch::MinOverlap, 0, true},
      {"share: apart, threshold 0.1", at("a", 500, 500, 1, 1), RegionMatch::MinOverlap, 0.1f, false},
      {"share: zero area inside, 1", at("a", 50, 50, 0, 5), RegionMatch::MinOverlap, 1, true},
      {"share: zero area inside, 1.5", at("a", 50, 50, 0, 5), RegionMatch::MinOverlap, 1.5f, false},
      {"other mode acts as share", at("a", 50, 0, 100, 10), static_cast<RegionMatch>(7), 0.5f, true},
  };
  for (const auto& c : cases) EXPECT_EQ(bbox_matches_region(c.span, r, c.mode, c.threshold), c.matches) << c.name;
}

TEST(ConversionSelections, RegionsCopyAndLeaveInput) {
  const std::vector<TextSpan> spans = {at("in", 10, 10), at("half", 95, 10), at("out", 500, 10)};
  const std::vector<Rect> regions = {{0, 0, 100, 100}};
  // Every share is at least 0, so at threshold 0 even "out" counts as matching the region and
  // nothing is left outside.
  EXPECT_TRUE(spans_outside_regions(spans, regions, RegionMatch::MinOverlap, 0).empty());
  // "half" covers 95..105, so 5 of its 10 units are inside. A share equal to the threshold
  // matches, which leaves only "out".
  EXPECT_EQ(texts_of(spans_outside_regions(spans, regions, RegionMatch::MinOverlap, 0.5f)),
            (std::vector<std::string>{"out"}));
  EXPECT_EQ(texts_of(spans_outside_regions(spans, {}, RegionMatch::Intersects, 0)),
            (std::vector<std::string>{"in", "half", "out"}));
  // "half" reaches 105, past the region's edge at 100, so it is not contained.
  EXPECT_EQ(texts_of(spans_in_region(spans, regions[0], RegionMatch::Contained, 0)),
            (std::vector<std::string>{"in"}));
  // The mode is settled once per call: each mode keeps its own test.
  EXPECT_EQ(texts_of(spans_in_region(spans, regions[0], RegionMatch::Intersects, 0)),
            (std::vector<std::string>{"in", "half"}));
  // The share of "half" is 0.5, below 0.6, so only "in" qualifies.
  EXPECT_EQ(texts_of(spans_in_region(spans, regions[0], RegionMatch::MinOverlap, 0.6f)),
            (std::vector<std::string>{"in"}));
  // A mode value outside the named ones is treated as the share test, giving the same result as
  // MinOverlap at 0.5.
  EXPECT_EQ(texts_of(spans_outside_regions(spans, regions, static_cast<RegionMatch>(7), 0.5f)),
            (std::vector<std::string>{"out"}));
  EXPECT_EQ(spans.size(), 3u);
}

TEST(ConversionSelections, RotationBandsAndRanges) {
  const std::vector<TextSpan> rotations = {with_rotation("-0", -0.0f), with_rotation("nan", kNaN),
                                           with_rotation("90", 90)};
  // The counterpart of keep_upright_spans: negative zero is not rotated, NaN is, so together the
  // two take every one of these spans exactly once.
  EXPECT_EQ(texts_of(rotated_spans(rotations)), (std::vector<std::string>{"nan", "90"}));

  // Centres at y + 5: lower bound 100 accepts centres from 95 on.
  const std::vector<TextSpan> band = {at("5 below", 0, 90), at("5.0001 below", 0, 89.9999f, 10, 10),
                                      at("nan", 0, kNaN), at("top", 0, 200)};
  // "top" has its centre at 205, above the upper bound of 200, and is still accepted. A NaN centre
  // fails the comparison and is left out.
  EXPECT_EQ(texts_of(spans_in_vertical_band(band, 100, 200)), (std::vector<std::string>{"5 below", "top"}));

  const std::vector<TextSpan> range = {at("left", 5, 0), at("right", 95, 0), at("past", 95.5f, 0),
                                       at("nan", kNaN, 0)};
  // Centres are tested with both ends included and no slack: 5 + 5 = 10 and 95 + 5 = 100 pass,
  // 95.5 + 5 = 100.5 does not.
  EXPECT_EQ(texts_of(spans_in_horizontal_range(range, 10, 100)), (std::vector<std::string>{"left", "right"}));
}

TEST(ConversionSelections, FiniteBoxPositions) {
  const std::vector<TextSpan> spans = {at("a", 0, 0), at("b", kInf, 0), at("c", 0, 0, 1, kNaN), at("d", 0, kNaN)};
  // Returned positions index the full list. The infinite x of "b" and the NaN y of "d" rule them
  // out, but "c" with a NaN height is still listed.
  EXPECT_EQ(finite_box_span_positions(spans, 0, 4), (std::vector<std::size_t>{0, 2}));
  // The second number is an end, not a count: 1 to 2 covers only "b", which is not finite.
  EXPECT_EQ(finite_box_span_positions(spans, 1, 2), (std::vector<std::size_t>{}));
  EXPECT_TRUE(finite_box_span_positions(spans, 2, 2).empty());
  // An end past the four spans is refused with an exception, not cut back to the list's size; the
  // largest possible end is refused the same way.
  EXPECT_THROW(finite_box_span_positions(spans, 0, 5), std::logic_error);
  EXPECT_THROW(finite_box_span_positions(spans, 0, std::numeric_limits<std::size_t>::max()), std::logic_error);
}

}  // namespace
}  // namespace pdf_kolim
