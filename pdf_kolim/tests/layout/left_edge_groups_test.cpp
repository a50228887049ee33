// Left-edge group sizes counted from distinct edges against the groups the
// sorted edges give.
#include "document/passes/left_edge_groups.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace pdf_kolim {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

std::vector<std::size_t> sorted_sizes(const std::vector<float>& xs) {
  std::vector<std::size_t> out;
  for (const auto g : left_edge_groups(xs).groups) out.push_back(g.size());
  return out;
}

TEST(LeftEdgeGroups, CountedSizesMatchTheSortedGroups) {
  const float huge = std::numeric_limits<float>::max();
  const std::vector<std::vector<float>> cases = {
      {},
      {5},
      {0.0f, -0.0f, 15.0f, -15.0f, 15.0001f, -0.0f},
      {kNaN, 1, kNaN, 40, -kNaN, 17},
      {kInf, -kInf, kInf, 0, huge, -huge, huge},
      {100, 114, 128, 142, 300, 315, 315.5f, 331},
      // NaNs of other payloads and signs, subnormals, a lone negative zero.
      {std::bit_cast<float>(0xFFFFFFFFu), std::bit_cast<float>(0x7F800001u), 1e-45f, -1e-45f, -0.0f, 20, -20},
  };
  for (const auto& xs : cases) {
    const auto counted = counted_left_edge_group_sizes(xs, 4096);
    ASSERT_TRUE(counted.has_value());
    EXPECT_EQ(*counted, sorted_sizes(xs)) << xs.size();
  }
  // Random pages: few distinct edges on a grid, many scattered ones, and
  // hostile values among them.
  std::mt19937 rng(7);
  const float specials[] = {kNaN, kInf, -kInf, -0.0f, 0.0f, huge, -huge};
  for (int round = 0; round < 300; ++round) {
    const std::size_t n = std::uniform_int_distribution<std::size_t>(0, 3000)(rng);
    const int distinct = std::uniform_int_distribution<int>(1, round % 3 == 0 ? 5000 : 60)(rng);
    const float pitch = std::uniform_real_distribution<float>(0.5f, 40.0f)(rng);
    std::vector<float> xs(n);
    for (float& x : xs) {
      const int k = std::uniform_int_distribution<int>(0, distinct - 1)(rng);
      x = static_cast<float>(k) * pitch - 500.0f;
      if (rng() % 50 == 0) x = specials[rng() % std::size(specials)];
    }
    const auto counted = counted_left_edge_group_sizes(xs, 4096);
    if (counted) {
      EXPECT_EQ(*counted, sorted_sizes(xs)) << round;
    }
    // Read from the spans' boxes, the same edges count the same.
    std::vector<TextSpan> spans(n);
    for (std::size_t i = 0; i < n; ++i) spans[i].bbox.x = xs[i];
    EXPECT_EQ(counted_left_edge_group_sizes(std::span<const TextSpan>(spans), 4096), counted) << round;
  }
}

TEST(LeftEdgeGroups, TooManyDistinctEdgesAreNotCounted) {
  std::vector<float> xs;
  for (int k = 0; k < 20; ++k) xs.push_back(static_cast<float>(k));
  EXPECT_FALSE(counted_left_edge_group_sizes(xs, 19).has_value());
  ASSERT_TRUE(counted_left_edge_group_sizes(xs, 20).has_value());
  EXPECT_EQ(*counted_left_edge_group_sizes(xs, 20), sorted_sizes(xs));
}

}  // namespace
}  // namespace pdf_kolim
