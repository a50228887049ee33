#include "document/passes/position_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace pdf_kolim {
namespace {

std::size_t far_rows(const std::vector<Rect>& boxes, float threshold) {
  std::size_t n = 0;
  for (const PositionRow& row : build_position_rows(boxes).rows) n += row.left > threshold;
  return n;
}

// The quick answer may only say "at most `limit`" when the rows agree.
void expect_bound_holds(const std::vector<Rect>& boxes, float threshold, std::size_t limit) {
  if (at_most_far_row_starts(boxes, threshold, limit)) {
    EXPECT_LE(far_rows(boxes, threshold), limit) << "threshold " << threshold << " limit " << limit;
  }
}

TEST(FarRowStarts, Table) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const float all_ones = std::bit_cast<float>(~std::uint32_t{0});
  struct Case {
    const char* name;
    std::vector<Rect> boxes;
    float threshold;
    std::size_t limit;
    bool quick;  // what the quick answer must be
  };
  const std::vector<Case> cases = {
      {"empty", {}, 10, 0, true},
      {"rows opening left", {{0, 0, 5, 2}, {50, 0, 5, 2}, {0, 10, 5, 2}, {50, 10, 5, 2}}, 10, 0, true},
      {"near top a little lower", {{0, 0, 5, 2}, {50, 0.5f, 5, 2}}, 10, 0, true},
      {"near top too far below", {{0, 0, 5, 2}, {50, 0.7f, 5, 2}}, 10, 0, false},
      {"far rows alone", {{50, 0, 5, 2}, {50, 10, 5, 2}, {0, 20, 5, 2}}, 10, 1, false},
      {"few far boxes", {{50, 0, 5, 2}, {60, 10, 5, 2}}, 10, 2, true},
      // An equal top with a greater reach may have joined a row the far
      // box cannot reach.
      {"equal top, near reach greater", {{0, 2.5f, 5, 1}, {0, -1, 5, 3}, {50, 1, 5, 1}}, 10, 0, false},
      {"equal top, near reach no greater", {{0, 0, 5, 2}, {50, 0, 5, 2}}, 10, 0, true},
      {"NaN x is far", {{nan, 0, 5, 2}, {0, 10, 5, 2}}, 10, 0, false},
      {"NaN top opens its own row", {{0, 0, 5, 2}, {50, nan, 5, 2}}, 10, 0, false},
      {"infinite top", {{0, inf, 5, 2}, {50, inf, 5, 2}}, 10, 0, false},
      {"signed zero tops", {{0, -0.0f, 5, 0.0f}, {50, 0.0f, 5, -0.0f}}, 10, 0, true},
      // A NaN of all bits set in y and height, as no earlier box's key.
      {"all-ones NaN far box", {{0, 0, 5, 2}, {50, all_ones, 5, all_ones}}, 10, 0, false},
      {"all-ones NaN far boxes within limit", {{0, 0, 5, 2}, {50, all_ones, 5, all_ones}, {60, all_ones, 5, all_ones}},
       10, 1, false},
      // Far boxes of one row whose keys come back after others: each counts.
      {"far keys returning", {{50, 0, 5, 2}, {60, 0, 5, 2.5f}, {70, 0, 5, 3}, {80, 0, 5, 2}, {0, 30, 5, 2}}, 10, 3,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(at_most_far_row_starts(c.boxes, c.threshold, c.limit), c.quick);
    expect_bound_holds(c.boxes, c.threshold, c.limit);
  }
}

TEST(FarRowStarts, NeverBelowTheRowsOverRandomAndHostilePages) {
  std::mt19937 rng(33);
  const float hostile[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity(), 3e38f, -3e38f, 0.0f, -0.0f, 1e-40f};
  for (int round = 0; round < 3000; ++round) {
    std::vector<Rect> boxes;
    const int lines = 1 + static_cast<int>(rng() % 30);
    const int per_line = 1 + static_cast<int>(rng() % 12);
    const float pitch = std::uniform_real_distribution<float>(0.3f, 12.0f)(rng);
    const float jitter = std::uniform_real_distribution<float>(0.0f, 1.5f)(rng);
    for (int l = 0; l < lines; ++l) {
      for (int k = 0; k < per_line; ++k) {
        if (rng() % 4 == 0) continue;
        Rect b{20.0f * static_cast<float>(k) + std::uniform_real_distribution<float>(-5, 5)(rng),
               pitch * static_cast<float>(l) + std::uniform_real_distribution<float>(-jitter, jitter)(rng),
               std::uniform_real_distribution<float>(0, 15)(rng),
               // Sizes from a short list, so that tops often tie.
               0.5f * static_cast<float>(rng() % 6) - (rng() % 8 == 0 ? 2.0f : 0.0f)};
        if (rng() % 3 == 0) b.y = std::round(b.y);
        if (rng() % 40 == 0) {
          float* fields[] = {&b.x, &b.y, &b.width, &b.height};
          *fields[rng() % 4] = hostile[rng() % std::size(hostile)];
        }
        boxes.push_back(b);
      }
    }
    std::shuffle(boxes.begin(), boxes.end(), rng);
    if (rng() % 2 == 0) std::sort(boxes.begin(), boxes.end(), [](const Rect& a, const Rect& b) { return a.y > b.y; });
    const float threshold = std::uniform_real_distribution<float>(-10, 120)(rng);
    for (const std::size_t limit : {0, 1, 4, 7}) expect_bound_holds(boxes, threshold, limit);
  }
}

// Only the least reach of each near top matters, so the near boxes may come
// in any order among themselves; rows of alternating sizes, sorted or
// shuffled, with ties in y of other heights and hostile fields.
TEST(FarRowStarts, NearBoxOrderDoesNotMatter) {
  std::mt19937 rng(41);
  const float hostile[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 3e38f,
                           -0.0f, 0.0f};
  for (int round = 0; round < 2000; ++round) {
    std::vector<Rect> boxes;
    const int lines = 1 + static_cast<int>(rng() % 20);
    const int per_line = 1 + static_cast<int>(rng() % 10);
    for (int l = 0; l < lines; ++l) {
      for (int k = 0; k < per_line; ++k) {
        Rect b{10.0f * static_cast<float>(k), 3.0f * static_cast<float>(l), 4, (k + l) % 2 ? 2.0f : 2.5f};
        if (rng() % 5 == 0) b.height = 0.5f * static_cast<float>(rng() % 4);
        if (rng() % 6 == 0) b.y += 0.5f;
        if (rng() % 50 == 0) {
          float* fields[] = {&b.y, &b.height};
          *fields[rng() % 2] = hostile[rng() % std::size(hostile)];
        }
        boxes.push_back(b);
      }
    }
    const float threshold = std::uniform_real_distribution<float>(5, 60)(rng);
    std::vector<std::size_t> near;
    for (std::size_t i = 0; i < boxes.size(); ++i)
      if (boxes[i].x <= threshold) near.push_back(i);
    std::vector<Rect> moved = boxes;
    std::vector<std::size_t> to = near;
    std::shuffle(to.begin(), to.end(), rng);
    for (std::size_t k = 0; k < near.size(); ++k) moved[to[k]] = boxes[near[k]];
    for (const std::size_t limit : {0, 1, 3}) {
      EXPECT_EQ(at_most_far_row_starts(boxes, threshold, limit), at_most_far_row_starts(moved, threshold, limit))
          << "round " << round << " limit " << limit;
      expect_bound_holds(boxes, threshold, limit);
    }
  }
}

// The answer as each far box tested against every near top states it: a
// far box joins a row when a near box of its top reaches no further, or
// the nearest near top above it lies within 0.6. Rows of two sizes a few
// rows apart, the far boxes listed by rows, by columns top down or bottom
// up, or shuffled, so that the search from the last answer steps both ways
// and far.
TEST(FarRowStarts, AsEveryNearTopTellsIt) {
  const auto reach_of = [](const Rect& b) { return std::max(std::fabs(b.y + b.height - b.y), 1.0f) * 0.6f; };
  const auto reference = [&](const std::vector<Rect>& boxes, float threshold, std::size_t limit) {
    std::size_t far = 0;
    std::vector<Rect> near;
    for (const Rect& b : boxes) {
      if (!(b.x <= threshold)) {
        ++far;
      } else if (std::isfinite(b.y + b.height)) {
        near.push_back(b);
      }
    }
    if (far <= limit) return true;
    std::size_t starts = 0;
    for (const Rect& b : boxes) {
      if (b.x <= threshold) continue;
      const float top = b.y + b.height;
      bool equal = false;
      float least_reach = std::numeric_limits<float>::infinity();
      float above = -std::numeric_limits<float>::infinity();
      for (const Rect& n : near) {
        const float near_top = n.y + n.height;
        if (near_top == top) {
          equal = true;
          least_reach = std::min(least_reach, reach_of(n));
        } else if (near_top < top) {
          above = std::max(above, near_top);
        }
      }
      const bool joined = std::isfinite(top) && ((equal && least_reach <= reach_of(b)) ||
                                                 (std::isfinite(above) && std::fabs(top - above) <= 0.6f));
      if (!joined && ++starts > limit) return false;
    }
    return true;
  };
  std::mt19937 rng(53);
  for (int round = 0; round < 600; ++round) {
    const int rows = 5 + static_cast<int>(rng() % 120);
    const int columns = 1 + static_cast<int>(rng() % 4);
    const float pitch = 1.0f + static_cast<float>(rng() % 12);
    std::vector<Rect> near, far;
    for (int r = 0; r < rows; ++r) {
      const float y = 700 - pitch * static_cast<float>(r);
      if (rng() % 8 != 0) near.push_back({10, y, 5, 2});
      for (int c = 0; c < columns; ++c) {
        // Sizes alternate by row and column; now and then a box a little
        // off its row, or far below any.
        float height = (r + c) % 2 ? 2.0f : 2.5f;
        float lift = rng() % 10 == 0 ? 0.4f * static_cast<float>(rng() % 4) : 0.0f;
        if (rng() % 50 == 0) lift = -3 * pitch;
        far.push_back({60 + 40 * static_cast<float>(c), y + lift, 5, height});
      }
    }
    switch (round % 4) {
      case 1: {  // by columns, top down
        std::vector<Rect> by_column;
        for (int c = 0; c < columns; ++c)
          for (std::size_t k = static_cast<std::size_t>(c); k < far.size(); k += static_cast<std::size_t>(columns))
            by_column.push_back(far[k]);
        far = by_column;
        break;
      }
      case 2: std::reverse(far.begin(), far.end()); break;
      case 3: std::shuffle(far.begin(), far.end(), rng); break;
      default: break;
    }
    std::vector<Rect> boxes = near;
    boxes.insert(boxes.end(), far.begin(), far.end());
    for (const std::size_t limit : {0, 1, 4, 1000})
      ASSERT_EQ(at_most_far_row_starts(boxes, 30, limit), reference(boxes, 30, limit))
          << "round " << round << " limit " << limit;
  }
}

}  // namespace
}  // namespace pdf_kolim
