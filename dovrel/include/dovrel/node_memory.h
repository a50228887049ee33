#pragma once
// Memory for the model's node vectors (inlines, blocks, table slots and
// table rows): a document builds and drops hundreds of these small arrays
// per conversion, so they come from the thread's small-block cache and a
// conversion mostly reuses the blocks the previous one freed, still warm.
//
// The cache is reached through std::allocator specialized for those
// element types (declared before any container of them), so every reader
// and the writer keep plain std::vector.
#include <cstddef>
#include <limits>
#include <new>
#include <type_traits>
#include <vector>

#include "platform/small_blocks.h"

namespace dovrel {

struct Inline;
struct Block;
struct TableSlot;

namespace node_memory {

template <typename T>
struct CachedAllocator {
  using value_type = T;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using propagate_on_container_move_assignment = std::true_type;
  using is_always_equal = std::true_type;

  [[nodiscard]] T* allocate(std::size_t n) {
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
    if (n > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(platform::small_blocks::take(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept { platform::small_blocks::give(p, n * sizeof(T)); }
};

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
