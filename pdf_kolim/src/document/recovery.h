#pragma once
// The repair steps of opening: rebuilding cross-reference data by scanning
// the file, checking that offsets really point at objects, and setting up
// encryption. Opening calls them at fixed points; an intact file needs none
// of them.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "pdf_kolim/document.h"

namespace pdf_kolim::document_detail {

struct Reconstruction {
  XrefTable table;
  Object trailer;
  std::vector<ScannedObject> scanned_objects;
};

// Rebuilds the table and trailer by scanning the whole file; the scanned
// objects are those that exist only in memory (a made-up catalog or page
// tree root, objects taken out of object streams).
PdfResult<Reconstruction> reconstruct_xref(const ByteSource& source);

// The offset-shift and root probes run after the table is read. Returns
// a reconstruction when the probes decided the table must be replaced.
std::optional<Reconstruction> run_offset_probes(const ByteSource& source, std::uint64_t header_offset,
                                                XrefTable& table, const Object& trailer);

// The entries of the dictionary object whose header is at `offset`, up to
// the first one that does not parse; none when not even one entry does.
std::optional<Object> salvage_dictionary_object(std::string_view all, std::uint64_t offset);

}  // namespace pdf_kolim::document_detail
