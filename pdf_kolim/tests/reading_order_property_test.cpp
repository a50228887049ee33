// Whatever a page holds (NaN, infinities, 1e38, duplicates, rotations,
// vertical writing), every order returns each span exactly once, numbered
// 0..n-1, and large hostile pages finish.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "layout/span_compare.h"
#include "pipeline/reading_order/geometric.h"
#include "pipeline/reading_order/simple.h"
#include "pipeline/text_pipeline.h"
#include "span_builders.h"

namespace pdf_kolim {
namespace {

using testing::at;
using testing::make_span;
using testing::numbered;
using testing::RandomPages;

// Holds only for spans whose sequence numbers are 0..n-1, as callers arrange with numbered(). With
// n results, each id below n and none repeated, no id can be missing: for n = 3, ids 2, 0, 2 stop
// at the third entry. A failed ASSERT leaves this helper only, so the calling test carries on.
void expect_permutation(const std::vector<OrderedSpan>& ordered, std::size_t n, const char* what) {
  ASSERT_EQ(ordered.size(), n) << what;
  std::vector<bool> seen(n, false);
  for (std::size_t i = 0; i < n; ++i) {
    ASSERT_EQ(ordered[i].order, i) << what;
    const auto id = ordered[i].span.sequence;
    // Must come before the lookup, since indexing seen is unchecked.
    ASSERT_LT(id, n) << what;
    ASSERT_FALSE(seen[id]) << what;
    seen[id] = true;
  }
}

TEST(ReadingOrderProperties, EveryOrderIsAPermutation) {
  RandomPages pages(99);
  const SimpleStrategy simple;
  const GeometricStrategy geometric(20.0f);
  const TextPipeline simple_pipeline(std::make_unique<SimpleStrategy>());
  const TextPipeline geometric_pipeline(create_reading_order_strategy(ReadingOrderKind::Geometric));
  for (int round = 0; round < 1500; ++round) {
    // Rounds 0 to 1399 draw from the limit 40, the last 100 from 600.
    const std::size_t n = pages.below(round < 1400 ? 40 : 600);
    const auto spans = numbered(pages.page(n, round % 2 == 0 ? 25 : 3));
    expect_permutation(*simple.order(spans, {}), n, "simple");
    expect_permutation(*geometric.order(spans, {}), n, "geometric");
    expect_permutation(*simple_pipeline.process(spans, {}), n, "simple pipeline");
    expect_permutation(*geometric_pipeline.process(spans, {}), n, "geometric pipeline");
    // A copy, so the grouped order below still gets the spans with their own writing modes.
    auto vertical = spans;
    for (auto& s : vertical) s.wmode = 1;
    expect_permutation(*geometric_pipeline.process(vertical, {}), n, "vertical pipeline");
    std::vector<TextSpan> grouped = order_spans_in_groups(spans);
    ASSERT_EQ(grouped.size(), n);
  }
}

// 100,000 words on one baseline and one span a million units tall.
std::vector<TextSpan> long_baseline() {
  std::vector<TextSpan> spans;
  spans.reserve(100'001);
  // Words start 12 apart and are 10 wide; their y cycles through 500, 500.5, 501 and 501.5.
  for (int i = 0; i < 100'000; ++i)
    spans.push_back(at("word", static_cast<float>(i) * 12.0f, 500 + static_cast<float>(i % 4) * 0.5f, 10));
  spans.push_back(make_span({"tall", 0, -1000, 10, 1e6f}));
  // Numbering comes last so that the tall span gets an id too.
  return numbered(std::move(spans));
}

TEST(ReadingOrderProperties, LongBaselineWithATallSpanFinishes) {
  const auto spans = long_baseline();
  const GeometricStrategy geometric(20.0f);
  // Held by value, because the result it is taken from is a temporary.
  const auto by_geometry = *geometric.order(spans, {});
  expect_permutation(by_geometry, spans.size(), "geometric");
  const auto simply = *SimpleStrategy{}.order(spans, {});
  expect_permutation(simply, spans.size(), "simple");
  const TextPipeline pipeline(create_reading_order_strategy(ReadingOrderKind::Geometric));
  expect_permutation(*pipeline.process(spans, {}), spans.size(), "pipeline");
}

TEST(ReadingOrderProperties, StackedGlyphsFinish) {
  // One glyph drawn 50,000 times at nearly the same place: every copy is a
  // text layer of its own.
  std::vector<TextSpan> spans;
  // As 7 and 5 share no factor, the offsets give 35 distinct positions, each used over 1,400
  // times, at most 0.006 apart in x and 0.004 in y.
  for (int i = 0; i < 50'000; ++i)
    spans.push_back(at("g", static_cast<float>(i % 7) * 1e-3f, 300 + static_cast<float>(i % 5) * 1e-3f, 8));
  spans = numbered(std::move(spans));
  expect_permutation(*GeometricStrategy(20.0f).order(spans, {}), spans.size(), "geometric");
}

}  // namespace
}  // namespace pdf_kolim
