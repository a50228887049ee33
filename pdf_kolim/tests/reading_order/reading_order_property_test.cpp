// Whatever a page holds (NaN, infinities, 1e38, duplicates, rotations,
// vertical writing), every order returns each span exactly once, numbered
// 0..n-1, and large hostile pages finish.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "layout/span_compare.h"
#include "pipeline/reading_order/article_thread.h"
#include "pipeline/reading_order/geometric.h"
#include "pipeline/reading_order/simple.h"
#include "pipeline/reading_order/structure_tree.h"
#include "pipeline/reading_order/xycut.h"
#include "pipeline/text_pipeline.h"
#include "platform/log.h"
#include "span_builders.h"

namespace pdf_kolim {
namespace {

using testing::at;
using testing::make_span;
using testing::numbered;
using testing::RandomPages;

void expect_permutation(const std::vector<OrderedSpan>& ordered, std::size_t n, const char* what) {
  ASSERT_EQ(ordered.size(), n) << what;
  std::vector<bool> seen(n, false);
  for (std::size_t i = 0; i < n; ++i) {
    ASSERT_EQ(ordered[i].order, i) << what;
    const auto id = ordered[i].span.sequence;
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
    const std::size_t n = pages.below(round < 1400 ? 40 : 600);
    const auto spans = numbered(pages.page(n, round % 2 == 0 ? 25 : 3));
    expect_permutation(*simple.order(spans, {}), n, "simple");
    expect_permutation(*geometric.order(spans, {}), n, "geometric");
    expect_permutation(*simple_pipeline.process(spans, {}), n, "simple pipeline");
    expect_permutation(*geometric_pipeline.process(spans, {}), n, "geometric pipeline");
    auto vertical = spans;
    for (auto& s : vertical) s.wmode = 1;
    expect_permutation(*geometric_pipeline.process(vertical, {}), n, "vertical pipeline");
    std::vector<TextSpan> grouped = order_spans_in_groups(spans);
    ASSERT_EQ(grouped.size(), n);
  }
}

// Marked content on some spans (page and form scopes, repeated ids), a
// structure order naming some of them (and ids no span has), and beads.
ReadingOrderContext tagged_context(RandomPages& pages, std::vector<TextSpan>& spans) {
  ReadingOrderContext context;
  std::vector<McidKey> order;
  for (auto& s : spans) {
    if (!pages.chance(70)) continue;
    s.mcid = static_cast<std::uint32_t>(pages.below(12));
    if (pages.chance(20)) s.mcid_scope = McidScope{McidScope::Form{ObjectRef(5, 0)}};
  }
  for (std::size_t k = pages.below(20); k > 0; --k)
    order.push_back(McidKey{pages.chance(80) ? 0 : 1, pages.chance(80) ? 0u : 5u, 0,
                            static_cast<std::uint32_t>(pages.below(14))});
  context.structure_order = std::move(order);
  context.has_structure_order = true;
  context.structure_suspect = pages.chance(10);
  if (pages.chance(40)) {
    std::vector<Rect> beads;
    for (std::size_t k = pages.below(4); k > 0; --k)
      beads.push_back({pages.salt(pages.uniform(-10, 200), 5), pages.salt(pages.uniform(600, 700), 5),
                       pages.salt(pages.uniform(0, 150), 5), pages.salt(pages.uniform(0, 80), 5)});
    context.article_beads = std::move(beads);
  }
  return context;
}

TEST(ReadingOrderProperties, StructureArticleAndXYCutOrdersArePermutations) {
  RandomPages pages(123);
  const XYCutStrategy xycut(XYCutParameters{});
  const StructureTreeStrategy structure(XYCutParameters{});
  for (int round = 0; round < 1500; ++round) {
    const std::size_t n = pages.below(round < 1400 ? 40 : 400);
    auto spans = numbered(pages.page(n, round % 2 == 0 ? 25 : 3));
    const ReadingOrderContext context = tagged_context(pages, spans);
    expect_permutation(*xycut.order(spans, context), n, "xycut");
    expect_permutation(*structure.order(spans, context), n, "structure");
    expect_permutation(order_by_article_threads({}, spans, context), n, "article threads");
    // Small regions and bands first exercise the other branches.
    expect_permutation(order_by_xycut({2, 0.3f, 15.0f, false}, spans), n, "xycut, bands first");
    // Without records the spans come in the same order (boxes may be NaN,
    // so the creation numbers are compared).
    const auto by_records = ordered_into_spans(order_by_xycut({}, spans));
    const auto by_spans = order_spans_by_xycut({}, spans);
    ASSERT_EQ(by_spans.size(), n);
    for (std::size_t k = 0; k < n; ++k) ASSERT_EQ(by_spans[k].sequence, by_records[k].sequence);
  }
}

void expect_same_spans(const std::vector<TextSpan>& spans, const std::vector<OrderedSpan>& records, const char* what) {
  ASSERT_EQ(spans.size(), records.size()) << what;
  for (std::size_t k = 0; k < spans.size(); ++k) {
    ASSERT_EQ(spans[k].sequence, records[k].span.sequence) << what << " at " << k;
    ASSERT_EQ(spans[k].text, records[k].span.text) << what << " at " << k;
  }
}

// The span-only roads give the records' spans in the records' order, and
// log what the record roads log: every strategy, both pipelines, vertical
// pages, the caller's order and tagged pages with beads.
TEST(ReadingOrderProperties, SpanOnlyOrdersMatchTheRecords) {
  RandomPages pages(321);
  const TextPipeline structure_pipeline(create_reading_order_strategy(ReadingOrderKind::StructureTree));
  const TextPipeline geometric_pipeline(create_reading_order_strategy(ReadingOrderKind::Geometric));
  for (int round = 0; round < 800; ++round) {
    const std::size_t n = pages.below(round < 750 ? 40 : 300);
    auto spans = numbered(pages.page(n, round % 2 == 0 ? 25 : 3));
    if (round % 5 == 0)
      for (auto& s : spans) s.wmode = pages.chance(70) ? 1 : 0;
    ReadingOrderContext context = tagged_context(pages, spans);
    if (round % 3 == 0) context.structure_order.reset();
    context.keep_caller_order = round % 7 == 0;
    for (int kind = 0; kind < 4; ++kind) {
      const auto strategy = create_reading_order_strategy(static_cast<ReadingOrderKind>(kind));
      expect_same_spans(*strategy->order_spans(spans, context), *strategy->order(spans, context), "strategy");
    }
    for (const TextPipeline* pipeline : {&structure_pipeline, &geometric_pipeline}) {
      std::vector<std::string> record_logs;
      std::vector<OrderedSpan> records;
      {
        platform::log::CaptureSink capture;
        records = *pipeline->process(spans, context);
        record_logs = capture.messages();
      }
      platform::log::CaptureSink capture;
      expect_same_spans(*pipeline->process_spans(spans, context), records, "pipeline");
      EXPECT_EQ(capture.messages(), record_logs);
    }
  }
}

// Every record carries its span whole, whatever the length of its text
// and font name around what a string holds in its own buffer, short texts
// in a heap block among them: pages of one column (records without groups)
// and of four (with groups), through each strategy that builds records in
// one pass and the pipeline.
TEST(ReadingOrderProperties, RecordsCarryTheirSpansWhateverTheTextLength) {
  const SimpleStrategy simple;
  const GeometricStrategy geometric(20.0f);
  const auto xycut = create_reading_order_strategy(ReadingOrderKind::XYCut);
  const TextPipeline pipeline(create_reading_order_strategy(ReadingOrderKind::Geometric));
  for (const int columns : {1, 4}) {
    std::vector<TextSpan> spans;
    for (std::size_t length = 0; length <= 40; ++length)
      for (int copy = 0; copy < 3; ++copy) {
        const auto k = static_cast<float>(spans.size());
        TextSpan s = at("", 36.0f + 150.0f * static_cast<float>(spans.size() % static_cast<std::size_t>(columns)),
                        700.0f - 12.0f * k, 30);
        s.text.assign(length, static_cast<char>('a' + length % 26));
        if (copy == 1) s.text.reserve(64);  // short, but in a heap block
        s.font_name.assign(copy == 2 ? 40 : length % 20, 'F');
        s.char_widths.assign(length % 7, 0.5f);
        s.char_x_offsets.assign(length % 3, 1.5f);
        s.mcid = static_cast<std::uint32_t>(length);
        s.mcid_scope = McidScope{McidScope::Page{static_cast<std::uint32_t>(copy)}};
        spans.push_back(std::move(s));
      }
    spans = numbered(std::move(spans));
    const auto expect_whole = [&](const std::vector<OrderedSpan>& records, const char* what) {
      ASSERT_EQ(records.size(), spans.size()) << what;
      for (std::size_t k = 0; k < records.size(); ++k) {
        ASSERT_LT(records[k].span.sequence, spans.size()) << what;
        ASSERT_EQ(records[k].span, spans[records[k].span.sequence]) << what << " at " << k;
        ASSERT_EQ(records[k].order, k) << what;
      }
    };
    expect_whole(*simple.order(spans, {}), "simple");
    const auto by_geometry = *geometric.order(spans, {});
    expect_whole(by_geometry, "geometric");
    EXPECT_EQ(by_geometry.front().group.has_value(), columns > 1);
    expect_whole(*xycut->order(spans, {}), "xycut");
    expect_whole(*pipeline.process(spans, {}), "pipeline");
  }
}

// A strategy without its own span-only order: the spans of its records,
// put in `order` first.
class ReversedNumbers final : public ReadingOrderStrategy {
 public:
  PdfResult<std::vector<OrderedSpan>> order(std::vector<TextSpan> spans, const ReadingOrderContext&) const override {
    std::vector<OrderedSpan> out;
    for (std::size_t i = 0; i < spans.size(); ++i)
      out.push_back(make_ordered_span(std::move(spans[i]), spans.size() - 1 - i, OrderSource::Simple));
    return out;
  }
  std::string_view name() const override { return "ReversedNumbers"; }
};

TEST(ReadingOrderProperties, DefaultSpanOnlyOrderFollowsTheNumbers) {
  const auto spans = numbered({at("a", 0, 10, 10), at("b", 0, 20, 10), at("c", 0, 30, 10)});
  const auto ordered = *ReversedNumbers{}.order_spans(spans, {});
  ASSERT_EQ(ordered.size(), 3u);
  EXPECT_EQ(ordered[0].text, "c");
  EXPECT_EQ(ordered[2].text, "a");
}

// 100,000 words on one baseline and one span a million units tall.
std::vector<TextSpan> long_baseline() {
  std::vector<TextSpan> spans;
  spans.reserve(100'001);
  for (int i = 0; i < 100'000; ++i)
    spans.push_back(at("word", static_cast<float>(i) * 12.0f, 500 + static_cast<float>(i % 4) * 0.5f, 10));
  spans.push_back(make_span({"tall", 0, -1000, 10, 1e6f}));
  return numbered(std::move(spans));
}

TEST(ReadingOrderProperties, LongBaselineWithATallSpanFinishes) {
  const auto spans = long_baseline();
  const GeometricStrategy geometric(20.0f);
  const auto by_geometry = *geometric.order(spans, {});
  expect_permutation(by_geometry, spans.size(), "geometric");
  const auto simply = *SimpleStrategy{}.order(spans, {});
  expect_permutation(simply, spans.size(), "simple");
  const TextPipeline pipeline(create_reading_order_strategy(ReadingOrderKind::Geometric));
  expect_permutation(*pipeline.process(spans, {}), spans.size(), "pipeline");
}

// Pages of `n` spans: two-column prose, a table-like grid, or a scatter.
std::vector<TextSpan> synthetic_page(const char* layout, std::size_t n, RandomPages& pages) {
  std::vector<TextSpan> spans;
  spans.reserve(n);
  const std::string layout_name = layout;
  for (std::size_t i = 0; i < n; ++i) {
    TextSpan s;
    s.text = std::string(2 + pages.below(8), 'a');
    s.font_size = 4;
    if (layout_name == "prose") {
      const std::size_t per_column = n / 2 + 1;
      const std::size_t column = i / per_column;
      const std::size_t word = i % per_column;
      s.bbox = {36 + 280.0f * static_cast<float>(column) + static_cast<float>(word % 10) * 26, 780 - 4.8f * static_cast<float>(word / 10), 24, 4};
    } else if (layout_name == "grid") {
      s.bbox = {20 + static_cast<float>(i % 25) * 23, 780 - static_cast<float>(i / 25) * 3.8f, 18, 3.5f};
    } else {
      s.bbox = {pages.uniform(0, 580), pages.uniform(0, 780), pages.uniform(5, 60), 4};
    }
    spans.push_back(std::move(s));
  }
  return numbered(std::move(spans));
}

TEST(ReadingOrderProperties, LargeAndHostilePagesFinishAsPermutations) {
  RandomPages pages(5);
  const XYCutStrategy xycut(XYCutParameters{});
  const StructureTreeStrategy structure(XYCutParameters{});
  for (const char* layout : {"prose", "grid", "scatter"}) {
    auto spans = synthetic_page(layout, 5000, pages);
    {
      // Ordinary pages stay far inside the projection budget.
      platform::log::CaptureSink sink(platform::log::Level::Warn);
      expect_permutation(*xycut.order(spans, {}), spans.size(), layout);
      EXPECT_TRUE(sink.messages().empty()) << layout;
    }
    const ReadingOrderContext context = tagged_context(pages, spans);
    expect_permutation(*structure.order(spans, context), spans.size(), layout);
  }
  // 100,000 spans in one band.
  std::vector<TextSpan> band;
  for (int i = 0; i < 100'000; ++i) band.push_back(at("word", static_cast<float>(i % 50'000) * 1.7f, 500 + static_cast<float>(i % 3), 30));
  band = numbered(std::move(band));
  expect_permutation(*xycut.order(band, {}), band.size(), "one band");
  // Spans spread over 10^7 units, with NaN boxes among them.
  std::vector<TextSpan> spread;
  for (int i = 0; i < 20'000; ++i) {
    const float x = i % 97 == 0 ? testing::kNaN : pages.uniform(-5e6f, 5e6f);
    const float y = i % 89 == 0 ? testing::kNaN : pages.uniform(-5e6f, 5e6f);
    spread.push_back(at("far", x, y, i % 7 == 0 ? 1e7f : 20));
  }
  spread = numbered(std::move(spread));
  expect_permutation(*xycut.order(spread, {}), spread.size(), "spread");
  expect_permutation(order_by_article_threads({}, spread, tagged_context(pages, spread)), spread.size(), "spread beads");
}

TEST(ReadingOrderProperties, StackedGlyphsFinish) {
  // One glyph drawn 50,000 times at nearly the same place: every copy is a
  // text layer of its own.
  std::vector<TextSpan> spans;
  for (int i = 0; i < 50'000; ++i)
    spans.push_back(at("g", static_cast<float>(i % 7) * 1e-3f, 300 + static_cast<float>(i % 5) * 1e-3f, 8));
  spans = numbered(std::move(spans));
  expect_permutation(*GeometricStrategy(20.0f).order(spans, {}), spans.size(), "geometric");
}

}  // namespace
}  // namespace pdf_kolim
