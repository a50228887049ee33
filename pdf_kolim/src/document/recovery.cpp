#include "document/recovery.h"

namespace pdf_kolim::document_detail {

PdfResult<Reconstruction> reconstruct_xref(const ByteSource&) {
  return std::unexpected(PdfError::unsupported("cross-reference reconstruction is not available"));
}

std::optional<Reconstruction> run_offset_probes(const ByteSource&, std::uint64_t, XrefTable&, const Object&) {
  return std::nullopt;
}

}  // namespace pdf_kolim::document_detail
