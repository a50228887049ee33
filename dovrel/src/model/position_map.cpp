/*
 * Stores covered grid positions in a linear-probing hash table whose size is a power of two, which
 * lets a mask replace the modulo. Lookups stop at the first empty slot, so insertion must keep
 * some slots free and removal must close the gap it leaves.
 */
#include "model/position_map.h"

#include <algorithm>

namespace dovrel {

std::size_t PositionMap::find(std::uint64_t key) const {
  if (slots_.empty()) return kNone;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash(key) & mask;; i = (i + 1) & mask) {
    if (slots_[i].key == key) return i;
    if (slots_[i].key == kEmpty) return kNone;
  }
}

void PositionMap::grow() {
  std::vector<Slot> old = std::move(slots_);
  // Doubling from 16 keeps the size a power of two. Entries are placed afresh because the mask,
  // and with it their home slot, changes.
  slots_.assign(old.empty() ? 16 : old.size() * 2, Slot{kEmpty, 0});
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& s : old) {
    if (s.key == kEmpty) continue;
    std::size_t i = hash(s.key) & mask;
    while (slots_[i].key != kEmpty) i = (i + 1) & mask;
    slots_[i] = s;
  }
}

void PositionMap::insert(Position at, Position origin) {
  // Load stays below 3/4, so probes stay short and always end.
  if ((size_ + 1) * 4 > slots_.size() * 3) grow();
  // The mask is taken after grow(), which may have changed the table size. With 16 slots, 12
  // entries fit, and inserting with 12 present doubles the table first (13 * 4 > 48).
  const std::uint64_t key = key_of(at);
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = hash(key) & mask;
  while (slots_[i].key != kEmpty && slots_[i].key != key) i = (i + 1) & mask;
  if (slots_[i].key == kEmpty) ++size_;
  slots_[i] = Slot{key, key_of(origin)};
}

bool PositionMap::take(Position at, Position& origin) {
  std::size_t hole = find(key_of(at));
  if (hole == kNone) return false;
  // Read before the shift below, which may overwrite this slot.
  origin = position_of(slots_[hole].origin);
  --size_;
  // Backward-shift deletion: later entries of the probe run move up, so no
  // tombstones accumulate as rows consume their covered positions.
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t j = (hole + 1) & mask; slots_[j].key != kEmpty; j = (j + 1) & mask) {
    // With the hole at 15 and j at 0 in a table of 16, an entry whose home is 15 moves back, while
    // one whose home is 0 stays, since a probe for it starts past the hole.
    const std::size_t home = hash(slots_[j].key) & mask;
    // Move j into the hole unless its home lies cyclically in (hole, j].
    const bool stays = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
    if (stays) continue;
    slots_[hole] = slots_[j];
    hole = j;
  }
  slots_[hole].key = kEmpty;
  return true;
}

std::vector<std::pair<PositionMap::Position, PositionMap::Position>> PositionMap::drain_sorted() {
  std::vector<Slot> live;
  live.reserve(size_);
  for (const Slot& s : slots_)
    if (s.key != kEmpty) live.push_back(s);
  // The row fills the key's high 32 bits, so plain integer order is row-major order.
  std::sort(live.begin(), live.end(), [](const Slot& a, const Slot& b) { return a.key < b.key; });
  std::vector<std::pair<Position, Position>> out;
  out.reserve(live.size());
  for (const Slot& s : live) out.emplace_back(position_of(s.key), position_of(s.origin));
  slots_.clear();
  size_ = 0;
  return out;
}

}  // namespace dovrel
