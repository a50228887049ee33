#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "document/reading_order_elements.h"
#include "layout/list_routines.h"
#include "pdf_kolim/reading_order.h"
#include "pipeline/reading_order/geometric.h"
#include "pipeline/reading_order/records.h"
#include "pipeline/reading_order/simple.h"
#include "pipeline/reading_order/structure_tree.h"
#include "pipeline/reading_order/tategaki.h"
#include "pipeline/reading_order/xycut.h"
#include "platform/log.h"
#include "span_builders.h"

namespace pdf_kolim {
namespace {

using testing::texts;
using testing::at;
using testing::kNaN;
using testing::make_span;

std::vector<OrderedSpan> run(const ReadingOrderStrategy& strategy, std::vector<TextSpan> spans) {
  auto result = strategy.order(std::move(spans), ReadingOrderContext{});
  EXPECT_TRUE(result.has_value());
  return result ? std::move(*result) : std::vector<OrderedSpan>{};
}

void expect_numbered(const std::vector<OrderedSpan>& spans, OrderSource source, float confidence) {
  for (std::size_t i = 0; i < spans.size(); ++i) {
    EXPECT_EQ(spans[i].order, i);
    EXPECT_EQ(spans[i].source, source);
    EXPECT_FLOAT_EQ(spans[i].confidence, confidence);
    EXPECT_FALSE(spans[i].struct_element.has_value());
    EXPECT_FALSE(spans[i].struct_annotation);
    EXPECT_FALSE(spans[i].link_annotation);
    EXPECT_EQ(spans[i].struct_role[0], 255);
    EXPECT_FALSE(spans[i].struct_flag);
  }
}

TEST(ReadingOrderFactory, MakesAllFourKindsWithTheirParameters) {
  const struct {
    ReadingOrderKind kind;
    const char* name;
  } cases[] = {{ReadingOrderKind::StructureTree, "StructureTreeStrategy"},
               {ReadingOrderKind::Geometric, "GeometricStrategy"},
               {ReadingOrderKind::XYCut, "XYCutStrategy"},
               {ReadingOrderKind::Simple, "SimpleStrategy"}};
  for (const auto& c : cases) EXPECT_EQ(create_reading_order_strategy(c.kind)->name(), c.name);

  const auto geometric = create_reading_order_strategy(ReadingOrderKind::Geometric);
  EXPECT_EQ(dynamic_cast<const GeometricStrategy&>(*geometric).min_column_gap(), 20.0f);
  const auto structure = create_reading_order_strategy(ReadingOrderKind::StructureTree);
  const auto xycut = create_reading_order_strategy(ReadingOrderKind::XYCut);
  const auto& a = dynamic_cast<const StructureTreeStrategy&>(*structure).parameters();
  const auto& b = dynamic_cast<const XYCutStrategy&>(*xycut).parameters();
  EXPECT_EQ(a, b);
  EXPECT_EQ(b, (XYCutParameters{5, 0.3f, 15.0f, true}));
}

TEST(ReadingOrderFactory, StructureAndXYCutKindsOrderPages) {
  // Without a structure order the default strategy reads the page as the
  // XY-cut strategy does.
  for (auto kind : {ReadingOrderKind::StructureTree, ReadingOrderKind::XYCut}) {
    const auto strategy = create_reading_order_strategy(kind);
    const auto ordered = run(*strategy, {at("low", 0, 600), at("high", 0, 700)});
    EXPECT_EQ(texts(ordered), (std::vector<std::string>{"high", "low"}));
    expect_numbered(ordered, OrderSource::XYCut, 0.9f);
  }
}

TEST(OrderedSpanRecords, ConfidenceFollowsTheSource) {
  const std::pair<OrderSource, float> cases[] = {
      {OrderSource::StructureTree, 1.0f}, {OrderSource::XYCut, 0.9f},  {OrderSource::ArticleThread, 0.95f},
      {OrderSource::Geometric, 0.85f},    {OrderSource::Simple, 0.75f}, {OrderSource::StructureFallback, 0.65f}};
  for (const auto& [source, confidence] : cases) EXPECT_FLOAT_EQ(order_source_confidence(source), confidence);
  EXPECT_EQ(static_cast<int>(OrderSource::StructureFallback), 6);
}

TEST(OrderedSpanRecords, McidKeysIgnoreTheGenerationOfPageContentOnly) {
  const McidKey page_a{0, 3, 0, 7}, page_b{0, 3, 9, 7};
  const McidKey form_a{1, 12, 0, 7}, form_b{1, 12, 1, 7}, pattern_a{2, 12, 0, 7}, pattern_b{2, 12, 1, 7};
  EXPECT_EQ(page_a, page_b);
  EXPECT_EQ(McidKeyHash{}(page_a), McidKeyHash{}(page_b));
  EXPECT_NE(form_a, form_b);
  EXPECT_NE(pattern_a, pattern_b);
  EXPECT_NE(form_a, pattern_a);
  EXPECT_NE(page_a, (McidKey{0, 3, 0, 8}));
  const std::unordered_set<McidKey, McidKeyHash> set{page_a, page_b, form_a, form_b};
  EXPECT_EQ(set.size(), 3u);
}

TEST(OrderedSpanRecords, IndexSortUnwrapNumbersFromTheBase) {
  auto indexed = index_spans({at("a", 0, 0), at("b", 0, 0), at("c", 0, 0)}, 10);
  EXPECT_EQ(indexed[2].index, 12u);
  std::swap(indexed[0], indexed[2]);
  const auto ordered = unwrap_indexed_spans(std::move(indexed), 4);
  EXPECT_EQ(texts(ordered), (std::vector<std::string>{"c", "b", "a"}));
  EXPECT_EQ(ordered[0].order, 4u);
  EXPECT_EQ(ordered[2].order, 6u);
  EXPECT_FLOAT_EQ(ordered[1].confidence, 0.75f);
  EXPECT_EQ(ordered_spans_from_spans({at("x", 0, 0)}, 7)[0].order, 7u);
}

// Texts and names on both sides of the string's own buffer, widths inline
// and on the heap: each record holds its span whole, in storage of its own,
// and the inputs are left owning nothing; records built with a group per
// span, with none, and records built block by block (an empty block among
// them) alike.
TEST(OrderedSpanRecords, RecordsTakeWholeSpansAndLeaveTheInputsEmpty) {
  struct Case {
    std::size_t text_length;
    std::size_t name_length;
    std::size_t widths;
  };
  const Case cases[] = {{0, 0, 0}, {1, 4, 1}, {15, 15, 4}, {16, 16, 5}, {40, 3, 70}, {7, 30, 8}};
  const std::vector<std::size_t> order{3, 0, 5, 1, 4, 2};
  const std::vector<std::uint64_t> groups{10, 11, 12, 13, 14, 15};
  // Blocks order[0, 2), none, order[2, 3), order[3, 6).
  const std::vector<std::size_t> ends{2, 2, 3, 6};
  const std::uint64_t block_of_place[] = {0, 0, 2, 3, 3, 3};
  enum class Way { Groups, NoGroups, Blocks };
  for (const Way way : {Way::Groups, Way::NoGroups, Way::Blocks}) {
    SCOPED_TRACE(static_cast<int>(way));
    const bool in_blocks = way == Way::Blocks;
    // Each call its own source: a record pattern kept from an earlier call
    // would show the earlier one's.
    const OrderSource source = way == Way::Groups     ? OrderSource::XYCut
                               : way == Way::NoGroups ? OrderSource::Geometric
                                                      : OrderSource::StructureTree;
    std::vector<TextSpan> spans, originals;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      TextSpan s = at(std::string(cases[i].text_length, static_cast<char>('a' + i)), static_cast<float>(i), 0);
      s.font_name.assign(cases[i].name_length, static_cast<char>('A' + i));
      for (std::size_t w = 0; w < cases[i].widths; ++w) s.char_widths.push_back(static_cast<float>(w));
      s.char_x_offsets.assign(i, 0.5f);
      s.mcid = static_cast<std::uint32_t>(i);
      s.mcid_scope = McidScope{McidScope::Form{ObjectRef(static_cast<std::uint32_t>(i + 1), 0)}};
      s.heading_level = static_cast<std::uint8_t>(i);
      s.sequence = 100 + i;
      originals.push_back(s.clone());
      spans.push_back(std::move(s));
    }
    std::vector<OrderedSpan> records{make_ordered_span(at("first", 0, 0), 0, OrderSource::Simple)};
    if (in_blocks) {
      append_records_in_blocks(records, spans, order, ends, source);
    } else {
      const auto group_of =
          way == Way::Groups ? std::span<const std::uint64_t>(groups) : std::span<const std::uint64_t>();
      append_records_in_order(records, spans, order, source, group_of);
    }
    ASSERT_EQ(records.size(), order.size() + 1);
    for (std::size_t k = 0; k < order.size(); ++k) {
      const OrderedSpan& r = records[k + 1];
      SCOPED_TRACE(k);
      EXPECT_EQ(r.span, originals[order[k]]);
      EXPECT_EQ(r.order, k + 1);
      if (way == Way::NoGroups) EXPECT_FALSE(r.group);
      else EXPECT_EQ(r.group, in_blocks ? block_of_place[k] : groups[order[k]]);
      EXPECT_EQ(r.confidence, order_source_confidence(source));
      EXPECT_EQ(r.source, source);
      EXPECT_FALSE(r.struct_element);
      EXPECT_EQ(r.struct_role, (std::array<std::uint8_t, 2>{255, 0}));
      EXPECT_FALSE(r.struct_annotation);
      EXPECT_FALSE(r.link_annotation);
      EXPECT_FALSE(r.struct_flag);
    }
    // An order of every span once takes the list too.
    EXPECT_TRUE(spans.empty());
    // Records moved again (the vector grows) and changed keep their texts
    // apart from the inputs' and from one another.
    for (OrderedSpan& r : records) r.span.text += "!";
    records.reserve(records.capacity() * 2);
    spans.clear();
    for (std::size_t k = 0; k < order.size(); ++k)
      EXPECT_EQ(records[k + 1].span.text, originals[order[k]].text + "!");
    EXPECT_EQ(records_in_order(originals, {}, OrderSource::Simple).size(), 0u);
  }
}

// Orders that do not list every span once (one left out, one listed
// twice) take the listed spans moved and leave the list owning nothing: a
// span listed twice gives an empty second record, nothing is freed twice.
TEST(OrderedSpanRecords, OrdersNotListingEachSpanOnceTakeThemMoved) {
  const auto long_text = [](int i) { return std::string(40, static_cast<char>('a' + i)); };
  const std::vector<std::vector<std::size_t>> orders{{2, 0, 3}, {2, 0, 3, 0}, {1, 1, 2, 3}};
  for (const auto& order : orders) {
    std::vector<TextSpan> spans;
    for (int i = 0; i < 4; ++i) spans.push_back(at(long_text(i), static_cast<float>(i), 0));
    std::vector<OrderedSpan> records;
    append_records_in_order(records, spans, order, OrderSource::Geometric);
    ASSERT_EQ(records.size(), order.size());
    for (std::size_t k = 0; k < order.size(); ++k) {
      const bool first = std::find(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(k), order[k]) ==
                         order.begin() + static_cast<std::ptrdiff_t>(k);
      EXPECT_EQ(records[k].span.text, first ? long_text(static_cast<int>(order[k])) : "");
      EXPECT_EQ(records[k].order, k);
    }
    ASSERT_EQ(spans.size(), 4u);
    for (const std::size_t i : order) EXPECT_TRUE(spans[i].text.empty());
  }
}

// The records of an order's first spans and the rest handed on moved, in
// the order's order: the list taken whole when the order holds each span
// once, the spans moved and kept otherwise.
TEST(OrderedSpanRecords, RecordsOfTheFirstSpansHandTheRestOn) {
  const auto text = [](std::size_t i) { return std::string(i % 2 == 0 ? 30 : 3, static_cast<char>('a' + i)); };
  struct Case {
    std::vector<std::size_t> order;
    std::size_t taken;
    bool each_once;
  };
  const Case cases[] = {{{4, 1, 0, 3, 2}, 3, true}, {{4, 1, 0, 3, 2}, 5, true}, {{4, 1, 0, 3, 2}, 0, true},
                        {{4, 1, 4, 3, 2}, 2, false}, {{4, 1, 0}, 2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.taken);
    std::vector<TextSpan> spans;
    for (std::size_t i = 0; i < 5; ++i) spans.push_back(at(text(i), static_cast<float>(i), 0));
    std::vector<OrderedSpan> records{make_ordered_span(at("first", 0, 0), 0, OrderSource::Simple)};
    std::vector<TextSpan> rest{at("kept", 0, 0)};
    append_records_taking_rest(records, spans, c.order, c.taken, OrderSource::StructureTree, rest);
    ASSERT_EQ(records.size(), c.taken + 1);
    for (std::size_t k = 0; k < c.taken; ++k) {
      EXPECT_EQ(records[k + 1].span.text, text(c.order[k]));
      EXPECT_EQ(records[k + 1].order, k + 1);
      EXPECT_EQ(records[k + 1].source, OrderSource::StructureTree);
    }
    ASSERT_EQ(rest.size(), c.order.size() - c.taken + 1);
    EXPECT_EQ(rest[0].text, "kept");
    for (std::size_t k = c.taken; k < c.order.size(); ++k) {
      const bool again = std::find(c.order.begin(), c.order.begin() + static_cast<std::ptrdiff_t>(k), c.order[k]) !=
                         c.order.begin() + static_cast<std::ptrdiff_t>(k);
      EXPECT_EQ(rest[k - c.taken + 1].text, again ? "" : text(c.order[k]));
    }
    EXPECT_EQ(spans.empty(), c.each_once);
  }
}

// An order in blocks that leaves a span out takes the listed ones moved:
// nothing freed twice or lost, the list left empty.
TEST(OrderedSpanRecords, BlocksMissingASpanTakeTheListedOnes) {
  std::vector<TextSpan> spans;
  for (int i = 0; i < 4; ++i) spans.push_back(at(std::string(40, static_cast<char>('a' + i)), static_cast<float>(i), 0));
  const std::vector<std::size_t> order{2, 0, 3};
  const std::vector<std::size_t> ends{1, 3};
  std::vector<OrderedSpan> records;
  append_records_in_blocks(records, spans, order, ends, OrderSource::XYCut);
  ASSERT_EQ(records.size(), 3u);
  const std::uint64_t groups[] = {0, 1, 1};
  for (std::size_t k = 0; k < order.size(); ++k) {
    EXPECT_EQ(records[k].span.text, std::string(40, static_cast<char>('a' + order[k])));
    EXPECT_EQ(records[k].group, groups[k]);
    EXPECT_EQ(records[k].order, k);
  }
  EXPECT_TRUE(spans.empty());
}

TEST(SimpleStrategy, ExactRowsThenX) {
  const SimpleStrategy simple;
  auto ordered = run(simple, {at("300", 300, 700), at("100", 100, 700), at("50", 50, 650)});
  EXPECT_EQ(texts(ordered), (std::vector<std::string>{"100", "300", "50"}));
  expect_numbered(ordered, OrderSource::Simple, 0.75f);

  // 0.1 apart in y is another row, whatever x says.
  EXPECT_EQ(texts(run(simple, {at("low", 0, 699.9f), at("high", 500, 700)})),
            (std::vector<std::string>{"high", "low"}));
  // NaN y first, NaN x last in its row, identical boxes in input order.
  EXPECT_EQ(texts(run(simple, {at("x", kNaN, 700), at("a", 5, 700), at("first", 0, kNaN), at("b", 5, 700)})),
            (std::vector<std::string>{"first", "a", "b", "x"}));
  EXPECT_TRUE(run(simple, {}).empty());
}

// `columns` columns 200 apart of `rows` lines, 12 units apart; every other
// line is indented by 2, as left edges of real columns scatter.
std::vector<TextSpan> grid(int columns, int rows) {
  std::vector<TextSpan> spans;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c)
      spans.push_back(at(std::to_string(c) + "." + std::to_string(r),
                         50.0f + 200.0f * static_cast<float>(c) + 2.0f * static_cast<float>(r % 2),
                         700.0f - 12.0f * static_cast<float>(r), 100));
  return spans;
}

bool has_groups(const std::vector<OrderedSpan>& spans) {
  return !spans.empty() && spans.front().group.has_value();
}

TEST(GeometricStrategy, MultiColumnTestNeedsSixSpansAndThreeWideGaps) {
  const GeometricStrategy geometric(20.0f);
  // Five spans in three columns: too few for the test.
  auto five = grid(3, 2);
  five.pop_back();
  EXPECT_FALSE(has_groups(run(geometric, five)));
  // Three columns: two wide gaps only.
  EXPECT_FALSE(has_groups(run(geometric, grid(3, 2))));
  // Four columns: three wide gaps.
  const auto four = run(geometric, grid(4, 3));
  EXPECT_TRUE(has_groups(four));
  EXPECT_EQ(texts(four), (std::vector<std::string>{"0.0", "0.1", "0.2", "1.0", "1.1", "1.2", "2.0", "2.1", "2.2",
                                                   "3.0", "3.1", "3.2"}));
  expect_numbered(four, OrderSource::Geometric, 0.85f);

  // The plain path reads rows and leaves the group absent.
  const auto rows = run(geometric, grid(3, 2));
  EXPECT_EQ(texts(rows), (std::vector<std::string>{"0.0", "1.0", "2.0", "0.1", "1.1", "2.1"}));
  expect_numbered(rows, OrderSource::Geometric, 0.85f);
}

TEST(GeometricStrategy, MedianSizeSetsTheColumnGutter) {
  // Eight 10-wide spans 30 apart: three gaps of 20 or more, wide when the
  // median size is 10 (a gutter of 20), narrow when it is 20 or 40.
  auto spans_sized = [](const std::vector<float>& sizes) {
    std::vector<TextSpan> spans;
    for (std::size_t i = 0; i < sizes.size(); ++i)
      spans.push_back(make_span({"w", 40.0f * static_cast<float>(i % 4), 700.0f - 30.0f * static_cast<float>(i / 4),
                                 10, 10, sizes[i]}));
    return spans;
  };
  const GeometricStrategy geometric(20.0f);
  struct Case {
    std::vector<float> sizes;
    bool columns;
  };
  const Case cases[] = {
      {{10, 10, 10, 10, 10, 10, 10, 10}, true},
      {{20, 20, 20, 20, 20, 20, 20, 20}, false},
      {{20, 10, 10, 10, 10, 10, 10, 20}, true},
      {{10, 20, 20, 20, 20, 20, 20, 10}, false},
      {{10, 10, 10, 10, 10, 10, 10, 40}, true},
      {{40, 10, 10, 10, 10, 10, 10, 10}, true},
      {{10, 40, 40, 40, 40, 10, 10, 10}, false},
      {{40, 40, 40, 10, 10, 10, 10, 10}, true},
      // The size listed at the middle is not the median.
      {{20, 10, 10, 10, 20, 10, 10, 20}, true},
      {{10, 20, 20, 20, 10, 20, 20, 10}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(has_groups(run(geometric, spans_sized(c.sizes))), c.columns) << c.sizes[1];
}

// The column test written out: more than two gaps of at least the gutter
// (twice the median size) between the merged extents, sorted by start.
bool literal_multi_column(const std::vector<TextSpan>& spans) {
  std::vector<float> sizes;
  std::vector<std::pair<float, float>> extents;
  for (const TextSpan& s : spans) {
    sizes.push_back(s.font_size);
    extents.emplace_back(s.bbox.x, s.bbox.x + s.bbox.width);
  }
  std::sort(sizes.begin(), sizes.end());
  std::sort(extents.begin(), extents.end());
  const float gutter = sizes[sizes.size() / 2] * 0.5f * 4.0f;
  int wide = 0;
  float end = extents[0].second;
  for (const auto& [start, stop] : extents) {
    if (start > end && start - end >= gutter) ++wide;
    end = std::max(end, stop);
  }
  return spans.size() > 5 && wide > 2;
}

TEST(GeometricStrategy, GapsOfExactlyTheGutterCountWherePagesLie) {
  // Four 10-wide spans per row, the three gaps between them `gap` wide; the
  // median size 10 makes the gutter 20. Shifted by fractions of a unit and
  // far out, so that the gaps fall every way across the cells the count
  // starts from; a fifth span inside one gap splits it.
  const GeometricStrategy geometric(20.0f);
  auto page = [](float left, const std::vector<float>& gaps, bool split_first) {
    std::vector<TextSpan> spans;
    for (int row = 0; row < 2; ++row) {
      float x = left;
      for (std::size_t c = 0; c <= gaps.size(); ++c) {
        spans.push_back(at("w", x, 700.0f - 30.0f * static_cast<float>(row)));
        if (c < gaps.size()) x += 10 + gaps[c];
      }
    }
    if (split_first) spans.push_back(at("mid", left + 10 + gaps[0] / 2 - 1, 640, 2));
    return spans;
  };
  struct Case {
    std::vector<float> gaps;
    bool split_first;
    bool columns;  // near the origin
  };
  const Case cases[] = {
      {{20, 20, 20}, false, true},        {{19.99f, 20, 20}, false, false}, {{20, 20, 19.99f}, false, false},
      {{20, 19.5f, 20, 20}, false, true}, {{20, 5, 5, 20}, false, false},   {{41, 20, 20}, true, false},
      {{42.5f, 20, 20}, true, true},      {{20.01f, 20.01f, 20.01f}, false, true},
  };
  for (const float left : {0.0f, 0.3f, 1.7f, 3.99f, 4.0f, 7.5f, -13.2f, 1.0e6f, 1.0e6f + 2.5f, -3.0e7f}) {
    for (const Case& c : cases) {
      const auto spans = page(left, c.gaps, c.split_first);
      const bool columns = has_groups(run(geometric, spans));
      EXPECT_EQ(columns, literal_multi_column(spans)) << "left " << left << ", first gap " << c.gaps[0];
      if (std::fabs(left) < 100) {
        EXPECT_EQ(columns, c.columns) << "left " << left << ", first gap " << c.gaps[0];
      }
    }
  }
}

TEST(GeometricStrategy, AnExtentEndingLeftOfItsStartAnywhereIsCounted) {
  // Four columns of 10-wide spans 100 apart, three wide gaps, and one span
  // whose extent runs from 290 back to 10 or has no end: by start it opens
  // a fourth gap or ends the count there, so the page stays in columns
  // wherever the span is listed, first, second, last of an even list or
  // last of an odd one.
  const GeometricStrategy geometric(20.0f);
  for (const float width : {-280.0f, kNaN}) {
    for (const std::size_t count : {8u, 9u}) {
      for (std::size_t at_position : {std::size_t{0}, std::size_t{1}, count - 1}) {
        std::vector<TextSpan> spans;
        for (std::size_t k = 0; k + 1 < count; ++k)
          spans.push_back(at("w", 100.0f * static_cast<float>(k % 4), 700.0f - 12.0f * static_cast<float>(k / 4)));
        spans.insert(spans.begin() + static_cast<std::ptrdiff_t>(at_position), at("back", 290, 650, width));
        EXPECT_TRUE(has_groups(run(geometric, spans))) << width << " " << count << " " << at_position;
      }
    }
  }
}

TEST(GeometricStrategy, AdaptiveColumnStartsAndPageWideGroupNumbers) {
  // Left edges 50, 52, 300, 302, 550, 552, 800: steps 2 and 248; the lower
  // quartile step is 2, 4 x 2 = 8 < 20, so columns start at 50, 300, 550
  // and 800.
  const float lefts[] = {50, 52, 300, 302, 550, 552, 800};
  std::vector<TextSpan> spans;
  for (std::size_t i = 0; i < std::size(lefts); ++i)
    spans.push_back(at("s" + std::to_string(i), lefts[i], 700.0f - 12.0f * static_cast<float>(i % 2), 40));
  platform::log::CaptureSink capture(platform::log::Level::Debug);
  const auto ordered = run(GeometricStrategy(20.0f), spans);
  ASSERT_EQ(ordered.size(), 7u);
  EXPECT_TRUE(capture.contains("Adaptive column detection: typical_gap=2.0, adaptive_threshold=8.0, final=20.0"));
  const auto records = capture.records();
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records.front().target, "pdf_kolim::pipeline::reading_order::geometric");

  EXPECT_EQ(texts(ordered), (std::vector<std::string>{"s0", "s1", "s2", "s3", "s4", "s5", "s6"}));
  const std::uint64_t groups[] = {0, 0, 1, 1, 2, 2, 3};
  for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(ordered[i].group, groups[i]) << i;
}

TEST(GeometricStrategy, ColumnsSplitIntoGroupsAtLargeVerticalSteps) {
  const GeometricStrategy geometric(20.0f);
  // Four columns; the first has lines 12 apart, then a step of 200.
  std::vector<TextSpan> spans = grid(4, 1);
  const float first_x[] = {52, 54, 56, 50};
  const float first_y[] = {688, 676, 476, 464};
  for (int k = 0; k < 4; ++k) spans.push_back(at("more", first_x[k], first_y[k], 100));
  const auto ordered = run(geometric, spans);
  ASSERT_EQ(ordered.size(), 8u);
  // Steps 12, 12, 200, 12: mean 59, split above 177.
  const std::uint64_t first_column[] = {0, 0, 0, 1, 1};
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(ordered[i].group, first_column[i]) << i;
  EXPECT_EQ(ordered[4].span.bbox.y, 464);
  EXPECT_EQ(ordered[5].group, 2u);
  EXPECT_EQ(ordered[7].group, 4u);

  // One y for the whole column: no positive step, one group.
  std::vector<TextSpan> flat = grid(4, 1);
  for (float x : {52.0f, 54.0f, 56.0f}) flat.push_back(at("same", x, 700, 5));
  const auto flat_ordered = run(geometric, flat);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(flat_ordered[i].group, 0u) << i;
  EXPECT_EQ(flat_ordered[4].group, 1u);
}

TEST(TategakiStrategy, ColumnsRightToLeft) {
  const TategakiStrategy tategaki;
  auto one = tategaki.order({at("only", 0, 0)}, ReadingOrderContext{});
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].order, 0u);
  // Centres 100 and 60, width 10.
  auto ordered = tategaki.order({at("l1", 55, 700), at("r2", 95, 690), at("l2", 55, 690), at("r1", 95, 700)},
                                ReadingOrderContext{});
  EXPECT_EQ(texts(ordered), (std::vector<std::string>{"r1", "r2", "l1", "l2"}));
  expect_numbered(ordered, OrderSource::Simple, 0.75f);
  EXPECT_FALSE(ordered[0].group.has_value());
  EXPECT_TRUE(tategaki.order({}, ReadingOrderContext{}).empty());
  // Centres 100, 97 and 103 differ by less than the median width: one
  // column, top to bottom.
  auto wobbly = tategaki.order({at("b", 92, 680), at("a", 95, 700), at("c", 98, 660)}, ReadingOrderContext{});
  EXPECT_EQ(texts(wobbly), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(SpanListRoutines, SplitsKeepOrderAndSendOddValuesRight) {
  // Centres 5, 10 (on the split), NaN, 4.
  auto [left, right] = split_at_gutter({at("a", 0, 0), at("b", 5, 0), at("c", kNaN, 0), at("d", -1, 0)}, 10);
  EXPECT_EQ(left.size(), 2u);
  EXPECT_EQ(left[1].text, "d");
  EXPECT_EQ(right[0].text, "b");
  EXPECT_EQ(right[1].text, "c");

  auto [rotated, upright] = split_rotated_spans({make_span({"neg0", 0, 0, 1, 1, 1, -0.0f}),
                                                 make_span({"nan", 0, 0, 1, 1, 1, kNaN}),
                                                 make_span({"up", 0, 0, 1, 1, 1, 90})});
  EXPECT_EQ(upright.size(), 1u);
  EXPECT_EQ(upright[0].text, "neg0");
  EXPECT_EQ(rotated.size(), 2u);

  const std::vector<TextSpan> spans{at("a", 0, 0), at("b", 0, 0)};
  const std::vector<std::size_t> picks{1, 1, 0};
  const auto clones = gather_clones<TextSpan>(spans, picks);
  EXPECT_EQ(clones[0].text + clones[1].text + clones[2].text, "bba");

  EXPECT_TRUE(is_symbolic_standard_font(4, "Symbol", std::nullopt));
  EXPECT_TRUE(is_symbolic_standard_font(4, "ABCDEF+ZapfDingbats", std::nullopt));
  EXPECT_TRUE(is_symbolic_standard_font(4, "F1", "ZapfDingbats"));
  EXPECT_FALSE(is_symbolic_standard_font(3, "Symbol", "Symbol"));
  EXPECT_FALSE(is_symbolic_standard_font(4, "Symbolic", "Helvetica"));
}

}  // namespace
}  // namespace pdf_kolim
