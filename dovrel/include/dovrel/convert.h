#pragma once
// The converter's front door: which format a document is in, which reader
// turns it into a DocumentModel, and the hand-off of PDFs to the triage
// engine, whose Markdown comes back unchanged.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dovrel/error.h"
#include "dovrel/format.h"
#include "dovrel/model.h"
#include "platform/io_error.h"

namespace dovrel {

// ---- the PDF triage engine, as far as the PDF lane reads it -----------------

enum class PdfType : std::uint8_t { TextBased = 0, Scanned = 1, ImageBased = 2, Mixed = 3 };
std::string_view pdf_type_name(PdfType type);

struct PdfTriageResult {
  std::vector<std::uint32_t> pages_needing_ocr;  // 1-based
  std::uint32_t page_count = 0;
  PdfType pdf_type = PdfType::TextBased;
  bool broken_font_encodings = false;
  std::optional<std::string> markdown;
};

struct PdfTriageError {
  enum class Kind : std::uint8_t { Io, Parse, Encrypted, InvalidStructure, NotPdf };
  Kind kind = Kind::Parse;
  std::string text;         // Parse: the message; NotPdf: the reason
  platform::IoError io;     // Io
};

using PdfTriageOutcome = std::expected<PdfTriageResult, PdfTriageError>;

// The engine's whole-document pass and its page-subset pass (0-based page
// indices in, 1-based page numbers out), both with its default options.
struct PdfTriage {
  PdfTriageOutcome (*process_pdf)(std::string_view data) = nullptr;
  PdfTriageOutcome (*process_pdf_pages)(std::string_view data, std::span<const std::uint32_t> pages) = nullptr;
  bool available() const { return process_pdf != nullptr && process_pdf_pages != nullptr; }
};

// ---- the readers ------------------------------------------------------------

using Reader = DocResult<DocumentModel> (*)(std::string_view data);
// A reader that writes its Markdown without building the model: the same
// text as rendering its model, for formats whose models can be very large.
using MarkdownReader = DocResult<std::string> (*)(std::string_view data);

// One entry per reader; a null entry is a reader this build does not have.
// Each reader issue fills its row of the built-in table; tests pass tables
// of their own.
struct Readers {
  Reader doc = nullptr;          // Word 97
  Reader docx = nullptr;         // DOCX, DOCM
  Reader odf = nullptr;          // ODT, ODS, ODP: the package tells which
  Reader ppt = nullptr;
  Reader pptx = nullptr;
  Reader rtf = nullptr;          // also Doc data that begins with "{\rtf"
  Reader epub = nullptr;
  Reader spreadsheet = nullptr;  // XLS, XLSX, XLSM, XLSB: picks the container itself
  Reader csv = nullptr;
  MarkdownReader csv_markdown = nullptr;  // optional: the CSV row straight to Markdown
  MarkdownReader spreadsheet_markdown = nullptr;  // optional: the spreadsheet row straight to Markdown
  PdfTriage pdf;
};

// The readers built into this library.
const Readers& builtin_readers();

// The format a file-name extension (without its dot) names, ASCII case
// folded: "DOCX" and "docm" give Docx; "htm", "" and ".docx" give none.
std::optional<DocFormat> format_from_extension(std::string_view extension);

// The named format when there is one (the content is not examined),
// otherwise what detect() sees; nothing found is Unsupported.
DocResult<DocFormat> resolve_format(std::string_view data, std::optional<DocFormat> hint);

// Whether `readers` can take `data` as `format` (PDF: whether the triage
// engine is there).
bool reader_available(DocFormat format, std::string_view data, const Readers& readers = builtin_readers());

// The reader of a non-PDF format, its model or error unchanged.
DocResult<DocumentModel> convert(std::string_view data, DocFormat format, const Readers& readers = builtin_readers());

// The PDF lane: the triage engine's finished Markdown, NeedsOcr when the
// page-subset pass confirms pages that need OCR, or Unsupported when there
// is no text.
DocResult<std::string> pdf_to_markdown(std::string_view data, const Readers& readers = builtin_readers());

}  // namespace dovrel
