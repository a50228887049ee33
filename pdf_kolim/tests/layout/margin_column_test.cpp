// The margin number column and the column channel of a page.
#include "document/passes/margin_column.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "document/passes/column_channel.h"
#include "span_builders.h"

namespace pdf_kolim {
namespace {

using testing::at;
using testing::kInf;
using testing::kNaN;

constexpr const char* kLine = "the quick brown fox jumps over the lazy dog and runs";

std::vector<std::string> texts_of(const std::vector<TextSpan>& spans) {
  std::vector<std::string> out;
  for (const auto& s : spans) out.push_back(s.text);
  return out;
}

// 30 body lines from x `body_x`, each with an item at x `item_x`, written
// line by line (item first).
std::vector<TextSpan> numbered_page(float body_x, float item_x, float item_width = 10,
                                    const std::string& label = "") {
  std::vector<TextSpan> spans;
  for (int k = 0; k < 30; ++k) {
    const float y = 700 - 12 * static_cast<float>(k);
    spans.push_back(at(label.empty() ? std::to_string(k + 1) : label, item_x, y, item_width));
    spans.push_back(at(kLine, body_x, y, 400));
  }
  return spans;
}

TEST(MarginColumn, LineNumbersMoveAfterTheBody) {
  const MarginSplit split = split_margin_column(numbered_page(78, 50));
  ASSERT_EQ(split.margin.size(), 30u);
  EXPECT_EQ(split.body.size(), 30u);
  for (const auto& s : split.body) EXPECT_EQ(s.text, kLine);
  std::vector<std::string> numbers;
  for (int k = 1; k <= 30; ++k) numbers.push_back(std::to_string(k));
  EXPECT_EQ(texts_of(split.margin), numbers);
}

// The line height the items are counted in is the measured spans'
// alone: tall blank or empty-width spans beside them, which would make the
// items' lines one, leave it as it is.
TEST(MarginColumn, UnmeasuredSpansLeaveTheLineHeight) {
  struct Case {
    const char* name;
    const char* text;
    float width;
  };
  const Case cases[] = {{"blank", " ", 30}, {"empty", "", 30}, {"no width", kLine, 0}, {"infinite width", kLine, kInf}};
  for (const Case& c : cases) {
    std::vector<TextSpan> spans = numbered_page(78, 50);
    for (int k = 0; k < 70; ++k) spans.push_back(at(c.text, 300, 400, c.width, 40));
    const MarginSplit split = split_margin_column(spans);
    EXPECT_EQ(split.margin.size(), 30u) << c.name;
  }
}

// However the page lists its spans, the items come out top down and the
// body keeps the list's order.
TEST(MarginColumn, ItemsInBandOrderHoweverListed) {
  std::vector<std::string> numbers;
  for (int k = 1; k <= 30; ++k) numbers.push_back(std::to_string(k));
  const auto drawn = [] {
    std::vector<TextSpan> spans = numbered_page(78, 50);
    for (std::size_t i = 1; i < spans.size(); i += 2) spans[i].text += " " + std::to_string(i);
    return spans;
  };
  std::vector<TextSpan> reversed = drawn();
  std::reverse(reversed.begin(), reversed.end());
  std::vector<TextSpan> shuffled = drawn();
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
  // The items as a column of their own after the body, bottom up.
  std::vector<TextSpan> column_after;
  std::vector<TextSpan> items;
  for (TextSpan& s : drawn()) (s.bbox.x < 70 ? items : column_after).push_back(s);
  column_after.insert(column_after.end(), items.rbegin(), items.rend());
  struct Case {
    const char* name;
    std::vector<TextSpan> spans;
  };
  const Case cases[] = {
      {"as drawn", drawn()}, {"reversed", reversed}, {"shuffled", shuffled}, {"a column after", column_after}};
  for (const Case& c : cases) {
    std::vector<std::string> body;
    for (const TextSpan& s : c.spans)
      if (s.bbox.x > 70) body.push_back(s.text);
    const MarginSplit split = split_margin_column(c.spans);
    EXPECT_EQ(texts_of(split.margin), numbers) << c.name;
    EXPECT_EQ(texts_of(split.body), body) << c.name;
  }
}

TEST(MarginColumn, ColumnsThatStay) {
  struct Case {
    const char* name;
    std::vector<TextSpan> spans;
  };
  std::vector<TextSpan> narrow;  // 12 spans, 99 wide
  for (int k = 0; k < 12; ++k) narrow.push_back(at(k % 2 ? "12" : kLine, k % 2 ? 0 : 20, 700 - 12.0f * k, 79));
  const Case cases[] = {
      {"17 units from the body", numbered_page(77, 50)},
      {"right margin", numbered_page(50, 470)},
      {"labels of 12 characters", numbered_page(78, 50, 10, "alpha beta g")},
      {"text 99 wide", narrow},
  };
  for (const Case& c : cases) {
    const MarginSplit split = split_margin_column(c.spans);
    EXPECT_TRUE(split.margin.empty()) << c.name;
    EXPECT_EQ(split.body, c.spans) << c.name;
  }
}

// `lines` rows, each the given [x, right) pieces of running text.
std::vector<TextSpan> columns_page(const std::vector<std::pair<float, float>>& pieces, int lines = 20) {
  std::vector<TextSpan> spans;
  for (int k = 0; k < lines; ++k) {
    for (const auto& [x, right] : pieces) spans.push_back(at(kLine, x, 700 - 12.0f * k, right - x));
  }
  return spans;
}

TEST(ColumnChannel, Cases) {
  struct Case {
    const char* name;
    std::vector<TextSpan> spans;
    std::optional<float> gutter;
  };
  std::vector<TextSpan> heightless = columns_page({{50, 290}, {310, 550}});
  for (auto& s : heightless) s.bbox.height = 0;
  const Case cases[] = {
      {"20-unit channel at the middle", columns_page({{50, 290}, {310, 550}}), 300.0f},
      {"two channels", columns_page({{50, 190}, {210, 350}, {370, 510}}), std::nullopt},
      {"channel at a quarter", columns_page({{50, 150}, {170, 300}, {300, 450}}), std::nullopt},
      {"seven spans", columns_page({{50, 290}, {310, 550}}, 3), std::nullopt},
      {"no usable height", heightless, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(find_column_gutter(c.spans).gutter, c.gutter) << c.name;
  EXPECT_EQ(find_column_gutter(cases[0].spans).text_height, 10.0f);
  EXPECT_FALSE(find_column_gutter(heightless).text_height.has_value());
}

TEST(ColumnChannel, SweepFindsANarrowChannel) {
  // A channel of 8 (under the clean gap of 18) with one span in 200
  // crossing it: only the sweep sees it.
  std::vector<TextSpan> spans = columns_page({{50, 296}, {304, 550}}, 200);
  spans.push_back(at(kLine, 250, 100, 100));
  const ColumnChannel channel = find_column_gutter(spans);
  ASSERT_TRUE(channel.gutter);
  EXPECT_NEAR(*channel.gutter, 300.0f, 1.0f);
}

TEST(MarginColumn, HostileInputs) {
  std::vector<TextSpan> spans;
  const float odd[] = {kNaN, kInf, -kInf, 1e38f, -1e38f};
  for (std::size_t i = 0; i < 100000; ++i) {
    const float v = odd[i % 5];
    spans.push_back(testing::make_span({i % 4 ? "ab" : "7", i % 3 ? static_cast<float>(i % 600) : v,
                                        i % 7 ? 700.0f - static_cast<float>(i % 50) * 12 : v, i % 11 ? 20.0f : v,
                                        i % 13 ? 10.0f : v, i % 17 ? 10.0f : v}));
  }
  EXPECT_EQ(split_margin_column(spans).body.size() + split_margin_column(spans).margin.size(), spans.size());
  (void)find_column_gutter(spans);
  std::vector<TextSpan> baseline;
  for (std::size_t i = 0; i < 100000; ++i) baseline.push_back(at("ab", static_cast<float>(i % 5000) * 0.1f, 700, 8));
  EXPECT_EQ(split_margin_column(baseline).body.size(), baseline.size());
  (void)find_column_gutter(baseline);
}

}  // namespace
}  // namespace pdf_kolim
