/*
 * Holds cross-reference entries by object number in a dense array of slots, plus a sparse map for
 * numbers the array does not cover. Growing the array pulls the covered map entries into it, which
 * moves them without changing `count_`. Code that touches every entry has to walk both stores.
 */
#include "pdf_kolim/xref.h"

#include <algorithm>

namespace pdf_kolim {

std::string_view xref_entry_type_name(XrefEntryType t) {
  switch (t) {
    case XrefEntryType::Free: return "Free";
    case XrefEntryType::Uncompressed: return "Uncompressed";
    case XrefEntryType::Compressed: return "Compressed";
  }
  return "Free";
}

void XrefTable::grow_dense(std::size_t size) {
  dense_.resize(size);
  // Numbers the dense array now covers move out of the map.
  for (auto it = sparse_.begin(); it != sparse_.end();) {
    if (it->first < size) {
      dense_[it->first] = Slot{it->second, true};
      it = sparse_.erase(it);
    } else {
      ++it;
    }
  }
}

void XrefTable::reserve(std::uint64_t numbers, std::uint64_t entries) {
  const std::size_t bound = dense_bound(static_cast<std::size_t>(std::min<std::uint64_t>(entries, UINT32_MAX)));
  if (numbers > dense_.size()) grow_dense(static_cast<std::size_t>(std::min<std::uint64_t>(numbers, bound)));
}

void XrefTable::insert_outside(std::uint32_t number, XrefEntry entry) {
  const std::size_t bound = dense_bound(1);
  if (number < bound) {
    // Doubling keeps repeated growth cheap: with 8 slots, number 10 asks for max(11, 16) = 16, cut
    // to `bound`.
    grow_dense(std::min(bound, std::max<std::size_t>(std::size_t{number} + 1, 2 * dense_.size())));
    insert(number, entry);
    return;
  }
  auto [it, added] = sparse_.insert_or_assign(number, value_type{number, entry});
  if (added) ++count_;
}

// Entries found here win over those of `older`, so tables are merged from newest to oldest.
void XrefTable::merge(XrefTable older) {
  for (const auto& [number, entry] : older)
    if (!get(number)) insert(number, entry);
  if (!trailer && older.trailer) trailer = std::move(older.trailer);
}

void XrefTable::shift_offsets(std::int64_t delta) {
  auto shift = [delta](XrefEntry& entry) {
    // A negative delta works through unsigned wraparound: offset 100 with delta -20 becomes 80.
    if (entry.in_use && entry.entry_type == XrefEntryType::Uncompressed) entry.offset += static_cast<std::uint64_t>(delta);
  };
  for (Slot& slot : dense_)
    if (slot.present) shift(slot.item.second);
  for (auto& [number, item] : sparse_) shift(item.second);
}

}  // namespace pdf_kolim
