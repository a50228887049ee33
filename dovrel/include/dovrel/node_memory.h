#pragma once
// Memory for the model's node vectors (inlines, blocks, table slots and
// table rows). A document builds and drops hundreds of these small arrays
// per conversion; the general allocator keeps only a few blocks of a size
// at hand and sends the rest through its slow paths. Each thread keeps a
// bounded cache of small blocks by size class instead, so a conversion
// mostly reuses the blocks the previous one freed, still warm.
//
// The cache is reached through std::allocator specialized for those
// element types (declared before any container of them), so every reader
// and the writer keep plain std::vector. Each cached block is one of the
// general allocator's own blocks: any thread may free it, and whatever the
// cache cannot hold goes back to the general allocator.
#include <cstddef>
#include <limits>
#include <new>
#include <type_traits>
#include <vector>

namespace dovrel {

struct Inline;
struct Block;
struct TableSlot;

namespace node_memory {

// Arrays above this size come from and go to the general allocator
// directly.
inline constexpr std::size_t kMaxCachedBytes = 512;

// A block of at least `bytes` bytes, aligned as operator new aligns.
void* take(std::size_t bytes);
// Returns a block from take(bytes), with the same `bytes`.
void give(void* block, std::size_t bytes) noexcept;
// The blocks this thread's cache holds.
std::size_t cached_blocks();
// Whether the cache is in use (not under AddressSanitizer).
bool caching();
// The most blocks the cache holds of one size class: enough for the nodes
// of a document of some thousand paragraphs, a few megabytes at most.
inline constexpr std::size_t kMaxBlocksPerClass = 256;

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
    return static_cast<T*>(take(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept { give(p, n * sizeof(T)); }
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
