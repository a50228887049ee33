#include "platform/json/arena.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace platform::json {

static_assert(sizeof(void*) * 2 <= 16, "the chunk header keeps the alignment");

JsonArena::~JsonArena() {
  while (last_) {
    Chunk* previous = last_->previous;
    std::free(last_);
    last_ = previous;
  }
}

void* JsonArena::allocate_slow(std::size_t bytes) {
  constexpr std::size_t header = (sizeof(Chunk) + kAlign - 1) & ~(kAlign - 1);
  if (bytes > static_cast<std::size_t>(-1) / 2) throw std::bad_alloc();
  // A block larger than a quarter of the next chunk gets a chunk of its
  // own, so the current chunk's free end stays in use.
  const bool own = bytes > next_chunk_ / 4;
  const std::size_t size = header + (own ? bytes : next_chunk_);
  auto* chunk = static_cast<Chunk*>(std::malloc(size));
  if (!chunk) throw std::bad_alloc();
  chunk->size = size;
  chunk->previous = last_;
  last_ = chunk;
  reserved_ += size;
  char* start = reinterpret_cast<char*>(chunk) + header;
  // Chunks are only listed to be freed: an own chunk leaves the bump area
  // where it is.
  if (own) return start;
  next_chunk_ = std::min(next_chunk_ * 2, kMaxChunk);
  next_ = start + bytes;
  end_ = start + (size - header);
  return start;
}

}  // namespace platform::json
