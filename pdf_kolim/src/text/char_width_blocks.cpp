// The per-thread shelf of width-list blocks: up to 256 blocks of each of
// the four sizes, freed to the allocator when the thread ends.
#include <array>
#include <bit>
#include <cstddef>
#include <memory>

#include "pdf_kolim/char_widths.h"

namespace pdf_kolim::char_width_blocks {
namespace {

constexpr std::size_t kDepth = 256;

struct Shelf {
  std::array<float*, kDepth> blocks{};
  std::size_t count = 0;
};

struct Shelves {
  std::array<Shelf, 4> by_size;  // 8, 16, 32 and 64 widths
  ~Shelves();
};

// Lists freed by destructors of other thread-locals after the shelves
// went bypass them: the flag outlives every destructor of the thread.
enum class State : unsigned char { Unused, Live, Gone };
thread_local constinit State t_state = State::Unused;
thread_local Shelves t_shelves;

Shelves::~Shelves() {
  t_state = State::Gone;
  for (std::size_t i = 0; i < by_size.size(); ++i) {
    for (std::size_t k = 0; k < by_size[i].count; ++k) std::allocator<float>().deallocate(by_size[i].blocks[k], 8u << i);
    by_size[i].count = 0;
  }
}

// 8 -> 0 ... 64 -> 3.
std::size_t shelf_of(std::size_t room) { return (static_cast<std::size_t>(std::countr_zero(room)) - 3) & 3; }

Shelves* shelves() noexcept {
  if (t_state == State::Gone) return nullptr;
  t_state = State::Live;
  return &t_shelves;
}

}  // namespace

float* take(std::size_t room) {
  if (Shelves* s = shelves()) {
    Shelf& shelf = s->by_size[shelf_of(room)];
    if (shelf.count > 0) return shelf.blocks[--shelf.count];
  }
  return std::allocator<float>().allocate(room);
}

void give(float* block, std::size_t room) noexcept {
  if (Shelves* s = shelves()) {
    Shelf& shelf = s->by_size[shelf_of(room)];
    if (shelf.count < kDepth) {
      shelf.blocks[shelf.count++] = block;
      return;
    }
  }
  std::allocator<float>().deallocate(block, room);
}

}  // namespace pdf_kolim::char_width_blocks
