#pragma once
// Marked-content keys of a page: the structure's content items turned into
// keys in structure order, the texts of a run of keyed items joined, and the
// marked content that no structure element references.
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "pdf_kolim/reading_order.h"
#include "pdf_kolim/structure.h"

namespace pdf_kolim {

using McidTextMap = std::unordered_map<McidKey, std::string, McidKeyHash>;
using McidKeySet = std::unordered_set<McidKey, McidKeyHash>;

// Keys of the marked-content items (those with an MCID), in order; an item
// without a scope of its own belongs to page `page_index`.
std::vector<McidKey> page_mcid_keys(std::span<const StructureContentEntry> items, std::uint32_t page_index);
// As above; an item without a scope belongs to its own page.
std::vector<McidKey> content_mcid_keys(std::span<const StructureContentEntry> items);

// The texts of the items' keys in item order, no separator; `key_of`
// reads the key an item starts with.
template <typename Item, typename KeyOf>
std::string joined_mcid_text(std::span<const Item> items, const McidTextMap& texts, KeyOf key_of) {
  std::string out;
  if (texts.empty()) return out;
  for (const Item& item : items)
    if (auto it = texts.find(key_of(item)); it != texts.end()) out += it->second;
  return out;
}
inline std::string joined_mcid_text(std::span<const McidKey> keys, const McidTextMap& texts) {
  return joined_mcid_text(keys, texts, [](const McidKey& k) { return k; });
}

// The entries whose key is not in `referenced`, in the map's order.
std::vector<const McidTextMap::value_type*> unreferenced_mcid_entries(const McidTextMap& texts,
                                                                      const McidKeySet& referenced);

}  // namespace pdf_kolim
