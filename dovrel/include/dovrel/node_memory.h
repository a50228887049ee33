#pragma once
// Memory for the model's node vectors (inlines, blocks, table slots and
// table rows): a document builds and drops hundreds of these small arrays
// per conversion, so they come from the thread's small-block cache and a
// conversion mostly reuses the blocks the previous one freed, still warm.
//
// The cache is reached through std::allocator specialized for those
// element types (declared before any container of them), so every reader
// and the writer keep plain std::vector.
#include <vector>

#include "platform/small_block_allocator.h"

namespace dovrel {

struct Inline;
struct Block;
struct TableSlot;

namespace node_memory {

template <typename T>
using CachedAllocator = platform::small_blocks::Allocator<T>;

}  // namespace node_memory
}  // namespace dovrel

#define DOVREL_CACHED_ALLOCATOR(T)                                                                   \
  template <>                                                                                        \
  struct std::allocator<T> : dovrel::node_memory::CachedAllocator<T> {                               \
    allocator() noexcept = default;                                                                  \
    allocator(const allocator&) noexcept = default;                                                  \
    template <typename U>                                                                            \
    allocator(const std::allocator<U>&) noexcept {}                                                  \
    allocator& operator=(const allocator&) noexcept = default;                                       \
    friend bool operator==(const allocator&, const allocator&) noexcept { return true; }            \
  };

DOVREL_CACHED_ALLOCATOR(dovrel::Inline)
DOVREL_CACHED_ALLOCATOR(dovrel::Block)
DOVREL_CACHED_ALLOCATOR(dovrel::TableSlot)
DOVREL_CACHED_ALLOCATOR(std::vector<dovrel::TableSlot>)

#undef DOVREL_CACHED_ALLOCATOR
