#include "platform/json/arena.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

namespace platform::json {

static_assert(sizeof(void*) * 2 <= 16, "the chunk header keeps the alignment");

namespace {

// Large chunks given back by arenas, kept (up to kKeptBytes in all, for
// every thread together) for the next big read: their pages are mapped
// already, so the next tree is built without a page fault per 4 KiB and
// the last one is dropped without unmapping them.
constexpr std::size_t kKeptBytes = std::size_t{32} << 20;
constexpr std::size_t kSmallestKept = std::size_t{1} << 20;

struct KeptChunks {
  std::mutex mutex;
  std::vector<void*> chunks;
  std::vector<std::size_t> sizes;
  std::size_t bytes = 0;
};

// Never destroyed: arenas may still be dropped while the process exits.
KeptChunks& kept() {
  static KeptChunks* chunks = new KeptChunks;
  return *chunks;
}

}  // namespace

JsonArena::~JsonArena() {
  KeptChunks& k = kept();
  std::unique_lock lock(k.mutex, std::defer_lock);
  while (last_) {
    Chunk* previous = last_->previous;
    const std::size_t size = last_->size & ~kOwnChunk;
    bool keep = !(last_->size & kOwnChunk) && size >= kSmallestKept;
    if (keep) {
      if (!lock.owns_lock()) lock.lock();
      keep = k.bytes + size <= kKeptBytes;
      if (keep) {
        try {
          k.chunks.push_back(last_);
          try {
            k.sizes.push_back(size);
          } catch (...) {
            k.chunks.pop_back();
            throw;
          }
          k.bytes += size;
        } catch (...) {
          keep = false;  // no room to remember it: it goes back to the system
        }
      }
    }
    if (!keep) std::free(last_);
    last_ = previous;
  }
}

// A kept chunk of at least `size` bytes (the largest there is), or null;
// its size in `got`.
void* JsonArena::take_kept(std::size_t size, std::size_t& got) {
  KeptChunks& k = kept();
  std::lock_guard lock(k.mutex);
  std::size_t best = k.chunks.size();
  for (std::size_t i = 0; i < k.chunks.size(); ++i)
    if (k.sizes[i] >= size && (best == k.chunks.size() || k.sizes[i] > k.sizes[best])) best = i;
  if (best == k.chunks.size()) return nullptr;
  void* chunk = k.chunks[best];
  got = k.sizes[best];
  k.chunks[best] = k.chunks.back();
  k.sizes[best] = k.sizes.back();
  k.chunks.pop_back();
  k.sizes.pop_back();
  k.bytes -= got;
  return chunk;
}

void* JsonArena::allocate_slow(std::size_t bytes) {
  constexpr std::size_t header = (sizeof(Chunk) + kAlign - 1) & ~(kAlign - 1);
  if (bytes > static_cast<std::size_t>(-1) / 4) throw std::bad_alloc();
  // A block larger than a quarter of the next chunk gets a chunk of its
  // own, so the current chunk's free end stays in use.
  const bool own = bytes > next_chunk_ / 4;
  std::size_t size = header + (own ? bytes : next_chunk_);
  Chunk* chunk = nullptr;
  if (!own) {
    std::size_t got = 0;
    chunk = static_cast<Chunk*>(take_kept(size, got));
    if (chunk) size = got;
  }
  if (!chunk) {
    chunk = static_cast<Chunk*>(std::malloc(size));
    if (!chunk) throw std::bad_alloc();
  }
  chunk->size = own ? size | kOwnChunk : size;
  chunk->previous = last_;
  last_ = chunk;
  reserved_ += size;
  char* start = reinterpret_cast<char*>(chunk) + header;
  // Chunks are only listed to be freed: an own chunk leaves the bump area
  // where it is.
  if (own) return start;
  next_chunk_ = std::min(std::max(next_chunk_, size - header) * 2, kMaxChunk);
  next_ = start + bytes;
  end_ = start + (size - header);
  return start;
}

}  // namespace platform::json
