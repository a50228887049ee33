#include "pdf_kolim/xref.h"

namespace pdf_kolim {

std::string_view xref_entry_type_name(XrefEntryType t) {
  switch (t) {
    case XrefEntryType::Free: return "Free";
    case XrefEntryType::Uncompressed: return "Uncompressed";
    case XrefEntryType::Compressed: return "Compressed";
  }
  return "Free";
}

void XrefTable::merge(XrefTable older) {
  for (auto& [number, entry] : older.entries) entries.try_emplace(number, entry);
  if (!trailer && older.trailer) trailer = std::move(older.trailer);
}

void XrefTable::shift_offsets(std::int64_t delta) {
  for (auto& [number, entry] : entries)
    if (entry.in_use && entry.entry_type == XrefEntryType::Uncompressed)
      entry.offset += static_cast<std::uint64_t>(delta);
}

}  // namespace pdf_kolim
