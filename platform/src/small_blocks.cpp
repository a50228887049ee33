#include "platform/small_blocks.h"

#include <array>
#include <cstdint>
#include <new>

// Under AddressSanitizer every block goes to the general allocator, which
// then still catches use after free and overruns.
#if defined(__SANITIZE_ADDRESS__)
#define PLATFORM_SMALL_BLOCK_CACHE 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PLATFORM_SMALL_BLOCK_CACHE 0
#endif
#endif
#ifndef PLATFORM_SMALL_BLOCK_CACHE
#define PLATFORM_SMALL_BLOCK_CACHE 1
#endif

namespace platform::small_blocks {
namespace {

constexpr std::size_t kStep = 16;
constexpr std::size_t kClasses = kMaxCachedBytes / kStep;

struct FreeBlock {
  FreeBlock* next;
};
struct Bin {
  FreeBlock* head;
  std::uint32_t count;
};
// Plain data: zero at thread start, no guard on each access.
struct Cache {
  std::array<Bin, kClasses> bins;
  std::size_t bytes;  // held in all bins, by class size
  bool registered;  // the drain below runs at this thread's exit
  bool closed;      // drained: blocks go straight to the general allocator
};
thread_local Cache cache;

struct Drain {
  ~Drain() {
    for (Bin& bin : cache.bins) {
      while (bin.head) {
        FreeBlock* b = bin.head;
        bin.head = b->next;
        ::operator delete(b);
      }
      bin.count = 0;
    }
    cache.bytes = 0;
    cache.closed = true;
  }
};
thread_local Drain drain;

// The first block a thread keeps schedules the drain at its exit.
[[gnu::noinline]] void open_cache() {
  cache.registered = true;
  // Touching it constructs it, which schedules its destructor.
  static_cast<void>(&drain);
}

std::size_t class_of(std::size_t bytes) { return bytes == 0 ? 0 : (bytes - 1) / kStep; }

}  // namespace

std::size_t cached_blocks() {
  std::size_t n = 0;
  for (const Bin& bin : cache.bins) n += bin.count;
  return n;
}

std::size_t cached_bytes() { return cache.bytes; }

bool caching() { return PLATFORM_SMALL_BLOCK_CACHE != 0; }

void* take(std::size_t bytes) {
  if (!PLATFORM_SMALL_BLOCK_CACHE || bytes > kMaxCachedBytes) return ::operator new(bytes);
  const std::size_t c = class_of(bytes);
  Bin& bin = cache.bins[c];
  if (bin.head) {
    FreeBlock* b = bin.head;
    bin.head = b->next;
    --bin.count;
    cache.bytes -= (c + 1) * kStep;
    return b;
  }
  return ::operator new((c + 1) * kStep);
}

void give(void* block, std::size_t bytes) noexcept {
  if (!block) return;
  if (!PLATFORM_SMALL_BLOCK_CACHE || bytes > kMaxCachedBytes) {
    ::operator delete(block);
    return;
  }
  if (!cache.registered) open_cache();
  const std::size_t c = class_of(bytes);
  Bin& bin = cache.bins[c];
  const std::size_t size = (c + 1) * kStep;
  if (cache.closed || bin.count >= kMaxBlocksPerClass || cache.bytes + size > kMaxCachedTotalBytes) {
    ::operator delete(block);
    return;
  }
  bin.head = new (block) FreeBlock{bin.head};
  ++bin.count;
  cache.bytes += size;
}

}  // namespace platform::small_blocks
