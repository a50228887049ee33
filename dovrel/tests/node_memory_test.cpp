#include "dovrel/node_memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "dovrel/model.h"

namespace dovrel {
namespace {

using node_memory::cached_blocks;
using node_memory::give;
using node_memory::kMaxBlocksPerClass;
using node_memory::kMaxCachedBytes;
using node_memory::take;

// Sizes at the edges of the size classes and past the cached range: the
// whole block is usable, a freed small block is the next one taken of its
// class, and large blocks never enter the cache.
TEST(NodeMemory, SizeClassesAndReuse) {
  if (!node_memory::caching()) GTEST_SKIP() << "arrays go to the general allocator";
  for (const std::size_t bytes : {std::size_t{0}, std::size_t{1}, std::size_t{16}, std::size_t{17}, std::size_t{88},
                                  kMaxCachedBytes - 1, kMaxCachedBytes, kMaxCachedBytes + 1, std::size_t{4096}}) {
    void* a = take(bytes);
    ASSERT_NE(a, nullptr) << bytes;
    std::memset(a, 0xAB, bytes);
    const std::size_t before = cached_blocks();
    give(a, bytes);
    if (bytes > kMaxCachedBytes) {
      EXPECT_EQ(cached_blocks(), before) << bytes;
      continue;
    }
    EXPECT_EQ(cached_blocks(), before + 1) << bytes;
    // Any size of the same class answers with that block.
    const std::size_t same_class = bytes == 0 ? 16 : (bytes + 15) / 16 * 16;
    void* b = take(same_class);
    EXPECT_EQ(b, a) << bytes;
    give(b, same_class);
  }
}

TEST(NodeMemory, CacheStopsAtItsBound) {
  if (!node_memory::caching()) GTEST_SKIP() << "arrays go to the general allocator";
  std::vector<void*> blocks;
  for (std::size_t i = 0; i < kMaxBlocksPerClass + 40; ++i) blocks.push_back(take(200));
  const std::size_t before = cached_blocks();
  for (void* b : blocks) give(b, 200);
  EXPECT_LE(cached_blocks() - before, kMaxBlocksPerClass);
  EXPECT_GE(cached_blocks() - before, kMaxBlocksPerClass - 40);
}

// The model's vectors take their arrays from the cache; an array freed on
// another thread goes to that thread's cache, and threads that end free
// what theirs holds.
TEST(NodeMemory, ModelVectorsAndThreads) {
  const bool caching = node_memory::caching();
  std::vector<Inline> first;
  first.reserve(2);
  const Inline* array = first.data();
  first = std::vector<Inline>();
  std::vector<Inline> second;
  second.reserve(2);
  if (caching) EXPECT_EQ(second.data(), array);

  std::vector<Block> blocks;
  blocks.emplace_back(Paragraph{{Inline{Text{"a text longer than a short string"}}}});
  std::thread([moved = std::move(blocks), caching]() mutable {
    const std::size_t before = cached_blocks();
    moved.clear();
    moved.shrink_to_fit();
    if (caching) EXPECT_GT(cached_blocks(), before);
    std::vector<Table> tables(3);
    tables[0].rows.emplace_back().emplace_back(TableSlot{TableSlot::Cell{}});
  }).join();
  EXPECT_EQ(second.size(), 0u);
}

}  // namespace
}  // namespace dovrel
