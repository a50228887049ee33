#include "layout/span_compare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <vector>

#include "layout/list_routines.h"
#include "span_builders.h"

namespace pdf_kolim {
namespace {

using testing::at;
using testing::kInf;
using testing::kNaN;

constexpr std::int32_t kLast = std::numeric_limits<std::int32_t>::max();

TEST(RotationClass, QuarterTurnsWithinHalfADegree) {
  const struct {
    float angle;
    std::int32_t expected;
  } cases[] = {
      {0.0f, 0},   {359.6f, 0}, {-0.3f, 0},   {720.4f, 0},  {89.5f, 1},  {90.5f, 1},  {-270.0f, 1},
      {90.6f, 94}, {180.5f, 2}, {-90.0f, 3},  {270.0f, 3},  {45.0f, 49}, {45.9f, 49}, {46.0f, 50},
      {kInf, kLast}, {-kInf, kLast}, {kNaN, kLast},
  };
  for (const auto& c : cases) EXPECT_EQ(rotation_class(c.angle), c.expected) << c.angle;
  const auto huge = rotation_class(3e38f);
  EXPECT_TRUE(huge >= 0 && huge <= 363) << huge;
}

TEST(RowBand, RoundsHalvesAwayFromZeroAndSaturates) {
  const struct {
    float y;
    std::int32_t expected;
  } cases[] = {
      {4.5f, 2}, {-4.5f, -2}, {4.4f, 1}, {4.6f, 2}, {0.0f, 0}, {1e38f, kLast}, {-1e38f, std::numeric_limits<std::int32_t>::min()},
  };
  for (const auto& c : cases) EXPECT_EQ(row_band(c.y), c.expected) << c.y;
}

TEST(Comparators, OneBandOrdersByXAndPositionsFallBackToY) {
  // y 9.1 and 10.4 share band 3; x is equal.
  EXPECT_TRUE(compare_spans_reading_order(0, 9.1f, 50, 0, 10.4f, 50) == 0);
  EXPECT_TRUE(compare_positions_reading_order(10.4f, 50, 9.1f, 50) < 0);
  EXPECT_TRUE(compare_positions_reading_order(9.1f, 50, 10.4f, 50) > 0);
  // Within one band x decides even against a larger y.
  EXPECT_TRUE(compare_spans_reading_order(0, 9.1f, 10, 0, 10.4f, 50) < 0);
  // A higher band first; then rotation classes apart from anything else.
  EXPECT_TRUE(compare_spans_reading_order(0, 30, 90, 0, 10, 10) < 0);
  EXPECT_TRUE(compare_spans_reading_order(0, -500, 90, 90, 700, 10) < 0);
  // Outside the banded branch: higher y first, NaN before every number;
  // a NaN x after the others of its band.
  EXPECT_TRUE(compare_spans_reading_order(0, kNaN, 50, 0, 700, 10) < 0);
  EXPECT_TRUE(compare_spans_reading_order(0, kInf, 50, 0, 1e38f, 10) < 0);
  EXPECT_TRUE(compare_spans_reading_order(0, 700, kNaN, 0, 700, 10) > 0);
  EXPECT_TRUE(compare_spans_reading_order(0, 700, kNaN, 0, 700, kNaN) == 0);
}

// Sorting with raw `<` on NaN is undefined; these comparators must be
// strict weak orders on every value a page can hold.
TEST(Comparators, AreStrictWeakOrdersOverOddValues) {
  const float values[] = {kNaN, kInf, -kInf, 1e38f, -1e38f, 0.0f, -0.0f, 4.4f, 4.6f, 5.9f, 700.0f};
  const float rotations[] = {0.0f, 90.0f, kNaN};
  std::vector<SpanOrderKey> keys;
  for (float r : rotations)
    for (float y : values)
      for (float x : {kNaN, 0.0f, 4.4f}) keys.push_back(span_order_key(r, y, x));
  auto less = [](const SpanOrderKey& a, const SpanOrderKey& b) { return compare_span_order_keys(a, b) < 0; };
  auto same = [&](const SpanOrderKey& a, const SpanOrderKey& b) { return !less(a, b) && !less(b, a); };
  for (const auto& a : keys) {
    EXPECT_FALSE(less(a, a));
    for (const auto& b : keys)
      for (const auto& c : keys) {
        if (less(a, b) && less(b, c)) {
          EXPECT_TRUE(less(a, c));
        }
        if (same(a, b) && same(b, c)) {
          EXPECT_TRUE(same(a, c));
        }
      }
  }
  for (float ya : values)
    for (float xa : {kNaN, 1.0f})
      for (float yb : values)
        for (float xb : {kNaN, 1.0f}) {
          const auto ab = compare_positions_reading_order(ya, xa, yb, xb);
          const auto ba = compare_positions_reading_order(yb, xb, ya, xa);
          EXPECT_EQ(ab < 0, ba > 0);
        }
}

std::vector<std::string> texts(const std::vector<TextSpan>& spans) {
  std::vector<std::string> out;
  for (const auto& s : spans) out.push_back(s.text);
  return out;
}

TEST(OrderSpansInGroups, ReadsColumnsRightToLeftTopToBottom) {
  // Glyphs 10 wide; the columns stand 30 apart.
  auto ordered = order_spans_in_groups({at("L2", 70, 690), at("R3", 100, 680), at("L1", 70, 700), at("R1", 100, 700),
                                        at("R2", 100, 690), at("L3", 70, 680)});
  EXPECT_EQ(texts(ordered), (std::vector<std::string>{"R1", "R2", "R3", "L1", "L2", "L3"}));

  // Centres exactly one threshold (the median width) apart: one column.
  ordered = order_spans_in_groups({at("low", 100, 600), at("high", 110, 700)});
  EXPECT_EQ(texts(ordered), (std::vector<std::string>{"high", "low"}));

  // Zero-width glyphs count 1 wide: centres 2 apart are two columns.
  ordered = order_spans_in_groups({at("a", 0, 700, 0), at("b", 2, 600, 0)});
  EXPECT_EQ(texts(ordered), (std::vector<std::string>{"b", "a"}));

  // A NaN centre comes first, in a column of its own.
  ordered = order_spans_in_groups({at("a", 0, 700), at("nan", kNaN, 600), at("b", 0, 690)});
  EXPECT_EQ(texts(ordered), (std::vector<std::string>{"nan", "a", "b"}));

  ordered = order_spans_in_groups({at("only", kNaN, kNaN)});
  EXPECT_EQ(texts(ordered), (std::vector<std::string>{"only"}));
}

TEST(ApplyPermutation, RejectsAnythingButAPermutation) {
  const std::vector<std::size_t> twice{0, 0};
  const std::vector<std::size_t> outside{0, 2};
  const std::vector<std::size_t> short_order{1};
  EXPECT_THROW(apply_permutation(std::vector<int>{1, 2}, twice), std::logic_error);
  EXPECT_THROW(apply_permutation(std::vector<int>{1, 2}, outside), std::logic_error);
  EXPECT_THROW(apply_permutation(std::vector<int>{1, 2}, short_order), std::logic_error);
  const std::vector<std::size_t> swap{1, 0};
  EXPECT_EQ(apply_permutation(std::vector<int>{1, 2}, swap), (std::vector<int>{2, 1}));
}

}  // namespace
}  // namespace pdf_kolim
