/*
 * Builds marked-content keys from structure items and finds the texts whose key is not referenced.
 * Both key builders share keys_of and differ only in the page given to an item without a scope.
 */
#include "document/spans/mcid_keys.h"

namespace pdf_kolim {
namespace {

template <typename PageOf>
std::vector<McidKey> keys_of(std::span<const StructureContentEntry> items, PageOf page_of) {
  std::vector<McidKey> keys;
  for (const StructureContentEntry& item : items) {
    // Skipped items leave no gap, so keys do not line up with `items` by index.
    if (!item.mcid) continue;
    if (keys.empty()) keys.reserve(4);
    keys.push_back(content_key(item.scope ? *item.scope : McrScope{McrScope::Page{page_of(item)}}, *item.mcid));
  }
  return keys;
}

}  // namespace

std::vector<McidKey> page_mcid_keys(std::span<const StructureContentEntry> items, std::uint32_t page_index) {
  return keys_of(items, [page_index](const StructureContentEntry&) { return page_index; });
}

std::vector<McidKey> content_mcid_keys(std::span<const StructureContentEntry> items) {
  return keys_of(items, [](const StructureContentEntry& item) { return item.page; });
}

std::vector<const McidTextMap::value_type*> unreferenced_mcid_entries(const McidTextMap& texts,
                                                                      const McidKeySet& referenced) {
  std::vector<const McidTextMap::value_type*> out;
  // The pointers refer to the map's own entries: a rehash leaves them valid, erasing the entry
  // does not.
  for (const auto& entry : texts)
    if (!referenced.contains(entry.first)) out.push_back(&entry);
  return out;
}

}  // namespace pdf_kolim
