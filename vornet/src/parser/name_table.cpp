/*
 * Gives each distinct element name, letter case ignored, a dense id counted from 0 and finds that
 * id again from any spelling. New names go through add into names_, hashes_ and slots_; a name of
 * 1 to 7 bytes also gets an entry in the short tables, and lookups of such names read only those.
 * The two indexes must agree: a short name entered in slots_ alone would be given a second id by
 * the next intern.
 */
#include "parser/name_table.h"

#include "text/ascii.h"

namespace vornet {

std::uint64_t NameTable::hash(std::string_view raw_name) {
  std::uint64_t h = 0xcbf29ce484222325ull;  // FNV-1a over the lowered bytes
  for (char c : raw_name) {
    h ^= static_cast<unsigned char>(ascii::to_lower(c));
    h *= 0x100000001b3ull;
  }
  return h;
}

bool NameTable::same(std::string_view lower, std::string_view raw_name) {
  if (lower.size() != raw_name.size()) return false;
  for (std::size_t i = 0; i < lower.size(); ++i)
    if (lower[i] != ascii::to_lower(raw_name[i])) return false;
  return true;
}

// Returns the slot that holds the name, or the free slot where it belongs. The mask needs a
// power-of-two table, and the loop ends only because add keeps at least half the slots free.
std::size_t NameTable::probe(std::string_view raw_name, std::uint64_t h) const {
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = static_cast<std::size_t>(h) & mask;
  while (slots_[i] != kEmpty) {
    const std::uint32_t id = slots_[i];
    if (hashes_[id] == h && same(names_[id], raw_name)) return i;
    i = (i + 1) & mask;
  }
  return i;
}

// "LI" and "li" both give 0x020000000000696C: length 2 on top, 'l' (0x6C) in the lowest byte, 'i'
// (0x69) above it.
std::uint64_t NameTable::short_key(std::string_view raw_name) {
  if (raw_name.empty() || raw_name.size() > 7) return 0;
  std::uint64_t key = static_cast<std::uint64_t>(raw_name.size()) << 56;
  for (std::size_t i = 0; i < raw_name.size(); ++i)
    key |= static_cast<std::uint64_t>(static_cast<unsigned char>(ascii::to_lower(raw_name[i]))) << (8 * i);
  return key;
}

std::size_t NameTable::probe_short(std::uint64_t key) const {
  const std::size_t mask = short_keys_.size() - 1;
  // The low bits of a product depend only on the key's low bits, the first letter, so the index is
  // taken from bit 32 up.
  std::size_t i = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & mask;
  while (short_keys_[i] != 0 && short_keys_[i] != key) i = (i + 1) & mask;
  return i;
}

std::optional<std::uint32_t> NameTable::find(std::string_view raw_name) const {
  if (const std::uint64_t key = short_key(raw_name)) {
    const std::size_t i = probe_short(key);
    if (short_keys_[i] == 0) return std::nullopt;
    return short_ids_[i];
  }
  const std::uint32_t id = slots_[probe(raw_name, hash(raw_name))];
  if (id == kEmpty) return std::nullopt;
  return id;
}

std::pair<std::uint32_t, bool> NameTable::intern(std::string_view raw_name) {
  const std::uint64_t key = short_key(raw_name);
  if (key == 0) {
    const std::uint64_t h = hash(raw_name);
    const std::size_t slot = probe(raw_name, h);
    if (slots_[slot] != kEmpty) return {slots_[slot], false};
    return {add(raw_name, h, slot), true};
  }
  std::size_t at = probe_short(key);
  if (short_keys_[at] != 0) return {short_ids_[at], false};
  // A short name is new when its key is: both tables learn it.
  const std::uint64_t h = hash(raw_name);
  const std::uint32_t id = add(raw_name, h, probe(raw_name, h));
  short_keys_[at] = key;
  short_ids_[at] = id;
  if (2 * ++short_count_ > short_keys_.size()) {
    std::vector<std::uint64_t> keys(short_keys_.size() * 2, 0);
    std::vector<std::uint32_t> ids(keys.size(), kEmpty);
    // After the swap the members are the empty larger tables, which probe_short needs to find the
    // new places.
    keys.swap(short_keys_);
    ids.swap(short_ids_);
    for (std::size_t k = 0; k < keys.size(); ++k) {
      if (keys[k] == 0) continue;
      at = probe_short(keys[k]);
      short_keys_[at] = keys[k];
      short_ids_[at] = ids[k];
    }
  }
  return {id, true};
}

std::uint32_t NameTable::add(std::string_view raw_name, std::uint64_t h, std::size_t slot) {
  const auto id = static_cast<std::uint32_t>(names_.size());
  std::string lower(raw_name);
  for (char& c : lower) c = ascii::to_lower(c);
  names_.push_back(std::move(lower));
  hashes_.push_back(h);
  slots_[slot] = id;
  // The 33rd name takes 64 slots to 128. Names are distinct, so their stored hashes place them
  // without a compare; `slot` means nothing afterwards.
  if (2 * names_.size() > slots_.size()) {
    std::vector<std::uint32_t> grown(slots_.size() * 2, kEmpty);
    const std::size_t mask = grown.size() - 1;
    for (std::uint32_t k = 0; k < names_.size(); ++k) {
      std::size_t i = static_cast<std::size_t>(hashes_[k]) & mask;
      while (grown[i] != kEmpty) i = (i + 1) & mask;
      grown[i] = k;
    }
    slots_.swap(grown);
  }
  return id;
}

}  // namespace vornet
