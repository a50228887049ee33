// Measurement lists, page font statistics, the super- and subscript
// helpers and the converters' list-marker tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

#include "document/spans/measurement_lists.h"
#include "document/spans/page_font_stats.h"
#include "document/spans/script_position.h"
#include "layout/font_stats.h"
#include "pipeline/converters/list_markers.h"
#include "span_builders.h"

namespace pdf_kolim {
namespace {

using testing::at;
using testing::kInf;
using testing::kNaN;

// Feeds small hand-made spans and characters to the measurement, font-statistics and script
// helpers and compares the results exactly, mostly at limits and with NaN or infinite input. Most
// spans come from sized(), which uses one number both as the box height and as the font size and
// leaves x at 0, so a test varies only text, size, font, baseline or width. The font-statistics
// tests pass whole pages to page_font_stats and also call the steps for baselines and gaps
// directly. No state is shared between tests, so they can run in any order.
TextSpan sized(std::string text, float size, std::string font = "Body", float y = 0, float width = 10) {
  TextSpan s = at(std::move(text), 0, y, width, size);
  s.font_size = size;
  s.font_name = std::move(font);
  return s;
}

TEST(MeasurementLists, RowKeysRoundHalvesAwayFromZero) {
  // Converting a float outside the range of the target integer is undefined in C++, so the keys
  // have to saturate: 1e38 gives INT32_MAX and minus infinity INT32_MIN, while NaN gets key 0.
  const std::vector<TextSpan> spans = {at("a", 0, 4.5f), at("b", 0, -4.5f), at("c", 0, kNaN), at("d", 0, 1e38f),
                                       at("e", 0, -kInf)};
  const std::vector<std::size_t> all = {0, 1, 2, 3, 4};
  EXPECT_EQ(row_keys_by_position(spans, all),
            (std::vector<std::int32_t>{2, -2, 0, INT32_MAX, INT32_MIN}));
}

TEST(MeasurementLists, SpanGatherers) {
  // The first text is one character in two bytes, so its absence from the multi-character sizes
  // shows that characters are counted. The blank span still gives its size 12 to the positive
  // sizes but no y, and sizes 0 and NaN drop out of the sizes without costing their spans the y.
  std::vector<TextSpan> spans = {sized("\u00e9", 10), sized("ab", 11), sized(" ", 12), sized("xy", 0),
                                 sized("z", kNaN)};
  EXPECT_EQ(multi_char_font_sizes(spans), (std::vector<float>{11}));
  EXPECT_EQ(positive_font_sizes(spans), (std::vector<float>{10, 11, 12}));
  spans[1].bbox.y = 7;
  EXPECT_EQ(non_blank_span_ys(spans), (std::vector<float>{0, 7, 0, 0}));

  // A NaN height matters only where the height is read: "hnan" keeps its x interval {0, 1} but
  // gets no box. An infinite width and blank text drop a span from both lists. A negative height
  // is kept as it is, so "h-3" runs from 6 to 3.
  const std::vector<TextSpan> boxes = {at("w", 1, 2, 3, 4), at("inf", 0, 0, kInf, 1), at("h-3", 5, 6, 7, -3),
                                       at("hnan", 0, 0, 1, kNaN), at("   ", 0, 0)};
  std::vector<const TextSpan*> refs;
  for (const auto& s : boxes) refs.push_back(&s);
  EXPECT_EQ(span_x_intervals(refs), (std::vector<SpanInterval>{{1, 4}, {5, 12}, {0, 1}}));
  EXPECT_EQ(text_span_boxes(boxes), (std::vector<SpanBox>{{1, 4, 2, 6}, {5, 12, 6, 3}}));
  // Nothing is filtered here, so the rectangle with a NaN x still yields an interval.
  EXPECT_EQ(rect_x_intervals(std::vector<Rect>{{1, 0, 2, 0}, {kNaN, 0, 1, 0}}).size(), 2u);

  // With a width of 20 the centres are 5000, 5000.5 and 0; the middle span is left out even when
  // the predicate accepts everything. The second call shows that the predicate can narrow the
  // result further.
  const std::vector<TextSpan> far = {at("near", 4990, 0, 20), at("far", 4990.5f, 0, 20), at("left", -10, 0, 20)};
  EXPECT_EQ(aligned_span_xs(far, 0, [](float) { return true; }), (std::vector<float>{4990, -10}));
  EXPECT_EQ(aligned_span_xs(far, 0, [](float c) { return c < 100; }), (std::vector<float>{-10}));
}

TEST(MeasurementLists, KeysSeenMoreThanTwice) {
  auto keys = keys_seen_more_than_twice({{1, 3}, {2, 2}, {7, 9}});
  // Sorted first so that the check does not depend on the order in which the keys come back. A
  // count of 2 is not enough, 3 is.
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<std::uint32_t>{1, 7}));
}

TEST(MeasurementLists, OrderedSpansAndCharacters) {
  std::vector<OrderedSpan> ordered;
  for (const char* t : {"\u2022", "  \u25CF item", "3. step", "12 apples", "iv) roman", "plain"}) {
    const auto k = static_cast<float>(ordered.size());
    // Item k sits at x = k and y = 100 - k, so each returned coordinate tells which item it came
    // from.
    ordered.push_back(make_ordered_span(at(t, k, 100 - k), ordered.size(), OrderSource::Simple));
  }
  // The pointers are taken once the list is complete, because a push_back that reallocates would
  // leave earlier ones dangling.
  std::vector<const OrderedSpan*> refs;
  for (const auto& o : ordered) refs.push_back(&o);
  // Item 3, "12 apples", is missing because a number without closing punctuation is no marker.
  EXPECT_EQ(list_marker_xs(refs), (std::vector<float>{0, 1, 2, 4}));
  EXPECT_EQ(ordered_span_ys(refs), (std::vector<float>{100, 99, 98, 97, 96, 95}));

  std::vector<TextChar> chars(3);
  chars[0].origin = {1, 10};
  chars[1].origin = {2, 10.5f};
  chars[2].origin = {3, kNaN};
  const std::vector<std::uint32_t> all = {2, 0, 1};
  const auto ys = char_anchor_ys(chars, all);
  EXPECT_TRUE(std::isnan(ys[0]));
  EXPECT_EQ(ys[1], 10.0f);
  // Both 10 and 10.5 lie exactly 0.25 from 10.25, so the tolerance is inclusive; around 10 the
  // second is 0.5 away and drops out. The NaN origin matches nothing.
  EXPECT_EQ(chars_near_y(chars, all, 10.25f, 0.25f), (std::vector<std::uint32_t>{0, 1}));
  EXPECT_EQ(chars_near_y(chars, all, 10, 0.25f), (std::vector<std::uint32_t>{0}));
  EXPECT_EQ(char_refs_by_position(chars, all)[0], &chars[2]);
  // There are three characters, so index 3 is the first invalid one and has to throw instead of
  // reading past the end.
  EXPECT_THROW(char_anchor_ys(chars, std::vector<std::uint32_t>{3}), std::logic_error);
}

TEST(ListMarkers, ConvertersTests) {
  EXPECT_TRUE(is_bullet_only(" \u2022 "));
  EXPECT_FALSE(is_bullet_only("\u2022 x"));
  EXPECT_FALSE(is_bullet_only("-"));
  EXPECT_TRUE(starts_with_bullet("  \u27A4go"));
  EXPECT_FALSE(starts_with_bullet("* item"));
  struct Case {
    const char* text;
    ListMarker expected;
  };
  // The number is reported even when the flag is false. "1234. x" stops after three digits, meets
  // a 4 where punctuation should be and gives {false, 123}. White space must follow the
  // punctuation, so "1." and "1.x" fail too. Letter and roman markers report 1 whatever they
  // spell, as "b)" does.
  for (const Case& c : std::vector<Case>{{"1. x", {true, 1}},
                                         {"12) x", {true, 12}},
                                         {"999. x", {true, 999}},
                                         {"1234. x", {false, 123}},
                                         {"1.x", {false, 1}},
                                         {"1.", {false, 1}},
                                         {"  XVIx. text", {true, 1}},
                                         {"b) x", {true, 1}},
                                         {"b)x", {false, 1}},
                                         {"word", {}},
                                         {"", {}}}) {
    EXPECT_EQ(parse_list_marker(c.text), c.expected) << c.text;
  }
}

TEST(PageFontStats, DefaultsWithoutText) {
  // Empty text and sizes that are zero, infinite or NaN add nothing to the counts, so the defaults
  // remain: size 12, spacing 1.2 * 12 = 14.4 and character width 0.5 * 12 = 6.
  const std::vector<TextSpan> spans = {sized("", 10), sized("x", 0), sized("x", kInf), sized("x", kNaN)};
  EXPECT_EQ(page_font_stats(spans), (PageFontStats{"", 12.0f, 14.4f, 6.0f}));
  EXPECT_EQ(page_font_stats({}), PageFontStats{});
}

TEST(PageFontStats, TiesAndBuckets) {
  // Equal character counts: the smaller size and the byte-wise smaller name win.
  EXPECT_EQ(page_font_stats(std::vector<TextSpan>{sized("abc", 11, "Times"), sized("abc", 10, "Arial")}).body_size,
            10.0f);
  EXPECT_EQ(page_font_stats(std::vector<TextSpan>{sized("abc", 10, "Times"), sized("abc", 10, "Arial")}).body_font,
            "Arial");
  EXPECT_EQ(page_font_stats(std::vector<TextSpan>{sized("ab", 10, "Arial"), sized("ab", 10, "Arial Bold")}).body_font,
            "Arial");
  // 10.1 * 4 = 40.4 -> 40; 10.13 * 4 = 40.52 -> 41. Characters, not bytes, count.
  EXPECT_EQ(page_font_stats(std::vector<TextSpan>{sized("ab", 10.1f)}).body_size, 10.0f);
  EXPECT_EQ(page_font_stats(std::vector<TextSpan>{sized("ab", 10.13f)}).body_size, 10.25f);
  EXPECT_EQ(page_font_stats(std::vector<TextSpan>{sized("\u00e9\u00e9\u00e9", 9), sized("abcd", 14)}).body_size, 14.0f);
  // Four times 1e38 fits no 32-bit key, so the expected size is the capped one, 2^32 quarters.
  EXPECT_EQ(page_font_stats(std::vector<TextSpan>{sized("ab", 1e38f)}).body_size, 4294967296.0f * 0.25f);
}

TEST(PageFontStats, LineSpacingFromBodyBaselines) {
  std::vector<TextSpan> spans;
  // The step of 0.2 from 700 to 699.8 must not pull the spacing below 14. Four characters in a
  // width of 24 give the average of 6, which the heading, 12 wide for one character, must not
  // change.
  for (float y : {700.0f, 699.8f, 686.0f, 672.0f, 658.0f}) spans.push_back(sized("abcd", 12, "Body", y, 24));
  spans.push_back(sized("x", 20, "Head", 750, 12));
  const PageFontStats stats = page_font_stats(spans);
  EXPECT_EQ(stats.body_font, "Body");
  EXPECT_EQ(stats.body_size, 12.0f);
  EXPECT_FLOAT_EQ(stats.line_spacing, 14.0f);
  EXPECT_EQ(stats.avg_char_width, 6.0f);

  spans.resize(3);
  EXPECT_EQ(page_font_stats(spans).line_spacing, 1.2f * 12.0f);
  // The size tolerance is below half a point: 12.4 still finds the spans of size 12, and 12.5
  // finds none.
  EXPECT_EQ(body_font_baselines(spans, "Body", 12.4f).size(), 3u);
  EXPECT_TRUE(body_font_baselines(spans, "Body", 12.5f).empty());
}

TEST(PageFontStats, GapsOutsideTheBandFallBack) {
  std::vector<TextSpan> spans;
  // Four baselines are enough to measure, so it is the gaps of 100 at size 10 that cause the
  // fallback.
  for (float y : {700.0f, 600.0f, 500.0f, 400.0f}) spans.push_back(sized("abcd", 10, "Body", y));
  EXPECT_EQ(page_font_stats(spans).line_spacing, 1.2f * 10.0f);
  // The gaps are 5, 25 and 1; at size 10 the first two, 0.5 and 2.5 times the size, are kept and 1
  // is dropped.
  EXPECT_EQ(line_spacing_samples(std::vector<float>{100, 95, 70, 69}, 10), (std::vector<float>{5, 25}));
  EXPECT_TRUE(line_spacing_samples(std::vector<float>{100}, 10).empty());
}

// The counts are kept in a flat list until a page shows more than 32
// sizes or fonts; past that the winner, ties included, must not change.
TEST(PageFontStats, ManySizesAndFontsKeepTheRule) {
  for (const std::size_t distinct : {std::size_t{31}, std::size_t{32}, std::size_t{33}, std::size_t{34}, std::size_t{80}}) {
    std::vector<TextSpan> spans;
    // Every key gets three characters; a key seen again late gets two more.
    for (std::size_t i = 0; i < distinct; ++i) {
      // Sizes and names both fall as i grows, so the tie winner comes last and has to displace all
      // earlier keys. Names stay at three digits, up to F180, which makes byte order agree with
      // numeric order.
      const float size = 40.0f - 0.25f * static_cast<float>(i);
      spans.push_back(sized("abc", size, "F" + std::to_string(100 + distinct - i)));
    }
    EXPECT_EQ(page_font_stats(spans).body_size, 40.0f - 0.25f * static_cast<float>(distinct - 1)) << distinct;
    EXPECT_EQ(page_font_stats(spans).body_font, "F101") << distinct;
    const float late_size = 40.0f - 0.25f * static_cast<float>(distinct / 2);
    // This span raises one old size and a different old font from 3 to 5 characters, so both must
    // be found again and not entered twice. With 80 keys the size is 40 - 10 = 30 and the font
    // F180.
    spans.push_back(sized("ab", late_size, "F" + std::to_string(100 + distinct)));
    EXPECT_EQ(page_font_stats(spans).body_size, late_size) << distinct;
    EXPECT_EQ(page_font_stats(spans).body_font, "F" + std::to_string(100 + distinct)) << distinct;
  }
}

// Equal baselines in a row stand for one line, but every span counts
// towards the four the spacing needs.
TEST(PageFontStats, RepeatedBaselines) {
  struct Case {
    std::vector<float> ys;
    float spacing;
  };
  // Four equal baselines leave no gap, and three spans are too few, so both fall back to 14.4.
  // Negative and positive zero compare equal and stand for one line.
  for (const Case& c : std::vector<Case>{
           {{700, 700, 700, 700}, 1.2f * 12},
           {{700, 700, 688}, 1.2f * 12},
           {{700, 700, 688, 688}, 12},
           {{700, 688, 700, 688, 676}, 12},
           {{700, 700, 699.6f, 686, 686, 672}, 14},
           {{-0.0f, 0.0f, 14, 14, 28}, 14},
       }) {
    std::vector<TextSpan> spans;
    for (const float y : c.ys) spans.push_back(sized("abcd", 12, "Body", y, 24));
    EXPECT_FLOAT_EQ(page_font_stats(spans).line_spacing, c.spacing) << c.ys.size() << " " << c.ys[0];
  }
}

TEST(ScriptPosition, NeighbourMaxFontSize) {
  // Span "a" is exactly 4 below y = 100 and counts; "b" is 4.01 below and does not, though it is
  // larger. A NaN size or NaN y never wins.
  std::vector<TextSpan> spans = {sized("a", 9, "F", 96), sized("b", 14, "F", 95.99f), sized("c", kNaN, "F", 100),
                                 sized("d", 30, "F", kNaN)};
  const SpanRowMap rows = {{24, {0, 1, 2, 3}}};
  EXPECT_EQ(neighbour_max_font_size(rows, 22, 26, spans, 100, 0), 9.0f);
  EXPECT_EQ(neighbour_max_font_size(rows, 25, 26, spans, 100, 0), 0.0f);
  EXPECT_EQ(neighbour_max_font_size(rows, 26, 22, spans, 100, 0), 0.0f);
  // A loop that steps an int32 key up to and past INT32_MAX would overflow, so the full range is
  // tried; a reversed range simply finds nothing.
  EXPECT_EQ(neighbour_max_font_size(rows, INT32_MIN, INT32_MAX, spans, 100, 0), 9.0f);
  EXPECT_EQ(neighbour_max_font_size(rows, 24, 24, spans, 100, kNaN), 9.0f);
  EXPECT_EQ(script_row_key(98), 25);  // 24.5 rounds away from zero
  EXPECT_EQ(script_row_key(-98), -25);
  EXPECT_EQ(script_row_key(kNaN), 0);
  EXPECT_EQ(script_row_key(1e38f), INT32_MAX);
}

TEST(ScriptPosition, ScriptCharacters) {
  // The superscript 1 is U+00B9, away from U+2070 and U+2074, so digits cannot be mapped by adding
  // one offset. Characters with no script form, like the H below, pass through unchanged.
  EXPECT_EQ(to_script_chars("10", superscript_char), "\u00b9\u2070");
  EXPECT_EQ(to_script_chars("(2+3)=-4", subscript_char), "\u208d\u2082\u208a\u2083\u208e\u208c\u208b\u2084");
  EXPECT_EQ(to_script_chars("H2", subscript_char), "H\u2082");
  EXPECT_EQ(to_script_chars("", superscript_char), "");
  EXPECT_EQ(superscript_char('a'), std::nullopt);
  EXPECT_EQ(superscript_char('4'), U'\u2074');
}

}  // namespace
}  // namespace pdf_kolim
