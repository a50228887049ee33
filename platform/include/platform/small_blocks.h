#pragma once
// A per-thread cache of small heap blocks by 16-byte size class. Readers
// build and drop hundreds of small arrays per document (model nodes, glyph
// width lists); the general allocator keeps only a few blocks of a size at
// hand and sends the rest through its slow paths. Each cached block is one
// of the general allocator's own blocks: any thread may free it, and
// whatever the cache cannot hold goes back to the general allocator.
#include <cstddef>

namespace platform::small_blocks {

// Blocks above this size come from and go to the general allocator
// directly.
inline constexpr std::size_t kMaxCachedBytes = 512;
// The most blocks the cache holds of one size class: enough for the node
// arrays of a large document, which are freed together and taken again by
// the next one.
inline constexpr std::size_t kMaxBlocksPerClass = 8192;
// The most bytes the cache holds in all classes, per thread.
inline constexpr std::size_t kMaxCachedTotalBytes = std::size_t{4} << 20;

// A block of at least `bytes` bytes, aligned as operator new aligns.
void* take(std::size_t bytes);
// Returns a block from take(bytes), with the same `bytes`.
void give(void* block, std::size_t bytes) noexcept;
// The blocks this thread's cache holds, and their bytes.
std::size_t cached_blocks();
std::size_t cached_bytes();
// Whether the cache is in use (not under AddressSanitizer, which then
// still catches use after free and overruns of these blocks).
bool caching();

}  // namespace platform::small_blocks
