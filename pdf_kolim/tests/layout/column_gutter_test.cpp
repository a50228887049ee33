// The two column-gutter detectors on synthetic pages, a real two-column
// page (also read by the channel sweep and the span blocks), and hostile
// coordinates.
#include "document/passes/column_gutter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <random>

#include "document/passes/column_channel.h"
#include "document/passes/interval_order.h"
#include "document/passes/span_blocks.h"
#include "pdf_kolim/document.h"
#include "pdf_kolim/extractors/page_text.h"
#include "pdf_kolim/extractors/text_extractor.h"
#include "platform/float_order.h"
#include "span_builders.h"

namespace pdf_kolim {
namespace {

namespace fs = std::filesystem;
using testing::kInf;
using testing::kNaN;
const fs::path kFixtures = fs::path(PDF_KOLIM_FIXTURE_ROOT) / "pdf";

constexpr const char* kLine = "the quick brown fox jumps over the lazy dog and runs";

// `lines` lines of running text in a column from x to x + width.
void add_column(std::vector<TextSpan>& spans, float x, float width, int lines, float top = 700, float pitch = 14) {
  for (int i = 0; i < lines; ++i) {
    spans.push_back(testing::make_span({kLine, x, top - pitch * static_cast<float>(i), width, 10, 10}));
  }
}

TEST(ColumnGutter, TwoColumnsGiveTheGapMidpoint) {
  std::vector<TextSpan> spans;
  add_column(spans, 50, 240, 20);
  add_column(spans, 320, 240, 20);
  ASSERT_EQ(detect_column_gutter(spans), 305.0f);
}

TEST(ColumnGutter, RejectedShapes) {
  struct Case {
    const char* name;
    std::vector<TextSpan> spans;
  };
  std::vector<TextSpan> seven;
  add_column(seven, 50, 100, 4);
  add_column(seven, 320, 100, 3);
  std::vector<TextSpan> narrow;  // under 100 units across
  add_column(narrow, 10, 30, 10);
  add_column(narrow, 60, 30, 10);
  std::vector<TextSpan> one_column;
  add_column(one_column, 50, 240, 20);
  add_column(one_column, 60, 200, 20, 420);
  std::vector<TextSpan> off_centre;  // gap at 0.85 of the extent
  add_column(off_centre, 50, 400, 20);
  add_column(off_centre, 480, 40, 20);
  const Case cases[] = {{"7 measurable spans", seven},
                        {"extent under 100", narrow},
                        {"no gap", one_column},
                        {"gap off centre", off_centre}};
  for (const Case& c : cases) EXPECT_FALSE(detect_column_gutter(c.spans).has_value()) << c.name;
}

// One clean gap between two strong left edges is a gutter only when both
// sides read as columns, or the page reads as two columns row by row: a
// side of short labels beside prose is neither. Blank spans on a side are
// not measured, so they change no side's class.
TEST(ColumnGutter, SidesMustReadAsColumns) {
  const auto labels_beside_prose = [](bool blanks) {
    std::vector<TextSpan> spans;
    for (int i = 0; i < 20; ++i) {
      const float y = 700 - 14 * static_cast<float>(i);
      spans.push_back(testing::make_span({"Label", 50, y, 200, 10, 10}));
      if (blanks) spans.push_back(testing::make_span({"   ", 60, y, 180, 10, 10}));
      spans.push_back(testing::make_span({kLine, 320, y, 240, 10, 10}));
    }
    return spans;
  };
  // The right column's rows sit half a row lower, so no row holds both
  // sides and the sides' classes decide; blanks on rows of their own there
  // would make half its lines empty.
  const auto prose_with_blanks = [] {
    std::vector<TextSpan> spans;
    for (int i = 0; i < 20; ++i) {
      const float y = 700 - 14 * static_cast<float>(i);
      spans.push_back(testing::make_span({kLine, 50, y, 240, 10, 10}));
      spans.push_back(testing::make_span({"  ", 320, y, 10, 10, 10}));
      spans.push_back(testing::make_span({kLine, 320, y - 7, 240, 10, 10}));
    }
    return spans;
  };
  struct Case {
    const char* name;
    std::vector<TextSpan> spans;
    std::optional<float> gutter;
  };
  const Case cases[] = {{"labels beside prose", labels_beside_prose(false), std::nullopt},
                        {"labels and blanks beside prose", labels_beside_prose(true), std::nullopt},
                        {"prose both sides, blank rows on one", prose_with_blanks(), 305.0f}};
  for (const Case& c : cases) EXPECT_EQ(detect_column_gutter(c.spans), c.gutter) << c.name;
}

// The strong left edges are counted from the distinct starts, or found by
// sorting when the starts take thousands of values: two columns whose lines
// start at one x, or each at its own x a little apart, give the gutter; a
// third edge between them, in either form, leaves none.
TEST(ColumnGutter, StrongEdgesHoweverManyDistinctStarts) {
  const auto page = [](float jitter, bool third) {
    std::vector<TextSpan> spans;
    for (int i = 0; i < 3000; ++i) {
      const float y = 700 - 0.2f * static_cast<float>(i);
      const float shift = jitter * static_cast<float>(i);
      if (third && i % 2 == 1) {
        spans.push_back(testing::make_span({kLine, 150 + shift, y, 130, 10, 10}));
      } else {
        spans.push_back(testing::make_span({kLine, 50 + shift, y, 90, 10, 10}));
      }
      spans.push_back(testing::make_span({kLine, 320 + shift, y, 240, 10, 10}));
    }
    return spans;
  };
  for (const float jitter : {0.0f, 0.001f}) {
    const std::optional<float> two = detect_column_gutter(page(jitter, false));
    ASSERT_TRUE(two.has_value()) << "jitter " << jitter;
    EXPECT_GT(*two, 140.0f) << "jitter " << jitter;
    EXPECT_LT(*two, 320.0f) << "jitter " << jitter;
    EXPECT_FALSE(detect_column_gutter(page(jitter, true)).has_value()) << "jitter " << jitter;
  }
}

TEST(ColumnGutter, ThirdColumnLeavesItToTheFallback) {
  std::vector<TextSpan> spans;
  add_column(spans, 50, 240, 20);
  add_column(spans, 320, 60, 20);
  add_column(spans, 400, 160, 20);
  EXPECT_FALSE(detect_column_gutter(spans).has_value());
  auto fallback = detect_column_gutter_fallback(spans);
  ASSERT_TRUE(fallback.has_value());
  EXPECT_GT(*fallback, 290.0f);
  EXPECT_LT(*fallback, 320.0f);
}

// Columns from 0 to 92 and from `right_x` to 200: the sweep (step 0.5)
// finds the stretch from 90 to just past right_x + 2 free.
std::vector<TextSpan> fallback_page(float right_x) {
  std::vector<TextSpan> spans;
  add_column(spans, 0, 92, 20);
  add_column(spans, right_x, 200 - right_x, 20);
  return spans;
}

// Lines across both columns (wider than 0.6 of the text) are left out of
// the sweep and the sides: five such headings above the columns would
// cross the gutter far past the budget of one crossing.
TEST(ColumnGutter, FallbackLeavesWideLinesOut) {
  std::vector<TextSpan> plain;
  add_column(plain, 50, 240, 20);
  add_column(plain, 320, 60, 20);
  add_column(plain, 400, 160, 20);
  const auto expected = detect_column_gutter_fallback(plain);
  ASSERT_TRUE(expected.has_value());
  for (const bool headings_first : {true, false}) {
    std::vector<TextSpan> spans;
    if (!headings_first) spans = plain;
    add_column(spans, 50, 510, 5, 770);
    if (headings_first) spans.insert(spans.end(), plain.begin(), plain.end());
    EXPECT_EQ(detect_column_gutter_fallback(spans), expected) << headings_first;
  }
}

TEST(ColumnGutter, FallbackNeedsSixUnitsOfFreeStretch) {
  EXPECT_FALSE(detect_column_gutter_fallback(fallback_page(93.0f)).has_value());  // 90 to 95.5: 5.5 wide
  EXPECT_EQ(detect_column_gutter_fallback(fallback_page(93.5f)), 93.0f);          // 90 to 96: middle 93
}

TEST(ColumnGutter, FallbackBalanceTests) {
  std::vector<TextSpan> short_right;  // right column covers a third of the height
  add_column(short_right, 50, 240, 20);
  add_column(short_right, 320, 240, 7);
  std::vector<TextSpan> few;
  add_column(few, 50, 240, 8);
  add_column(few, 320, 240, 7);
  EXPECT_FALSE(detect_column_gutter_fallback(short_right).has_value());
  EXPECT_FALSE(detect_column_gutter_fallback(few).has_value());
}

PdfResult<std::vector<TextSpan>> page_spans(PdfDocument& doc, std::uint64_t index) {
  auto page = doc.get_page(index);
  if (!page) return std::unexpected(std::move(page.error()));
  auto content = doc.page_content_data(index);
  if (!content) return std::unexpected(std::move(content.error()));
  TextExtractor ex;
  ex.set_page_index(static_cast<std::uint32_t>(index));
  ex.set_document(&doc);
  if (const Object* r = page->dict() ? page->dict()->get("Resources") : nullptr) ex.set_resources(*r);
  if (auto fonts = doc.load_page_fonts(index, ex); !fonts) return std::unexpected(std::move(fonts.error()));
  return extract_page_spans(ex, *content);
}

TEST(ColumnGutter, RealTwoColumnPage) {
  auto doc = PdfDocument::open(kFixtures / "026-latex-multicolumn_multicolumn.pdf");
  ASSERT_TRUE(doc);
  auto spans = page_spans(**doc, 1);
  ASSERT_TRUE(spans);
  // The white channel from 300.7 to 310.6 is narrower than a clean gap.
  EXPECT_FALSE(detect_column_gutter(*spans).has_value());
  // The sweep finds the channel, but the right column holds 24 of the 84
  // narrow spans, under the 30% share both sides need.
  EXPECT_FALSE(detect_column_gutter_fallback(*spans).has_value());
  // The margin-column pass finds the same channel by its sweep, and the
  // span blocks read the left column, the right one, then the page number.
  const ColumnChannel channel = find_column_gutter(*spans);
  ASSERT_TRUE(channel.text_height && channel.gutter);
  EXPECT_GT(*channel.gutter, 300.7f);
  EXPECT_LT(*channel.gutter, 310.6f);
  std::vector<TextSpan> ordered = *spans;
  ASSERT_TRUE(order_span_blocks(ordered, *channel.text_height, channel.gutter));
  ASSERT_EQ(ordered.size(), spans->size());
  std::size_t right_starts = 0;
  while (right_starts < ordered.size() && !ordered[right_starts].text.starts_with("luctus et ultrices")) {
    ++right_starts;
  }
  ASSERT_LT(right_starts, ordered.size());
  EXPECT_TRUE(ordered.front().text.starts_with("lacus vel est."));
  EXPECT_TRUE(ordered[right_starts - 1].text.starts_with("odio. Vestibulum ante ipsum primis in faucibus orci"));
  for (std::size_t i = 0; i + 1 < ordered.size(); ++i) {
    EXPECT_EQ(ordered[i].bbox.x < *channel.gutter, i < right_starts) << ordered[i].text;
  }
  EXPECT_EQ(ordered.back().text, "2");
}

TEST(ColumnGutter, HostileCoordinates) {
  std::vector<TextSpan> spans;
  const float odd[] = {kNaN, kInf, -kInf, 1e38f, -1e38f};
  for (std::size_t i = 0; i < 100000; ++i) {
    const float v = odd[i % 5];
    spans.push_back(testing::make_span({"ab", i % 3 ? static_cast<float>(i % 600) : v, i % 7 ? 700.0f : v,
                                        i % 11 ? 20.0f : v, 10, 10}));
  }
  (void)detect_column_gutter(spans);
  (void)detect_column_gutter_fallback(spans);
  std::vector<TextSpan> baseline;
  for (std::size_t i = 0; i < 100000; ++i) {
    baseline.push_back(testing::at("ab", static_cast<float>(i % 5000) * 0.1f, 700, 8));
  }
  (void)detect_column_gutter(baseline);
  (void)detect_column_gutter_fallback(baseline);
}

TEST(ColumnGutter, IntervalsSortedByStartAsTheComparatorSortsThem) {
  // Tied starts (with different ends), signed zeros, NaN and infinities:
  // the order of a stable sort by start, NaN last. Lists of 1,024 and more
  // are sorted by radix, shorter ones by comparison: both sides are met.
  const float starts[] = {0.0f, -0.0f, 1.0f, -1.0f, 300.5f, kNaN, kInf, -kInf, 1e-45f, -1e-45f, 3e38f};
  const std::size_t boundary[] = {1023, 1024, 1025};
  std::mt19937 rng(104);
  for (int round = 0; round < 503; ++round) {
    std::vector<SpanInterval> intervals;
    const std::size_t n = round >= 500 ? boundary[round - 500] : rng() % (round % 50 == 0 ? 5000 : 40);
    for (std::size_t i = 0; i < n; ++i) {
      const float start = rng() % 2 ? starts[rng() % std::size(starts)] : static_cast<float>(rng() % 600) * 0.5f;
      intervals.emplace_back(start, static_cast<float>(i));
    }
    std::vector<SpanInterval> expected = intervals;
    std::stable_sort(expected.begin(), expected.end(), [](const SpanInterval& a, const SpanInterval& b) {
      return platform::compare_f32_nan_greatest(a.first, b.first) < 0;
    });
    sort_intervals_by_start(intervals);
    ASSERT_EQ(intervals.size(), expected.size());
    for (std::size_t i = 0; i < n; ++i) {
      // NaN starts compare by their ends (positions).
      ASSERT_EQ(intervals[i].second, expected[i].second) << "round " << round << " at " << i;
    }
  }
}

TEST(ColumnGutter, IntervalGapsAsTheWalkBySortedStartFindsThem) {
  // Starts on a coarse grid (ties, gaps just under, at and over the least
  // gap, signed zeros, starts on the bins' edges, also for gaps whose half
  // has no exact inverse) or spread far enough that the bins give way to
  // the sorted walk; some intervals end below their start or at infinity.
  const float min_gaps[] = {12.0f, 18.0f, 7.3f, 0.3f};
  std::mt19937 rng(106);
  for (int round = 0; round < 600; ++round) {
    const float min_gap = min_gaps[(round / 5) % std::size(min_gaps)];
    const float scale = round % 5 == 0 ? 1e30f : round % 5 == 1 ? 0.25f : 3.0f;
    std::vector<SpanInterval> intervals;
    const std::size_t n = 1 + rng() % (round % 40 == 0 ? 5000 : 60);
    for (std::size_t i = 0; i < n; ++i) {
      const float start = rng() % 9 == 0 ? -0.0f : static_cast<float>(static_cast<int>(rng() % 400) - 100) * scale;
      const float width = rng() % 50 == 0 ? (rng() % 2 ? kInf : -1.0f) : static_cast<float>(rng() % 40) * 0.5f;
      intervals.emplace_back(start, start + width);
    }
    std::vector<SpanInterval> sorted = intervals;
    sort_intervals_by_start(sorted);
    std::size_t count = 0;
    float middle = 0.0f;
    float reach = sorted.front().second;
    for (std::size_t i = 1; i < sorted.size(); ++i) {
      if (sorted[i].first - reach >= min_gap) {
        ++count;
        middle = (sorted[i].first + reach) / 2.0f;
      }
      reach = std::max(reach, sorted[i].second);
    }
    const IntervalGaps gaps = find_interval_gaps(intervals, min_gap);
    ASSERT_EQ(gaps.count, count) << "round " << round;
    ASSERT_EQ(gaps.last_middle, middle) << "round " << round;
  }
}

}  // namespace
}  // namespace pdf_kolim
