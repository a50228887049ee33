#pragma once
// Reading cross-reference data from a file: the "startxref" offset, classic
// tables, cross-reference streams and the chain of sections that
// incremental updates and hybrid files build.
#include <algorithm>
#include <cstdint>
#include <string_view>

#include "pdf_kolim/error.h"
#include "pdf_kolim/xref.h"
#include "platform/shared_bytes.h"

namespace pdf_kolim {

// The whole file, read by offset. Every read is a stateless slice of one
// shared immutable buffer, so concurrent readers never share a cursor.
class ByteSource {
 public:
  ByteSource() = default;
  explicit ByteSource(platform::SharedBytes bytes) : bytes_(std::move(bytes)) {}

  std::uint64_t size() const { return bytes_.size(); }
  std::string_view all() const { return bytes_.view(); }
  const platform::SharedBytes& bytes() const { return bytes_; }
  // Up to `max` bytes at `offset`; fewer (possibly none) near or past the end.
  std::string_view read_at(std::uint64_t offset, std::uint64_t max) const {
    auto v = bytes_.view();
    if (offset >= v.size()) return {};
    return v.substr(static_cast<std::size_t>(offset),
                    static_cast<std::size_t>(std::min<std::uint64_t>(max, v.size() - offset)));
  }
  // Everything from `offset` to the end.
  std::string_view tail_from(std::uint64_t offset) const { return read_at(offset, size()); }

 private:
  platform::SharedBytes bytes_;
};

// Offset named after the last "startxref" of the file.
PdfResult<std::uint64_t> find_startxref(const ByteSource& source);
// Moves an offset that lands a little before or after a section onto it.
PdfResult<std::uint64_t> resync_xref_offset(const ByteSource& source, std::uint64_t offset);
// All sections reachable from `start` through /XRefStm and /Prev, merged so
// that newer sections win; the trailer is the newest section's.
PdfResult<XrefTable> load_xref_chain(const ByteSource& source, std::uint64_t start);
// One classic section ("xref", subsections, trailer).
PdfResult<XrefTable> parse_traditional_xref(const ByteSource& source, std::uint64_t offset);
// One cross-reference stream object; its dictionary is the trailer.
PdfResult<XrefTable> parse_xref_stream(const ByteSource& source, std::uint64_t offset);

}  // namespace pdf_kolim
