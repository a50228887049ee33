/*
 * Chooses the reader for a document and runs it. A caller settles the format with
 * format_from_extension or resolve_format, may ask reader_available whether it can be read, and
 * then calls convert. Both of these rely on reader_for, except for PDF, which has no reader row.
 */
#include "dovrel/convert.h"

#include "dovrel/detect.h"
#include "platform/ascii.h"

namespace dovrel {
namespace {

bool looks_like_rtf(std::string_view data) { return data.size() >= 5 && data.starts_with("{\\rtf"); }

// The reader row that takes `data` as `format`; null for PDF and for a row
// this build leaves empty.
Reader reader_for(DocFormat format, std::string_view data, const Readers& readers) {
  switch (format) {
    // Content overrides the name here: RTF saved under a .doc name arrives as Doc, and bytes
    // starting with {\rtf go to the RTF reader.
    case DocFormat::Doc: return looks_like_rtf(data) ? readers.rtf : readers.doc;
    case DocFormat::Docx: return readers.docx;
    case DocFormat::Odt:
    case DocFormat::Ods:
    case DocFormat::Odp: return readers.odf;
    case DocFormat::Pdf: return nullptr;
    case DocFormat::Ppt: return readers.ppt;
    case DocFormat::Pptx: return readers.pptx;
    case DocFormat::Rtf: return readers.rtf;
    case DocFormat::Epub: return readers.epub;
    case DocFormat::Spreadsheet: return readers.spreadsheet;
    case DocFormat::Csv: return readers.csv;
  }
  return nullptr;
}

}  // namespace

// Expects the extension without its dot: "DOCX" gives Docx, while ".docx" finds nothing. The table
// keys must stay lower case, since only the argument is lowered.
std::optional<DocFormat> format_from_extension(std::string_view extension) {
  static constexpr std::pair<std::string_view, DocFormat> kTable[] = {
      {"doc", DocFormat::Doc},          {"docx", DocFormat::Docx},        {"docm", DocFormat::Docx},
      {"odt", DocFormat::Odt},          {"pdf", DocFormat::Pdf},          {"ppt", DocFormat::Ppt},
      {"pps", DocFormat::Ppt},          {"pot", DocFormat::Ppt},          {"pptx", DocFormat::Pptx},
      {"pptm", DocFormat::Pptx},        {"ppsx", DocFormat::Pptx},        {"ppsm", DocFormat::Pptx},
      {"rtf", DocFormat::Rtf},          {"epub", DocFormat::Epub},        {"xls", DocFormat::Spreadsheet},
      {"xlsx", DocFormat::Spreadsheet}, {"xlsm", DocFormat::Spreadsheet}, {"xlsb", DocFormat::Spreadsheet},
      {"ods", DocFormat::Ods},          {"odp", DocFormat::Odp},          {"csv", DocFormat::Csv},
  };
  const std::string lowered = platform::ascii::lowered(extension);
  for (const auto& [name, format] : kTable)
    if (lowered == name) return format;
  return std::nullopt;
}

// A hint is returned without a look at the data, so a wrong one is not caught here. Detection
// never yields Csv, so CSV input needs the hint.
DocResult<DocFormat> resolve_format(std::string_view data, std::optional<DocFormat> hint) {
  if (hint) return *hint;
  if (auto found = detect(data)) return *found;
  return std::unexpected(DocError::unsupported("unrecognized file content: name the format explicitly"));
}

bool reader_available(DocFormat format, std::string_view data, const Readers& readers) {
  if (format == DocFormat::Pdf) return readers.pdf.available();
  return reader_for(format, data, readers) != nullptr;
}

DocResult<DocumentModel> convert(std::string_view data, DocFormat format, const Readers& readers) {
  // Tested before the lookup, which gives null for PDF and would lead to the less helpful message
  // below.
  if (format == DocFormat::Pdf)
    return std::unexpected(
        DocError::unsupported("PDF converts directly to Markdown; use to_markdown or to_markdown_bytes"));
  const Reader reader = reader_for(format, data, readers);
  if (!reader) return std::unexpected(DocError::unsupported("no reader for this format is built into this release"));
  return reader(data);
}

}  // namespace dovrel
