// Span blocks and their reading order.
#include "document/passes/span_blocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "span_builders.h"

namespace pdf_kolim {
namespace {

using testing::at;
using testing::kInf;
using testing::kNaN;

const std::string kText(60, 'a');

std::vector<std::string> texts_of(const std::vector<TextSpan>& spans) {
  std::vector<std::string> out;
  for (const auto& s : spans) out.push_back(s.text);
  return out;
}

// Two columns of `lines` lines (x 50-290 and `right_x`-+240), written row
// by row across both; texts "L<k>" / "R<k>" padded to 60 characters.
std::vector<TextSpan> two_columns(int lines, float right_x = 310, float top = 700) {
  std::vector<TextSpan> spans;
  for (int k = 0; k < lines; ++k) {
    const float y = top - 12 * static_cast<float>(k);
    spans.push_back(at("L" + std::to_string(k) + kText, 50, y, 240));
    spans.push_back(at("R" + std::to_string(k) + kText, right_x, y, 240));
  }
  return spans;
}

TEST(SpanBlocks, HeadingThenLeftThenRight) {
  std::vector<TextSpan> spans = two_columns(20);
  spans.push_back(at("Heading across both columns", 50, 730, 500));
  ASSERT_TRUE(order_span_blocks(spans, 10, std::nullopt));
  std::vector<std::string> expected = {"Heading across both columns"};
  for (const char* side : {"L", "R"}) {
    for (int k = 0; k < 20; ++k) expected.push_back(side + std::to_string(k) + kText);
  }
  EXPECT_EQ(texts_of(spans), expected);
}

TEST(SpanBlocks, BlockSpansInPositionOrderTiesAsListed) {
  // Listed bottom up, with a second span on each left line's very box
  // listed last: each block reads top down, the copy right after its line.
  std::vector<TextSpan> spans = two_columns(12);
  std::reverse(spans.begin(), spans.end());
  for (int k = 0; k < 12; ++k) spans.push_back(at("D" + std::to_string(k) + kText, 50, 700 - 12.0f * k, 240));
  ASSERT_TRUE(order_span_blocks(spans, 10, std::nullopt));
  std::vector<std::string> expected;
  for (int k = 0; k < 12; ++k) {
    expected.push_back("L" + std::to_string(k) + kText);
    expected.push_back("D" + std::to_string(k) + kText);
  }
  for (int k = 0; k < 12; ++k) expected.push_back("R" + std::to_string(k) + kText);
  EXPECT_EQ(texts_of(spans), expected);
}

TEST(SpanBlocks, PagesLeftAlone) {
  struct Case {
    const char* name;
    std::vector<TextSpan> spans;
  };
  std::vector<TextSpan> one_column;
  for (int k = 0; k < 20; ++k) one_column.push_back(at(kText, 50, 700 - 12.0f * k, 500));
  // Two columns among many isolated short labels.
  std::vector<TextSpan> labels = two_columns(20);
  for (int k = 0; k < 60; ++k) labels.push_back(at("x", 700 + 40.0f * (k % 10), 700 - 40.0f * (k / 10), 10));
  const Case cases[] = {
      {"one column", one_column},
      {"mostly short blocks", labels},
      {"columns touching without a gutter", two_columns(20, 290)},
  };
  for (const Case& c : cases) {
    auto spans = c.spans;
    EXPECT_FALSE(order_span_blocks(spans, 10, std::nullopt)) << c.name;
    EXPECT_EQ(spans, c.spans) << c.name;
  }
}

TEST(SpanBlocks, ColumnsNeedTwelveCharactersALine) {
  for (const auto& [text, ordered] : {std::pair{"abcdefghijk", false}, std::pair{"abcdefghijkl", true}}) {
    std::vector<TextSpan> spans;
    for (int k = 0; k < 20; ++k) {
      for (const float x : {50.0f, 310.0f}) spans.push_back(at(text, x, 700 - 12.0f * static_cast<float>(k), 240));
    }
    EXPECT_EQ(order_span_blocks(spans, 10, std::nullopt), ordered) << text;
  }
}

TEST(SpanBlocks, ColumnsNeedEightSpansEach) {
  // Two columns of eight lines are the fewest spans that order; one line
  // fewer on either side, even with one more on the other, or the same
  // lines in one column, are left alone.
  std::vector<TextSpan> short_right = two_columns(8);
  short_right.pop_back();
  std::vector<TextSpan> short_left = two_columns(8);
  short_left.erase(short_left.begin());
  // Sixteen spans, but seven of them on the right.
  std::vector<TextSpan> nine_and_seven = two_columns(9);
  nine_and_seven.erase(nine_and_seven.end() - 3);
  nine_and_seven.pop_back();
  std::vector<TextSpan> one_column;
  for (int k = 0; k < 16; ++k) one_column.push_back(at(kText, 50, 700 - 12.0f * k, 240));
  const struct {
    const char* name;
    std::vector<TextSpan> spans;
    bool ordered;
  } cases[] = {
      {"eight lines a column", two_columns(8), true},
      {"nine lines a column", two_columns(9), true},
      {"seven lines on the right", short_right, false},
      {"seven lines on the left", short_left, false},
      {"nine lines on the left, seven on the right", nine_and_seven, false},
      {"sixteen lines in one column", one_column, false},
  };
  for (const auto& c : cases) {
    auto spans = c.spans;
    EXPECT_EQ(order_span_blocks(spans, 10, std::nullopt), c.ordered) << c.name;
    if (!c.ordered) EXPECT_EQ(spans, c.spans) << c.name;
    else EXPECT_EQ(spans.size(), c.spans.size()) << c.name;
  }
}

TEST(SpanBlocks, GutterKeepsTouchingLinesApart) {
  auto spans = two_columns(20, 290);
  ASSERT_TRUE(order_span_blocks(spans, 10, 290.0f));
  EXPECT_EQ(spans.front().text, "L0" + kText);
  EXPECT_EQ(spans[20].text, "R0" + kText);
}

TEST(SpanBlocks, CycleStillWritesEveryBlock) {
  // A left of B, B above C, C above A (C is hook-shaped: an arm over A, a
  // stem between A and B, an arm under B), so none of the three is free of
  // a predecessor. Two columns D and E high above make the page qualify; F,
  // low on the right, is free.
  std::vector<TextSpan> spans;
  auto stack = [&](const char* name, float x, float width, float bottom, int lines) {
    for (int k = 0; k < lines; ++k) spans.push_back(at(name, x, bottom + 14.0f * static_cast<float>(k), width));
  };
  stack("A", 0, 100, 400, 6);    // 400..480
  stack("B", 150, 100, 450, 8);  // 450..558
  stack("C", 110, 30, 420, 6);   // stem 420..500
  stack("C", 50, 80, 500, 1);    // arm over A
  stack("C", 120, 80, 420, 1);   // arm under B
  stack("F", 1000, 100, 100, 4);
  for (int k = 0; k < 20; ++k) {
    spans.push_back(at("D" + kText, 400, 772 + 12.0f * static_cast<float>(k), 240));
    spans.push_back(at("E" + kText, 660, 772 + 12.0f * static_cast<float>(k), 240));
  }
  const std::size_t count = spans.size();
  ASSERT_TRUE(order_span_blocks(spans, 10, std::nullopt));
  ASSERT_EQ(spans.size(), count);
  // The cycle's blocks follow every free one, top down: B, C, A.
  std::string firsts;
  for (const auto& s : spans) {
    if (firsts.empty() || firsts.back() != s.text[0]) firsts += s.text[0];
  }
  EXPECT_EQ(firsts, "DEFBCA");
}

// `small` blocks of 4 short stacked spans below two long columns that
// hold half of all spans.
std::vector<TextSpan> many_blocks(std::size_t small) {
  const int lines = static_cast<int>(2 * small);
  std::vector<TextSpan> spans = two_columns(lines);
  const float below = 700 - 12.0f * static_cast<float>(lines) - 100;
  for (std::size_t j = 0; j < small; ++j) {
    const float x = 50 + 30.0f * static_cast<float>(j % 10);
    const float y = below - 70.0f * static_cast<float>(j / 10);
    for (int k = 0; k < 4; ++k) spans.push_back(at("s", x, y - 12.0f * static_cast<float>(k), 20));
  }
  return spans;
}

TEST(SpanBlocks, BlockLimit) {
  // Two columns and 4,094 small blocks make 4,096 blocks; one more block
  // passes the limit.
  auto fits = many_blocks(kMaxOrderedBlocks - 2);
  auto over = many_blocks(kMaxOrderedBlocks - 1);
  EXPECT_TRUE(order_span_blocks(fits, 10, std::nullopt));
  EXPECT_FALSE(order_span_blocks(over, 10, std::nullopt));
}

TEST(SpanBlocks, HostileInputs) {
  std::vector<TextSpan> spans;
  const float odd[] = {kNaN, kInf, -kInf, 1e38f, -1e38f};
  for (std::size_t i = 0; i < 100000; ++i) {
    const float v = odd[i % 5];
    spans.push_back(testing::make_span({kText, i % 3 ? static_cast<float>(i % 600) : v,
                                        i % 7 ? 700.0f - static_cast<float>(i % 50) * 12 : v, i % 11 ? 20.0f : v,
                                        i % 13 ? 10.0f : v}));
  }
  const std::size_t count = spans.size();
  (void)order_span_blocks(spans, 10, 300.0f);
  (void)order_span_blocks(spans, kNaN, kNaN);
  EXPECT_EQ(spans.size(), count);
  std::vector<TextSpan> baseline;
  for (std::size_t i = 0; i < 100000; ++i) baseline.push_back(at("ab", static_cast<float>(i % 5000) * 0.1f, 700, 8));
  EXPECT_FALSE(order_span_blocks(baseline, 10, std::nullopt));
}

}  // namespace
}  // namespace pdf_kolim
