#include "memory/kept_buffers.h"

#include <cstdlib>
#include <utility>

namespace vornet::kept {

namespace {

// A block carries its real size in front, so that any thread can tell what
// it releases; 64 bytes keep the payload aligned for every table type.
constexpr std::size_t kHeader = 64;
constexpr std::size_t kMaxBlocks = 16;
constexpr std::size_t kMaxStrings = 4;

struct Block {
  void* base;
  std::size_t bytes;
};

// Plain data, so that it stays usable while the thread's objects are
// destroyed; the reaper frees what it holds when the thread ends.
struct Store {
  Block blocks[kMaxBlocks];
  std::size_t block_count;
  std::size_t bytes;
  bool gone;
};
thread_local Store t_store{};

struct Strings {
  std::string kept[kMaxStrings];
  std::size_t count = 0;
  ~Strings() {
    for (std::size_t i = 0; i < count; ++i) t_store.bytes -= kept[i].capacity();
    count = 0;
    t_store.gone = true;
  }
};

struct Reaper {
  bool armed = false;
  ~Reaper() {
    for (std::size_t i = 0; i < t_store.block_count; ++i) std::free(t_store.blocks[i].base);
    t_store.block_count = 0;
    t_store.gone = true;
  }
};
thread_local Reaper t_reaper;
thread_local Strings t_strings;

// Quarter-octave classes: requests of slightly different sizes share blocks,
// and at most a fifth of a block goes unused (untouched pages cost nothing).
std::size_t block_class(std::size_t bytes) {
  std::size_t octave = kMinKeptBytes;
  while (octave <= bytes / 2) octave *= 2;
  const std::size_t step = octave / 4;
  if (bytes > static_cast<std::size_t>(-1) - step) return bytes;
  return (bytes + step - 1) / step * step;
}

bool fits_bound(std::size_t bytes) {
  return !t_store.gone && bytes <= kKeptBoundBytes && t_store.bytes <= kKeptBoundBytes - bytes;
}

// Takes the block at `i` out of the store; the others keep their order.
void remove_block(std::size_t i) {
  t_store.bytes -= t_store.blocks[i].bytes;
  for (std::size_t k = i + 1; k < t_store.block_count; ++k) t_store.blocks[k - 1] = t_store.blocks[k];
  --t_store.block_count;
}

// Frees the longest-kept blocks until `bytes` more fit in the bound (and a
// block's slot is free when `slot`): the last conversion's tables are what
// the next one most likely fits, so a page of another shape replaces what
// an earlier one left instead of taking fresh pages on every call. False
// when even an empty block store leaves no room.
bool make_room(std::size_t bytes, bool slot) {
  if (t_store.gone || bytes > kKeptBoundBytes) return false;
  while (t_store.block_count > 0 && (!fits_bound(bytes) || (slot && t_store.block_count == kMaxBlocks))) {
    std::free(t_store.blocks[0].base);
    remove_block(0);
  }
  return fits_bound(bytes);
}

}  // namespace

void* take_block(std::size_t bytes) {
  if (bytes > static_cast<std::size_t>(-1) - kHeader) throw std::bad_alloc();
  const std::size_t need = bytes + kHeader;
  // The smallest kept block that fits and is not more than twice the need.
  std::size_t best = kMaxBlocks;
  for (std::size_t i = 0; i < t_store.block_count; ++i) {
    const std::size_t have = t_store.blocks[i].bytes;
    if (have >= need && have / 2 <= need && (best == kMaxBlocks || have < t_store.blocks[best].bytes)) best = i;
  }
  void* base;
  std::size_t size;
  if (best != kMaxBlocks) {
    base = t_store.blocks[best].base;
    size = t_store.blocks[best].bytes;
    remove_block(best);
  } else {
    size = block_class(need);
    base = std::malloc(size);
    if (base == nullptr) throw std::bad_alloc();
  }
  *static_cast<std::size_t*>(base) = size;
  return static_cast<char*>(base) + kHeader;
}

void release_block(void* block, std::size_t) noexcept {
  if (block == nullptr) return;
  void* base = static_cast<char*>(block) - kHeader;
  const std::size_t size = *static_cast<std::size_t*>(base);
  if (make_room(size, true)) {
    t_reaper.armed = true;
    t_store.blocks[t_store.block_count++] = Block{base, size};
    t_store.bytes += size;
    return;
  }
  std::free(base);
}

std::string take_string() {
  if (t_store.gone || t_strings.count == 0) return {};
  std::size_t best = 0;
  for (std::size_t i = 1; i < t_strings.count; ++i)
    if (t_strings.kept[i].capacity() > t_strings.kept[best].capacity()) best = i;
  std::string out = std::move(t_strings.kept[best]);
  t_store.bytes -= out.capacity();
  if (best != --t_strings.count) t_strings.kept[best] = std::move(t_strings.kept[t_strings.count]);
  t_strings.kept[t_strings.count] = std::string();
  out.clear();
  return out;
}

void release_string(std::string&& text) noexcept {
  const std::size_t capacity = text.capacity();
  if (capacity < kMinKeptBytes || t_strings.count >= kMaxStrings || !make_room(capacity, false)) {
    std::string().swap(text);
    return;
  }
  t_strings.kept[t_strings.count++] = std::move(text);
  t_store.bytes += capacity;
}

std::size_t kept_bytes() noexcept { return t_store.bytes; }

}  // namespace vornet::kept
