#pragma once
// The grid positions a table's spans still cover, with the cell that covers
// each: an open-addressing hash table on one 64-bit key per position, so a
// table of a few wide cells costs memory per covered position, never per
// grid position.
#include <cstdint>
#include <utility>
#include <vector>

namespace dovrel {

class PositionMap {
 public:
  struct Position {
    std::uint64_t row = 0;
    std::uint64_t column = 0;
    friend bool operator==(const Position&, const Position&) = default;
  };

  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }

  // Inserts or replaces.
  void insert(Position at, Position origin);
  bool contains(Position at) const { return find(key_of(at)) != kNone; }
  // Removes the entry at `at`, giving its origin.
  bool take(Position at, Position& origin);
  // Every entry as (position, origin), in row-major order; the map is left empty.
  std::vector<std::pair<Position, Position>> drain_sorted();

 private:
  struct Slot {
    std::uint64_t key;
    std::uint64_t origin;
  };
  static constexpr std::uint64_t kEmpty = ~std::uint64_t{0};
  static constexpr std::size_t kNone = ~std::size_t{0};

  // Rows and columns stay far below 2^32: a row's columns are its slots,
  // and spans reach at most the expansion budget beyond them.
  static std::uint64_t key_of(Position p) { return (p.row << 32) | (p.column & 0xFFFF'FFFFu); }
  static Position position_of(std::uint64_t key) { return {key >> 32, key & 0xFFFF'FFFFu}; }
  static std::size_t hash(std::uint64_t key) {
    key ^= key >> 33;
    key *= 0xFF51AFD7ED558CCDULL;
    key ^= key >> 33;
    return static_cast<std::size_t>(key);
  }

  std::size_t find(std::uint64_t key) const;
  void grow();

  std::vector<Slot> slots_;
  std::size_t size_ = 0;
};

}  // namespace dovrel
