#include "dovrel/node_memory.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "dovrel/model.h"

namespace dovrel {
namespace {

using platform::small_blocks::cached_blocks;

// The model's vectors take their arrays from the cache; an array freed on
// another thread goes to that thread's cache, and threads that end free
// what theirs holds.
TEST(NodeMemory, ModelVectorsAndThreads) {
  const bool caching = platform::small_blocks::caching();
  std::vector<Inline> first;
  first.reserve(2);
  const Inline* array = first.data();
  first = std::vector<Inline>();
  std::vector<Inline> second;
  second.reserve(2);
  if (caching) {
    EXPECT_EQ(second.data(), array);
  }

  std::vector<Block> blocks;
  blocks.emplace_back(Paragraph{{Inline{Text{"a text longer than a short string"}}}});
  std::thread([moved = std::move(blocks), caching]() mutable {
    const std::size_t before = cached_blocks();
    moved.clear();
    moved.shrink_to_fit();
    if (caching) {
      EXPECT_GT(cached_blocks(), before);
    }
    std::vector<Table> tables(3);
    tables[0].rows.emplace_back().emplace_back(TableSlot{TableSlot::Cell{}});
  }).join();
  EXPECT_EQ(second.size(), 0u);
}

}  // namespace
}  // namespace dovrel
