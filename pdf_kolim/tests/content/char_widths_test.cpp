// The inline width list against std::vector under the same operations.
#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <vector>

#include "pdf_kolim/char_widths.h"

namespace pdf_kolim {
namespace {

void expect_same(const CharWidths& w, const std::vector<float>& v, int step) {
  // Checked first and fatal to this helper, so the comparison of values runs on lists of equal
  // length.
  ASSERT_EQ(w.size(), v.size()) << "step " << step;
  EXPECT_TRUE(w == v) << "step " << step;
  EXPECT_GE(w.capacity(), w.size());
}

TEST(CharWidths, BehavesAsAVectorOfFloats) {
  // A fixed seed gives the same operations in each run, so a failure can be repeated.
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    CharWidths w;
    std::vector<float> v;
    for (int step = 0; step < 60; ++step) {
      const float x = static_cast<float>(rng() % 1000) / 8.0f;
      const std::size_t at = v.empty() ? 0 : rng() % (v.size() + 1);
      // Each case applies one operation to both lists, or one to the width list that must leave
      // its values alone. The check after the switch then holds for all of them.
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
          // Inserting a list into itself doubles it, so growth and the reading of the old values
          // happen in one call.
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
            // The end position is moved back by one, because erase needs an element to point at.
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
          CharWidths moved(std::move(w));
          expect_same(moved, v, step);
          EXPECT_TRUE(w.empty());
          // Assigned back by copy, so `moved` and `w` briefly hold the same values in separate
          // lists before `moved` is destroyed.
          w = moved;
          break;
        }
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
    // Both loops add the same values in the same order, so the sums must agree exactly.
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
  w.assign(w.begin() + 1, w.end());
  EXPECT_EQ(w, CharWidths{8});
  w.clear();
  EXPECT_TRUE(w.empty());
  // Pins the object to the size of a std::vector<float>: a member that makes it larger fails here.
  EXPECT_EQ(sizeof(CharWidths), sizeof(std::vector<float>));
}

// Blocks go back to a shelf of the thread and come out again for other
// lists: every list keeps its own values through growth past each block
// size, copies and moves, also when it dies on another thread.
TEST(CharWidths, ReusedBlocksKeepEachListApart) {
  std::vector<CharWidths> lists;
  std::vector<std::vector<float>> expected;
  for (int round = 0; round < 3; ++round) {
    // The lengths include pairs at and just past a power of two: 8 and 9, 16 and 17, 64 and 65.
    for (std::size_t n : {5u, 8u, 9u, 16u, 17u, 33u, 64u, 65u, 200u}) {
      CharWidths w;
      std::vector<float> v;
      for (std::size_t i = 0; i < n; ++i) {
        // At the same index, lists of different length or round hold different values: index 0 is
        // 160 for length 16 and 170 for 17. Two lists sharing a block would therefore show wrong
        // numbers.
        const float x = static_cast<float>(round * 1000 + n * 10 + i);
        w.push_back(x);
        v.push_back(x);
      }
      // The copy is made before the move, so it takes its values from a list that still has them.
      CharWidths copy = w;
      lists.push_back(std::move(w));
      lists.push_back(std::move(copy));
      expected.push_back(v);
      expected.push_back(v);
    }
    // Every other list freed: its block is the next one handed out.
    for (std::size_t i = 0; i < lists.size(); i += 2) {
      // Even entries are the originals and odd ones their copies. Freeing an original while its
      // copy lives on shows whether the two shared storage.
      lists[i] = CharWidths(4, 0.5f);
      expected[i].assign(4, 0.5f);
    }
  }
  // The index is passed as the step, so a message names the list that went wrong.
  for (std::size_t i = 0; i < lists.size(); ++i) expect_same(lists[i], expected[i], static_cast<int>(i));
  // The lambda owns the lists and is mutable so that it can clear them; their memory is thus given
  // up on the other thread. The join comes before the next list is made here.
  std::thread other([moved = std::move(lists)]() mutable { moved.clear(); });
  other.join();
  CharWidths after(40, 1.5f);
  EXPECT_TRUE(after == std::vector<float>(40, 1.5f));
}

}  // namespace
}  // namespace pdf_kolim
