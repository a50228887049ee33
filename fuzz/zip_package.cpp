// A ZIP package's bytes through the package layer: it opens or is refused,
// every entry reads or fails with an error (never past the inflate budget),
// and the relationship parts read and resolve without a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "dovrel/limits.h"
#include "package/archive.h"
#include "package/relationships.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto package = dovrel::Package::open(bytes);
  if (!package) {
    if (package.error().display().empty()) std::abort();
    return 0;
  }
  for (const std::string& name : package->entry_names()) {
    auto entry = package->read_entry_capped(name);
    if (entry && *entry && (*entry)->size() > dovrel::limits::kMaxEntryBytes.value) std::abort();
    if (!entry && entry.error().display().empty()) std::abort();
    if (name.ends_with(".rels")) {
      auto rels = dovrel::read_relationships(*package, name);
      if (!rels) continue;
      (void)dovrel::internal_target_by_type(*rels, dovrel::kOfficeDocumentRelType);
      for (const auto& [id, r] : *rels) (void)dovrel::related_part(*package, *rels, "word/document.xml", id);
    } else if (name.ends_with(".xml")) {
      (void)package->read_xml_part(name);
    }
    (void)package->has_entry(name);
  }
  if (package->inflated_total() > dovrel::limits::kMaxTotalBytes.value) std::abort();
  return 0;
}
