// The PDF lane: the triage engine converts, and pages it finds scanned are
// checked once more on their own before the document is refused for OCR.
#include <fmt/format.h>

#include "dovrel/convert.h"
#include "platform/log.h"
#include "platform/unicode_props.h"

namespace dovrel {
namespace {

constexpr std::string_view kTarget = "dovrel::formats::pdf";

// Takes the error by value so that its I/O detail or text can be moved into the result. Apart from
// I/O and encryption failures, every kind becomes malformed; a NotPdf text is kept behind a
// prefix.
DocError map_pdf_error(PdfTriageError error) {
  switch (error.kind) {
    case PdfTriageError::Kind::Io: return DocError::io(std::move(error.io));
    case PdfTriageError::Kind::Parse: return DocError::malformed(std::move(error.text));
    case PdfTriageError::Kind::Encrypted: return DocError::encrypted();
    case PdfTriageError::Kind::InvalidStructure: return DocError::malformed("invalid PDF structure");
    case PdfTriageError::Kind::NotPdf: return DocError::malformed(fmt::format("not a PDF: {}", error.text));
  }
  return DocError::malformed(std::move(error.text));
}

}  // namespace

std::string_view pdf_type_name(PdfType type) {
  switch (type) {
    case PdfType::TextBased: return "TextBased";
    case PdfType::Scanned: return "Scanned";
    case PdfType::ImageBased: return "ImageBased";
    case PdfType::Mixed: return "Mixed";
  }
  return "TextBased";
}

DocResult<std::string> pdf_to_markdown(std::string_view data, const Readers& readers) {
  const PdfTriage& triage = readers.pdf;
  if (!triage.available())
    return std::unexpected(DocError::unsupported("the PDF triage engine is not built into this release"));
  auto whole = triage.process_pdf(data);
  if (!whole) return std::unexpected(map_pdf_error(std::move(whole.error())));

  // The engine lists pages from 1 but takes indices from 0, so pages {3, 7} go back as {2, 6}. The
  // second pass is only a check: its text is dropped, and when it lists no page for OCR the first
  // pass supplies the result.
  if (!whole->pages_needing_ocr.empty()) {
    std::vector<std::uint32_t> indices;
    indices.reserve(whole->pages_needing_ocr.size());
    // Page 0 is no page the engine lists; it is kept rather than wrapped.
    for (std::uint32_t page : whole->pages_needing_ocr) indices.push_back(page == 0 ? 0 : page - 1);
    auto subset = triage.process_pdf_pages(data, indices);
    if (!subset) return std::unexpected(map_pdf_error(std::move(subset.error())));
    // One page still listed refuses the whole document, even if other pages have text. The page
    // count comes from the first pass, which was given the entire file.
    if (!subset->pages_needing_ocr.empty())
      return std::unexpected(DocError::needs_ocr(std::move(subset->pages_needing_ocr), whole->page_count));
  }

  if (whole->broken_font_encodings)
    LOG_WARN(kTarget, "broken font encodings detected; extracted text may be garbled");

  // Text made of white space alone counts as none and falls through to the unsupported error,
  // which reports the PDF type and page count.
  if (whole->markdown && !platform::unicode::trim_white_space(*whole->markdown).empty()) {
    std::string markdown = std::move(*whole->markdown);
    if (!markdown.ends_with('\n')) markdown += '\n';
    return markdown;
  }
  return std::unexpected(DocError::unsupported(fmt::format("PDF has no extractable text ({}, {} pages)",
                                                           pdf_type_name(whole->pdf_type), whole->page_count)));
}

}  // namespace dovrel
