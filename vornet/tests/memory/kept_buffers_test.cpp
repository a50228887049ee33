#include "memory/kept_buffers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "parser/parse.h"

namespace vornet::kept {
namespace {

constexpr std::size_t MiB = std::size_t{1} << 20;

// Each case starts from a thread of its own, whose store is empty.
template <class F>
void on_fresh_thread(F f) {
  std::thread(f).join();
}

TEST(KeptBuffers, ReleasedBlockServesTheNextRequestItFits) {
  on_fresh_thread([] {
    void* a = take_block(3 * MiB);
    release_block(a, 3 * MiB);
    EXPECT_GT(kept_bytes(), 3 * MiB);
    EXPECT_EQ(take_block(3 * MiB - 1000), a);  // same size class
    EXPECT_EQ(kept_bytes(), 0u);
    release_block(a, 3 * MiB);
    // A request less than half the block's size gets a block of its own.
    void* small = take_block(MiB);
    EXPECT_NE(small, a);
    release_block(small, MiB);
    // A request larger than every kept block too.
    void* large = take_block(8 * MiB);
    EXPECT_NE(large, a);
    EXPECT_NE(large, small);
    release_block(large, 8 * MiB);
  });
}

TEST(KeptBuffers, KeepsNoMoreThanTheBound) {
  on_fresh_thread([] {
    std::vector<void*> blocks;
    for (int i = 0; i < 12; ++i) blocks.push_back(take_block(24 * MiB));
    for (void* b : blocks) release_block(b, 24 * MiB);
    EXPECT_LE(kept_bytes(), kKeptBoundBytes);
    EXPECT_GT(kept_bytes(), kKeptBoundBytes - 32 * MiB);
    // A block larger than the bound is never kept.
    const std::size_t before = kept_bytes();
    release_block(take_block(kKeptBoundBytes + MiB), kKeptBoundBytes + MiB);
    EXPECT_EQ(kept_bytes(), before);
  });
}

// A page of another shape needs blocks the earlier page's do not serve: the
// ones it releases replace the longest-kept, by bytes and by count.
TEST(KeptBuffers, NewestBlocksReplaceTheLongestKept) {
  on_fresh_thread([] {
    std::vector<void*> old;
    for (int i = 0; i < 4; ++i) old.push_back(take_block(30 * MiB));
    for (void* b : old) release_block(b, 30 * MiB);
    const std::size_t full = kept_bytes();
    EXPECT_GT(full, kKeptBoundBytes - 40 * MiB);
    void* wide = take_block(40 * MiB);
    release_block(wide, 40 * MiB);
    EXPECT_LE(kept_bytes(), kKeptBoundBytes);
    EXPECT_EQ(take_block(40 * MiB), wide);
    release_block(wide, 40 * MiB);
    // The two most recent of the older blocks are the ones still kept.
    void* a = take_block(30 * MiB);
    void* b = take_block(30 * MiB);
    EXPECT_TRUE((a == old[2] && b == old[3]) || (a == old[3] && b == old[2]));
    EXPECT_EQ(take_block(40 * MiB), wide);
    EXPECT_EQ(kept_bytes(), 0u);
    release_block(a, 30 * MiB);
    release_block(b, 30 * MiB);
    release_block(wide, 40 * MiB);

    std::vector<void*> many;
    for (int i = 0; i < 20; ++i) many.push_back(take_block(MiB + 7 * static_cast<std::size_t>(i)));
    for (void* b : many) release_block(b, MiB);
    // Sixteen slots: the last sixteen released are kept.
    std::vector<void*> kept_now;
    while (kept_bytes() > 0) kept_now.push_back(take_block(MiB));
    std::vector<void*> newest(many.begin() + 4, many.end());
    std::sort(kept_now.begin(), kept_now.end());
    std::sort(newest.begin(), newest.end());
    EXPECT_EQ(kept_now, newest);
    for (void* b : kept_now) release_block(b, MiB);
  });
}

TEST(KeptBuffers, BlockReleasedOnAnotherThreadStaysThere) {
  on_fresh_thread([] {
    void* a = take_block(2 * MiB);
    std::thread([a] {
      release_block(a, 2 * MiB);
      EXPECT_GT(kept_bytes(), 0u);
    }).join();
    EXPECT_EQ(kept_bytes(), 0u);
  });
}

TEST(KeptBuffers, StringsKeepTheirBufferAndSmallOnesAreNotKept) {
  on_fresh_thread([] {
    std::string big(5 * MiB, 'x');
    const char* data = big.data();
    release_string(std::move(big));
    EXPECT_GE(kept_bytes(), 5 * MiB);
    std::string again = take_string();
    EXPECT_TRUE(again.empty());
    EXPECT_EQ(again.data(), data);
    EXPECT_GE(again.capacity(), 5 * MiB);
    EXPECT_EQ(kept_bytes(), 0u);
    // A 1 MB page's texts, a little under 1 MiB, are kept too.
    std::string under(900 * 1024, 'z');
    const char* under_data = under.data();
    release_string(std::move(under));
    EXPECT_EQ(take_string().data(), under_data);
    EXPECT_EQ(kept_bytes(), 0u);
    release_string(std::string(1000, 'y'));
    EXPECT_EQ(kept_bytes(), 0u);
    EXPECT_EQ(take_string().capacity(), std::string().capacity());
  });
}

TEST(KeptBuffers, VectorsMoveThroughKeptBlocks) {
  on_fresh_thread([] {
    const std::uint32_t* first;
    {
      Vector<std::uint32_t> v(MiB, 7);
      first = v.data();
    }
    Vector<std::uint32_t> w;
    w.reserve(MiB - 100);
    EXPECT_EQ(w.data(), first);
    w.assign(10, 1);  // small tables bypass the store
    Vector<std::uint32_t> small(10, 2);
    EXPECT_EQ(small[9], 2u);
  });
}

// A table grows past its room keeping every entry, and a move takes the
// entries along and leaves the source empty.
TEST(KeptBuffers, TableKeepsEntriesAcrossGrowthAndMoves) {
  Table<std::uint64_t> t;
  for (std::uint64_t i = 0; i < 100000; ++i) t.append() = i * 3;
  ASSERT_EQ(t.size(), 100000u);
  EXPECT_GE(t.capacity(), t.size());
  for (std::uint64_t i = 0; i < 100000; ++i) ASSERT_EQ(t[i], i * 3) << i;
  t.reserve(10);  // never shrinks
  EXPECT_EQ(t[99999], 299997u);
  Table<std::uint64_t> moved = std::move(t);
  EXPECT_EQ(moved.size(), 100000u);
  EXPECT_EQ(moved[5], 15u);
  EXPECT_EQ(t.size(), 0u);  // NOLINT(bugprone-use-after-move)
  t = std::move(moved);     // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(t[7], 21u);
  EXPECT_EQ(moved.capacity(), 0u);  // NOLINT(bugprone-use-after-move)
}

// Runs of every length on both sides of the in-place copy land whole and
// in order after what the table holds.
TEST(KeptBuffers, TableAppendsRunsIntoReservedRoom) {
  const std::uint32_t source[] = {1, 2, 3, 4, 5, 6, 7, 8};
  Table<std::uint32_t> t;
  t.reserve(64);
  std::vector<std::uint32_t> expected;
  for (std::size_t count = 0; count <= 8; ++count) {
    t.append_reserved(source, count);
    expected.insert(expected.end(), source, source + count);
    t.append() = 99;
    expected.push_back(99);
  }
  ASSERT_EQ(t.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(t[i], expected[i]) << i;
  EXPECT_EQ(t.data(), &t[0]);
}

// The node tables start at 1.5 nodes per '<' and move once to the bound:
// a page of two nodes per '<' parses whole, again and again on one thread.
TEST(KeptBuffers, ParsesPagesPastTheFirstTableSizeOnKeptTables) {
  on_fresh_thread([] {
    std::string page;
    for (int i = 0; i < 200000; ++i) page += "<i>x";
    for (int round = 0; round < 3; ++round) {
      const auto doc = parse_html_borrowed(page);
      ASSERT_TRUE(doc);
      EXPECT_EQ(doc->node_count(), 400000u);
      EXPECT_EQ(doc->text(399999), "x");
      EXPECT_EQ(doc->children(399998).size(), 1u);
    }
  });
}

}  // namespace
}  // namespace vornet::kept
