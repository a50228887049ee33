#pragma once
// The document front's format vocabulary and the resolution of a
// document's format from a name, its content or its path.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "documents/errors.h"
#include "dovrel/convert.h"
#include "dovrel/format.h"

namespace krel::documents {

enum class SourceFormat : std::uint8_t {
  Pdf = 0,
  Html = 1,
  Doc = 2,
  Docx = 3,
  Spreadsheet = 4,
  Ppt = 5,
  Pptx = 6,
  Rtf = 7,
  Odt = 8,
  Ods = 9,
  Odp = 10,
  Epub = 11,
  Csv = 12,
};

enum class Backend : std::uint8_t { Auto, Kolim, Dovrel };

// The multi-format converter's format byte.
using DocFormat = dovrel::DocFormat;

inline constexpr std::uint64_t kMaxInputRead = 536'870'912;   // PDF lane backstop
inline constexpr std::uint64_t kLaneCeiling = 33'554'432;     // metered lanes' default
inline constexpr std::size_t kReadStep = 65'536;

std::optional<SourceFormat> parse_format_name(std::string_view text);
std::optional<SourceFormat> detect_format(std::string_view bytes);
// The answer of sniff(): a canonical name, or nullopt.
std::optional<std::string_view> format_name(std::string_view bytes);
std::string_view canonical_format_name(SourceFormat f);
// "xls" for compound-file bytes, "xlsx" otherwise; other codes by their name.
std::string_view format_name_for_bytes(SourceFormat f, std::string_view bytes);
DocFormat to_doc_format(SourceFormat f);
std::optional<SourceFormat> from_doc_format(DocFormat f);
using dovrel::format_from_extension;

std::expected<SourceFormat, DocumentsError> resolve_document_format(std::string_view bytes,
                                                                    const std::optional<std::string>& path_text,
                                                                    std::optional<std::string_view> format_name);
std::uint64_t read_ceiling_for(std::string_view head, const std::optional<std::string>& path_text,
                               std::optional<std::string_view> format_name, Backend backend, std::uint64_t backstop);

// Whether the pair is routed to the PDF engine lane.
bool is_pdf_lane(SourceFormat f, Backend b);

bool has_ole2_signature(std::string_view bytes);

}  // namespace krel::documents
