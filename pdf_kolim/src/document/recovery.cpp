/*
 * Checks cross-reference data that has been read against the file and replaces it when it does not
 * hold. The probes first test one entry and, if that fails, shift the caller's table in place;
 * then they test the object that /Root names. When that second test fails, or /Root is no
 * reference, the whole buffer is scanned for object headers and a new table and trailer come from
 * the scan. A failed rebuild is not reported as an error: the caller keeps its table, shifted or
 * not.
 */
#include "document/recovery.h"

#include "document/reconstruct.h"
#include "platform/log.h"

namespace pdf_kolim::document_detail {

namespace {
constexpr std::string_view kDocumentTarget = "pdf_kolim::document";

// The trailer's /Root number when the trailer is a non-empty dictionary
// (or stream) and /Root is a reference.
std::optional<std::uint32_t> root_number(const Object& trailer) {
  const Dictionary* d = trailer.dict();
  if (!d || d->empty()) return std::nullopt;
  const Object* root = d->get("Root");
  if (!root) return std::nullopt;
  auto ref = root->as_reference();
  if (!ref) return std::nullopt;
  return ref->id;
}

bool in_use_uncompressed(const XrefEntry* entry) {
  return entry && entry->in_use && entry->entry_type == XrefEntryType::Uncompressed;
}
}  // namespace

PdfResult<Reconstruction> reconstruct_xref(const ByteSource& source) {
  LOG_INFO(kReconstructionTarget, "Reconstructing xref table by scanning file...");
  std::string_view buffer = source.all();
  LOG_DEBUG(kReconstructionTarget, "File size: {} bytes", buffer.size());
  HeaderScan scan = scan_object_headers(buffer);
  LOG_INFO(kReconstructionTarget, "Reconstructed xref with {} objects", scan.accepted);
  if (scan.accepted == 0)
    return std::unexpected(PdfError::invalid_pdf("No objects found during xref reconstruction"));
  auto choice = find_reconstruction_trailer(buffer, source, scan.table);
  if (!choice) return std::unexpected(choice.error());
  // The trailer search reads scan.table, so the table can be moved out only after it.
  return Reconstruction{std::move(scan.table), std::move(choice->trailer), std::move(choice->synthesized)};
}

std::optional<Reconstruction> run_offset_probes(const ByteSource& source, std::uint64_t header_offset,
                                                XrefTable& table, const Object& trailer) {
  const auto root = root_number(trailer);

  // Offsets written relative to a header that does not start the file.
  if (header_offset > 0) {
    std::optional<std::uint32_t> probe;
    // A root that is compressed or has no entry gives no file offset to test, so another entry
    // stands in.
    if (root && in_use_uncompressed(table.get(*root))) {
      probe = *root;
    } else {
      // The lowest number, so that the choice does not depend on hashing.
      for (const auto& [id, entry] : table)
        if (in_use_uncompressed(&entry) && (!probe || id < *probe)) probe = id;
    }
    // One misplaced entry speaks for the whole table: with the header at byte 10, an entry of 15
    // becomes 25. If the probe finds its object, the offsets stay as they are.
    if (probe && !probe_object_header(source, table, *probe)) {
      LOG_INFO(kDocumentTarget, "Probe object {} not loadable at xref offset, adjusting all offsets by header_offset={}",
               *probe, header_offset);
      table.shift_offsets(static_cast<std::int64_t>(header_offset));
    }
  }

  // Runs after the shift, so a table the shift has put right is not rebuilt.
  if (root && probe_object_header(source, table, *root)) return std::nullopt;
  LOG_WARN(kDocumentTarget, "Root object not loadable after xref parse, falling back to xref reconstruction");
  auto rebuilt = reconstruct_xref(source);
  if (!rebuilt) return std::nullopt;
  return std::move(*rebuilt);
}

}  // namespace pdf_kolim::document_detail
