// Position and band orders, widths, line tops and the column-region flush.
#include "document/passes/span_index_sets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "document/passes/column_region.h"
#include "layout/sorting/radix_pass.h"
#include "platform/float_order.h"
#include "span_builders.h"

namespace pdf_kolim {
namespace {

using testing::at;
using testing::kInf;
using testing::kNaN;

std::vector<std::string> texts_of(const std::vector<TextSpan>& spans) {
  std::vector<std::string> out;
  for (const auto& s : spans) out.push_back(s.text);
  return out;
}

TEST(SpanIndexSets, PositionAndRowOrders) {
  // Tops: a 710, b 710 (x 50), c NaN, d 700.
  const std::vector<TextSpan> spans = {at("a", 100, 700), at("b", 50, 700), at("c", 10, kNaN), at("d", kNaN, 690)};
  std::vector<std::size_t> idx = {0, 1, 2, 3};
  sort_span_indices_by_position(idx, spans);
  EXPECT_EQ(idx, (std::vector<std::size_t>{2, 1, 0, 3}));
  // A subset in any order, ties kept in list order: only the listed spans
  // are read.
  std::vector<TextSpan> more = spans;
  more.push_back(at("a-again", 100, 700));
  std::vector<std::size_t> subset = {3, 4, 0};
  sort_span_indices_by_position(subset, more);
  EXPECT_EQ(subset, (std::vector<std::size_t>{4, 0, 3}));

  // Bands of 3 units: 699 and 700 share one, 695 is lower; a NaN y first.
  std::vector<TextSpan> rows = {at("low", 10, 695), at("nan", 5, kNaN), at("right", 90, 699), at("left", 20, 700),
                                at("nan-x", kNaN, 700)};
  sort_spans_in_band_order(rows);
  EXPECT_EQ(texts_of(rows), (std::vector<std::string>{"nan", "left", "right", "nan-x", "low"}));
}

// The position order as its comparator gives it: top edge descending, then
// left edge, ties in list order.
std::vector<std::size_t> comparator_position_order(std::vector<std::size_t> idx, const std::vector<TextSpan>& spans) {
  std::stable_sort(idx.begin(), idx.end(), [&](std::size_t a, std::size_t b) {
    const Rect& p = spans[a].bbox;
    const Rect& q = spans[b].bbox;
    if (auto c = platform::compare_f32_nan_greatest(q.y + q.height, p.y + p.height); c != 0) return c < 0;
    return platform::compare_f32_nan_greatest(p.x, q.x) < 0;
  });
  return idx;
}

TEST(SpanIndexSets, PositionOrderMatchesItsComparator) {
  // Random subsets (repeats and any order) of pages with tied, signed-zero,
  // NaN and infinite edges, sorted or not: the comparator's stable order.
  testing::RandomPages pages(115);
  for (int round = 0; round < 400; ++round) {
    const std::vector<TextSpan> spans = pages.page(1 + pages.below(round % 50 == 0 ? 3000 : 60), round % 3 == 0 ? 30 : 5);
    std::vector<std::size_t> idx;
    const std::size_t count = pages.below(2 * spans.size() + 1);
    for (std::size_t k = 0; k < count; ++k) idx.push_back(pages.below(spans.size()));
    if (round % 4 == 0) std::sort(idx.begin(), idx.end());
    const std::vector<std::size_t> expected = comparator_position_order(idx, spans);
    sort_span_indices_by_position(idx, spans);
    ASSERT_EQ(idx, expected) << "round " << round;
  }
}

TEST(SpanIndexSets, PositionOrderAroundTheRadixSize) {
  // Long lists are sorted digit by digit: both sides of that length, with
  // repeated entries and odd edges, give the comparator's stable order.
  testing::RandomPages pages(117);
  const std::vector<TextSpan> spans = pages.page(9000, 20);
  for (const std::size_t n : {kRadixSortFrom - 1, kRadixSortFrom, kRadixSortFrom + 7}) {
    std::vector<std::size_t> idx;
    for (std::size_t k = 0; k < n; ++k) idx.push_back(pages.below(spans.size()));
    const std::vector<std::size_t> expected = comparator_position_order(idx, spans);
    sort_span_indices_by_position(idx, spans);
    ASSERT_EQ(idx, expected) << n << " entries";
  }
  // Rows listed left to right, every seventh right to left, alternate
  // spans a little taller: runs of one top mostly come in order already.
  std::vector<TextSpan> grid;
  for (int r = 0; r < 130; ++r) {
    for (int c = 0; c < 130; ++c) {
      const int column = r % 7 == 0 ? 129 - c : c;
      grid.push_back(at("w", 20.0f * static_cast<float>(column), 700 - 10.0f * static_cast<float>(r), 10,
                        8 + 0.5f * static_cast<float>(c % 2)));
    }
  }
  std::vector<std::size_t> idx = testing::all_of(grid);
  ASSERT_GE(idx.size(), kRadixSortFrom);
  const std::vector<std::size_t> expected = comparator_position_order(idx, grid);
  sort_span_indices_by_position(idx, grid);
  ASSERT_EQ(idx, expected);
}

TEST(SpanIndexSets, PositionOrderSettledFromTheFront) {
  // Asked for a small share, the order settles a front part and finishes
  // the rest when asked again; asked for more, it sorts everything at once.
  // Either way each settled front is the comparator's order, ties (all
  // twenty copies of one box included) in list order.
  testing::RandomPages pages(119);
  std::vector<TextSpan> spans = pages.page(40000, 20);
  for (std::size_t k = 0; k < 20; ++k) spans.push_back(spans[k * 7]);
  for (std::size_t k = 0; k < 20; ++k) spans.push_back(at("tie", 5, 5));
  std::vector<std::size_t> idx = testing::all_of(spans);
  std::reverse(idx.begin(), idx.end());
  const std::vector<std::size_t> expected = comparator_position_order(idx, spans);
  for (const std::size_t first : {std::size_t{1}, std::size_t{100}, std::size_t{4136}, spans.size() / 4 - 1,
                                  spans.size() / 4 + 1, spans.size()}) {
    PositionOrder order(spans, idx);
    const std::span<const std::size_t> front = order.settled_through(first);
    ASSERT_GE(front.size(), first);
    ASSERT_TRUE(std::equal(front.begin(), front.end(), expected.begin())) << first;
    const std::span<const std::size_t> all = order.settled_through(first + 1 + front.size() / 2);
    ASSERT_TRUE(std::equal(all.begin(), all.end(), expected.begin())) << first;
    ASSERT_EQ(std::vector<std::size_t>(order.settled_through(spans.size()).begin(),
                                       order.settled_through(spans.size()).end()),
              expected)
        << first;
  }
  // Keys that share their high digits, down to all of them: one long
  // line whose x repeat, and one box listed many times. The front still
  // holds every key up to its last, ties in list order.
  std::vector<TextSpan> line, same;
  for (int k = 0; k < 30000; ++k) line.push_back(at("w", static_cast<float>((k * 7919) % 997) * 0.25f, 500));
  for (int k = 0; k < 20000; ++k) same.push_back(at("s", 40, 300));
  // A page listed bottom up, so that later fronts start past settled keys.
  std::vector<TextSpan> rising = testing::RandomPages(7).page(30000, 0);
  std::sort(rising.begin(), rising.end(), [](const TextSpan& a, const TextSpan& b) {
    return a.bbox.y + a.bbox.height < b.bbox.y + b.bbox.height;
  });
  for (const std::vector<TextSpan>* page : {&line, &same, &rising}) {
    const std::vector<std::size_t> all_idx = testing::all_of(*page);
    const std::vector<std::size_t> in_order = comparator_position_order(all_idx, *page);
    for (const std::size_t first : {std::size_t{1}, std::size_t{31}, std::size_t{4176}}) {
      // Given the whole list or no list (every span in order) alike.
      for (const bool listed : {true, false}) {
        PositionOrder order = listed ? PositionOrder(*page, all_idx) : PositionOrder(*page);
        const std::span<const std::size_t> front = order.settled_through(first);
        ASSERT_GE(front.size(), first);
        ASSERT_TRUE(std::equal(front.begin(), front.end(), in_order.begin())) << first;
        const std::span<const std::size_t> more = order.settled_through(front.size() + first);
        ASSERT_TRUE(std::equal(more.begin(), more.end(), in_order.begin())) << first;
        const std::span<const std::size_t> whole = order.settled_through(page->size());
        ASSERT_TRUE(std::equal(whole.begin(), whole.end(), in_order.begin(), in_order.end())) << first;
      }
    }
  }
}

TEST(SpanIndexSets, WidthAndLineTops) {
  const std::vector<TextSpan> spans = {at("a", 100, 700, 50), at("b", 40, 701.5f, 20), at("c", 120, 690, 100),
                                       at("d", kNaN, 650, kNaN), at("e", -kInf, 600, 10)};
  const std::vector<std::size_t> abc = {0, 1, 2};
  EXPECT_EQ(span_set_width(spans, abc), 180.0f);
  EXPECT_EQ(span_set_width(spans, std::vector<std::size_t>{}), 0.0f);
  EXPECT_EQ(span_set_width(spans, std::vector<std::size_t>{3}), 0.0f);
  EXPECT_EQ(span_set_width(spans, std::vector<std::size_t>{0, 4}), kInf);
  // Tops 710, 711.5 (within 2: one line) and 700.
  EXPECT_EQ(count_distinct_line_tops(spans, abc), 2u);
  EXPECT_EQ(count_distinct_line_tops(spans, std::vector<std::size_t>{}), 0u);
}

TEST(SpanIndexSets, FlushColumnRegion) {
  // Left column 700..660, right column 700..680; "tail-l" is more than a
  // line (10) below the right column's lowest span.
  std::vector<TextSpan> pending = {at("r1", 320, 700, 200), at("l1", 50, 700, 200), at("tail-l", 50, 660, 200),
                                   at("l2", 50, 686, 200),  at("r2", 320, 680, 200)};
  std::vector<TextSpan> out = {at("before", 0, 800)};
  flush_column_region(300, pending, out);
  EXPECT_TRUE(pending.empty());
  EXPECT_EQ(texts_of(out), (std::vector<std::string>{"before", "l1", "l2", "r1", "r2", "tail-l"}));

  // A lone right span holds nothing back; empty pending adds nothing.
  std::vector<TextSpan> lone = {at("r", 320, 600, 200), at("l1", 50, 700, 200), at("l2", 50, 650, 200)};
  std::vector<TextSpan> lone_out;
  flush_column_region(300, lone, lone_out);
  EXPECT_EQ(texts_of(lone_out), (std::vector<std::string>{"l1", "l2", "r"}));
  std::vector<TextSpan> none;
  flush_column_region(300, none, lone_out);
  EXPECT_EQ(lone_out.size(), 3u);
}

TEST(SpanIndexSets, HostileInputs) {
  testing::RandomPages pages(16);
  auto spans = pages.page(100000, 30);
  std::vector<std::size_t> all = testing::all_of(spans);
  sort_span_indices_by_position(all, spans);
  (void)span_set_width(spans, all);
  (void)count_distinct_line_tops(spans, all);
  std::vector<TextSpan> out;
  auto pending = spans;
  flush_column_region(kNaN, pending, out);
  EXPECT_EQ(out.size(), spans.size());
  sort_spans_in_band_order(spans);
  EXPECT_EQ(spans.size(), 100000u);
}

}  // namespace
}  // namespace pdf_kolim
