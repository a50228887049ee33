// The inline width list against std::vector under the same operations.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "pdf_kolim/char_widths.h"

namespace pdf_kolim {
namespace {

// A size mismatch leaves this helper only, not the test that called it, so a broken list goes on
// to the next step. The step number in the message, with the fixed seed, finds the operation that
// broke it.
void expect_same(const CharWidths& w, const std::vector<float>& v, int step) {
  ASSERT_EQ(w.size(), v.size()) << "step " << step;
  EXPECT_TRUE(w == v) << "step " << step;
  EXPECT_GE(w.capacity(), w.size());
}

TEST(CharWidths, BehavesAsAVectorOfFloats) {
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    CharWidths w;
    std::vector<float> v;
    for (int step = 0; step < 60; ++step) {
      // Eighths below 125 are exact in a float, such as 999 / 8 = 124.875, so the == comparisons
      // meet no rounding.
      const float x = static_cast<float>(rng() % 1000) / 8.0f;
      // Runs from 0 to the size inclusive, so inserts also happen at the very end.
      const std::size_t at = v.empty() ? 0 : rng() % (v.size() + 1);
      switch (rng() % 12) {
        case 0: w.push_back(x); v.push_back(x); break;
        case 1: {
          const std::size_t n = rng() % 12;
          w.resize(n, x);
          v.resize(n, x);
          break;
        }
        case 2: {
          const std::size_t n = rng() % 6;
          w.assign(n, x);
          v.assign(n, x);
          break;
        }
        case 3: {
          const std::size_t n = rng() % 5;
          w.insert(w.begin() + at, n, x);
          v.insert(v.begin() + at, n, x);
          break;
        }
        case 4: {
          // Its own values, which move when the list grows.
          const std::vector<float> copy = v;
          // The range points into the list being changed. std::vector does not allow that for its
          // own insert, which is why the vector reads from a copy.
          w.insert(w.begin() + at, w.begin(), w.end());
          v.insert(v.begin() + at, copy.begin(), copy.end());
          break;
        }
        case 5: {
          const std::vector<float> other(rng() % 9, x);
          w.insert(w.end(), other.begin(), other.end());
          v.insert(v.end(), other.begin(), other.end());
          break;
        }
        case 6:
          if (!v.empty()) {
            // When `at` is the end there is no element to erase, so the comparison takes off 1:
            // with three values and at = 3, index 2 goes.
            w.erase(w.begin() + at - (at == v.size()));
            v.erase(v.begin() + at - (at == v.size()));
          }
          break;
        case 7: {
          CharWidths copy(w);
          w = std::move(copy);
          break;
        }
        case 8: {
          // The values must arrive in `moved` and leave `w` empty. The copy back refills `w`,
          // which the shared check after the switch relies on.
          CharWidths moved(std::move(w));
          expect_same(moved, v, step);
          EXPECT_TRUE(w.empty());
          w = moved;
          break;
        }
        // Reserving and shrinking touch the width list alone, since they must change neither its
        // size nor its values.
        case 9: w.reserve(rng() % 20); break;
        case 10: w.shrink_to_fit(); break;
        case 11:
          if (!v.empty()) {
            w.back() += 1;
            v.back() += 1;
          }
          break;
      }
      expect_same(w, v, step);
    }
    float sum_w = 0, sum_v = 0;
    for (float f : w) sum_w += f;
    for (float f : v) sum_v += f;
    EXPECT_EQ(sum_w, sum_v);
  }
}

TEST(CharWidths, AssignsFromLists) {
  CharWidths w{1, 2, 3, 4, 5};
  EXPECT_TRUE(w == (std::vector<float>{1, 2, 3, 4, 5}));
  w = {6};
  EXPECT_EQ(w, CharWidths(1, 6.0f));
  w = std::vector<float>{7, 8};
  EXPECT_EQ(w.front(), 7);
  EXPECT_EQ(w.back(), 8);
  // Source and target overlap: {7, 8} assigned from its own second element must become {8}.
  w.assign(w.begin() + 1, w.end());
  EXPECT_EQ(w, CharWidths{8});
  w.clear();
  EXPECT_TRUE(w.empty());
  EXPECT_EQ(sizeof(CharWidths), sizeof(std::vector<float>));
}

}  // namespace
}  // namespace pdf_kolim
