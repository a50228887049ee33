#pragma once
// Section readers with the byte count they examined, so that a chain walk
// can bound its total work by the size of the file.
#include <cstdint>

#include "pdf_kolim/xref_reader.h"

namespace pdf_kolim::xref_detail {

constexpr XrefEntry free_entry(std::uint64_t next, std::uint16_t gen) { return {XrefEntryType::Free, next, gen, false}; }
constexpr XrefEntry uncompressed_entry(std::uint64_t offset, std::uint16_t gen) {
  return {XrefEntryType::Uncompressed, offset, gen, true};
}
constexpr XrefEntry compressed_entry(std::uint64_t stream, std::uint16_t index) {
  return {XrefEntryType::Compressed, stream, index, true};
}

struct SectionCost {
  std::uint64_t bytes = 0;
};

PdfResult<XrefTable> parse_traditional_xref(const ByteSource& source, std::uint64_t offset, SectionCost& cost);
PdfResult<XrefTable> parse_xref_stream(const ByteSource& source, std::uint64_t offset, SectionCost& cost);

// Section bytes one chain walk may examine: about twice the file (sections
// of a sound file do not overlap), plus slack for small files.
inline std::uint64_t chain_work_budget(std::uint64_t file_size) { return 2 * file_size + (16ull << 20); }

}  // namespace pdf_kolim::xref_detail
