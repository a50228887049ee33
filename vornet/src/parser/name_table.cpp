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

std::optional<std::uint32_t> NameTable::find(std::string_view raw_name) const {
  const std::uint32_t id = slots_[probe(raw_name, hash(raw_name))];
  if (id == kEmpty) return std::nullopt;
  return id;
}

std::pair<std::uint32_t, bool> NameTable::intern(std::string_view raw_name) {
  const std::uint64_t h = hash(raw_name);
  std::size_t slot = probe(raw_name, h);
  if (slots_[slot] != kEmpty) return {slots_[slot], false};
  const auto id = static_cast<std::uint32_t>(names_.size());
  std::string lower(raw_name);
  for (char& c : lower) c = ascii::to_lower(c);
  names_.push_back(std::move(lower));
  hashes_.push_back(h);
  slots_[slot] = id;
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
  return {id, true};
}

}  // namespace vornet
