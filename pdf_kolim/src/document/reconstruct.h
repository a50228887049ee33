#pragma once
// Rebuilding cross-reference data of a damaged file from the file itself:
// the object headers it contains, its trailer dictionaries, and when those
// lead nowhere a catalog (and page-tree root) made up in memory.
#include <cstdint>
#include <string_view>
#include <vector>

#include "pdf_kolim/document.h"

namespace pdf_kolim::document_detail {

inline constexpr std::string_view kReconstructionTarget = "pdf_kolim::xref_reconstruction";

// Objects one catalog or page search reads: the lowest object numbers.
inline constexpr std::size_t kRecoveryScanObjects = 4096;
// Text one recovery read may take before the object counts as too large.
inline constexpr std::uint64_t kRecoveryObjectBytes = 1'048'576;
// Text all recovery reads of one rebuild may take together: a base plus a
// multiple of the file size. Reads of separate objects never come near it.
inline constexpr std::uint64_t kRecoveryReadBudgetBase = 64ull * 1024 * 1024;
inline constexpr std::uint64_t kRecoveryReadBudgetPerFileByte = 4;
// Trailer candidates: the window that decides nearly every one, the window
// an undecided one is read again from, and the bytes all such rereads of one
// rebuild may take, so a file of nested "trailer<<" cannot make the search
// quadratic.
inline constexpr std::size_t kTrailerFirstWindow = 4096;
inline constexpr std::size_t kTrailerCandidateBytes = 1'048'576;
inline constexpr std::uint64_t kTrailerSearchBudget = 64ull * 1024 * 1024;

struct HeaderScan {
  XrefTable table;             // every entry uncompressed and in use
  std::uint64_t accepted = 0;  // accepted headers, repeated numbers included
};

// Every "N G obj" of the buffer whose next non-blank byte can start an
// object body; a later header of a number replaces an earlier one.
HeaderScan scan_object_headers(std::string_view buffer);
// The same scan over [from, to) only, walking every byte forward; the
// scan above gives what this gives over the whole buffer.
void scan_headers_between(std::string_view buffer, std::size_t from, std::size_t to, HeaderScan& scan);

struct TrailerChoice {
  Object trailer;
  std::vector<ScannedObject> synthesized;
};

// The last trailer written with /Root, or a minimal one over a catalog
// found or made up from the objects the scan found.
PdfResult<TrailerChoice> find_reconstruction_trailer(std::string_view buffer, const ByteSource& source,
                                                     const XrefTable& table);

// The object whose header starts at `offset`, read up to the end of the
// line holding its "endobj" (at most kRecoveryObjectBytes).
PdfResult<Object> load_object_for_recovery(const ByteSource& source, std::uint64_t offset);

// A non-empty dictionary (or stream dictionary) with /Type /Catalog.
bool is_catalog_dict(const Object& object);
// << /Type /Catalog /Pages id gen R >>
Dictionary synthesize_catalog(std::uint32_t pages_id, std::uint16_t pages_gen);

// Whether "N G obj" stands at the entry's offset (compressed entries pass
// unread; a missing entry fails).
bool probe_object_header(const ByteSource& source, const XrefTable& table, std::uint32_t number);

// Object number to the offset of its first header at a line start.
PdfDocument::OffsetMap scan_line_start_headers(std::string_view buffer);

}  // namespace pdf_kolim::document_detail
