#pragma once
// Bump storage for a JSON tree read in one piece: texts and element blocks
// are carved from large chunks and never freed one by one; the chunks go
// when the arena does. A value in the arena releases nothing itself (its
// block is marked), so building and dropping a big tree costs no allocator
// bookkeeping per node.
//
// Every value holding arena storage, and every value moved out of one, must
// be gone before the arena is. Large chunks outlive their arena in a small
// shared reserve (bounded), ready for the next big tree. Values changed afterwards move to ordinary
// heap blocks as they grow; the arena keeps what they leave behind.
#include <cstddef>

namespace platform::json {

class JsonArena {
 public:
  JsonArena() = default;
  JsonArena(const JsonArena&) = delete;
  JsonArena& operator=(const JsonArena&) = delete;
  ~JsonArena();

  // `bytes` of storage aligned for any JSON element; throws std::bad_alloc.
  void* allocate(std::size_t bytes) {
    bytes = (bytes + kAlign - 1) & ~(kAlign - 1);
    if (static_cast<std::size_t>(end_ - next_) < bytes) return allocate_slow(bytes);
    void* p = next_;
    next_ += bytes;
    return p;
  }

  // Bytes taken from the system so far (chunk headers included).
  std::size_t reserved() const noexcept { return reserved_; }

 private:
  static constexpr std::size_t kAlign = 16;
  static constexpr std::size_t kFirstChunk = std::size_t{64} << 10;
  static constexpr std::size_t kMaxChunk = std::size_t{8} << 20;

  struct Chunk {
    Chunk* previous;
    std::size_t size;  // bytes from the header on, with kOwnChunk for a one-block chunk
  };
  static constexpr std::size_t kOwnChunk = 1;  // sizes are multiples of kAlign

  void* allocate_slow(std::size_t bytes);
  static void* take_kept(std::size_t size, std::size_t& got);

  char* next_ = nullptr;
  char* end_ = nullptr;
  Chunk* last_ = nullptr;
  std::size_t next_chunk_ = kFirstChunk;
  std::size_t reserved_ = 0;
};

}  // namespace platform::json
