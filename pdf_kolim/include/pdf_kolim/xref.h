#pragma once
// Cross-reference data: where each object number is stored.
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "pdf_kolim/object.h"

namespace pdf_kolim {

enum class XrefEntryType : std::uint8_t { Free = 0, Uncompressed = 1, Compressed = 2 };
// "Free", "Uncompressed", "Compressed"
std::string_view xref_entry_type_name(XrefEntryType t);

struct XrefEntry {
  XrefEntryType entry_type = XrefEntryType::Free;
  // Uncompressed: byte offset of the object header. Compressed: number of
  // the object stream. Free: as written.
  std::uint64_t offset = 0;
  // Uncompressed: generation. Compressed: index inside the object stream.
  std::uint16_t generation = 0;
  bool in_use = false;
  friend bool operator==(const XrefEntry&, const XrefEntry&) = default;
};

struct XrefTable {
  std::unordered_map<std::uint32_t, XrefEntry> entries;
  std::optional<Dictionary> trailer;

  const XrefEntry* get(std::uint32_t number) const {
    auto it = entries.find(number);
    return it == entries.end() ? nullptr : &it->second;
  }
  void insert(std::uint32_t number, XrefEntry entry) { entries.insert_or_assign(number, entry); }
  std::size_t size() const { return entries.size(); }
  bool empty() const { return entries.empty(); }
  auto begin() const { return entries.begin(); }
  auto end() const { return entries.end(); }

  // Adds the entries of an older section whose numbers are not present;
  // keeps this trailer, or takes the older one when there is none.
  void merge(XrefTable older);
  // Adds `delta` (wrapping) to the offset of every in-use uncompressed entry.
  void shift_offsets(std::int64_t delta);
};

}  // namespace pdf_kolim
