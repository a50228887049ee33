// The last-resort map of object headers found by scanning the file, for
// objects the cross-reference data cannot place.
#include "document/reconstruct.h"
#include "platform/log.h"

namespace pdf_kolim {

PdfResult<std::uint64_t> PdfDocument::rebuild_offset_map(ObjectRef ref) {
  {
    auto map = lock_or_recover(offset_map_);
    if (map->has_value()) {
      auto it = (*map)->find(ref.id);
      if (it == (*map)->end()) return std::unexpected(PdfError::ObjectNotFound{ref.id, ref.gen});
      return it->second;
    }
  }
  LOG_INFO("pdf_kolim::document", "Building object offset map from file scan (triggered by object {} {})", ref.id,
           ref.gen);
  // The bytes are held in memory for the document's life: scanned in place.
  OffsetMap built = document_detail::scan_line_start_headers(source_.all());
  LOG_INFO("pdf_kolim::document", "File scan found {} objects", built.size());
  std::optional<std::uint64_t> found;
  if (auto it = built.find(ref.id); it != built.end()) found = it->second;
  *lock_or_recover(offset_map_) = std::move(built);
  if (!found) return std::unexpected(PdfError::ObjectNotFound{ref.id, ref.gen});
  return *found;
}

}  // namespace pdf_kolim
