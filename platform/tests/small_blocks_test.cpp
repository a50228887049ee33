#include "platform/small_blocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace platform::small_blocks {
namespace {

// Sizes at the edges of the size classes and past the cached range: the
// whole block is usable, a freed small block is the next one taken of its
// class, and large blocks never enter the cache.
TEST(SmallBlocks, SizeClassesAndReuse) {
  if (!caching()) GTEST_SKIP() << "blocks go to the general allocator";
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

// Tests before this one in the same process may have left blocks of any
// class cached: the bounds are checked against what the cache held then.
TEST(SmallBlocks, CacheStopsAtItsBound) {
  if (!caching()) GTEST_SKIP() << "blocks go to the general allocator";
  std::vector<void*> blocks;
  // More than a class holds, so the class's cached blocks are all taken.
  for (std::size_t i = 0; i < kMaxBlocksPerClass + 40; ++i) blocks.push_back(take(200));
  const std::size_t before = cached_blocks();
  const std::size_t room = (kMaxCachedTotalBytes - cached_bytes()) / 208;  // 200 bytes take a 208-byte block
  for (void* b : blocks) give(b, 200);
  EXPECT_EQ(cached_blocks() - before, std::min(kMaxBlocksPerClass, room));
}

// Blocks of every class together stay under the byte bound: the largest
// class alone could fill it, and then no smaller block is kept either.
TEST(SmallBlocks, CacheStopsAtItsByteBound) {
  if (!caching()) GTEST_SKIP() << "blocks go to the general allocator";
  std::vector<std::pair<void*, std::size_t>> blocks;
  for (std::size_t i = 0; i < kMaxCachedTotalBytes / kMaxCachedBytes + 40; ++i)
    blocks.emplace_back(take(kMaxCachedBytes), kMaxCachedBytes);
  for (std::size_t i = 0; i < 40; ++i) blocks.emplace_back(take(16), 16);
  for (auto [b, bytes] : blocks) give(b, bytes);
  EXPECT_LE(cached_bytes(), kMaxCachedTotalBytes);
  EXPECT_GE(cached_bytes(), kMaxCachedTotalBytes - kMaxCachedBytes);
  // Taking blocks back frees room for others.
  void* a = take(kMaxCachedBytes);
  // Taken before the count: it may come from the cache itself.
  void* small = take(16);
  const std::size_t before = cached_bytes();
  give(small, 16);
  EXPECT_EQ(cached_bytes(), before + 16);
  give(a, kMaxCachedBytes);
  EXPECT_LE(cached_bytes(), kMaxCachedTotalBytes);
}

}  // namespace
}  // namespace platform::small_blocks
