#pragma once
// Content-defined chunking, FastCDC (the 2020 form): a gear hash rolled two
// bytes per step, normalised chunking at level 1.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace platform::fastcdc {

// The fixed gear table (256 random 64-bit values) and the same values
// shifted left by one bit.
extern const std::array<std::uint64_t, 256> kGear;
extern const std::array<std::uint64_t, 256> kGearShifted;

// The mask with `bits` effective bits (0..31), spread over bits 16..47 of the
// hash so that each one looks at a different window of the input.
std::uint64_t mask(unsigned bits);

struct Chunk {
  std::size_t offset;
  std::size_t length;
  bool operator==(const Chunk&) const = default;
};

// The sizes must satisfy 64 <= min <= avg <= max, all even, and
// 256 <= avg <= 4194304 (callers check and word their own messages).
struct Sizes {
  std::size_t min_size;
  std::size_t avg_size;
  std::size_t max_size;
};

// The length of the chunk that starts `data`: all of it when no longer than
// min_size, never more than max_size, no cut before min_size bytes.
std::size_t cut_point(const unsigned char* data, std::size_t n, const Sizes& sizes);

// Every chunk of `data` in order; empty data gives none.
std::vector<Chunk> chunks(std::string_view data, const Sizes& sizes);

}  // namespace platform::fastcdc
