/*
 * Runs the engines that produce the text, one function for each lane, and turns their failures
 * into the types that the callers report. HTML goes through vornet, the other multi-format input
 * through dovrel, and PDF work through the templates of pdf_lane.h, which reach the engine by way
 * of the static functions of KolimEngine. The office lane answers with a refusal. Results and
 * errors are plain values without Python objects, so these functions can run without the
 * interpreter lock.
 */
#include "documents/lanes.h"

#include <fmt/format.h>

#include "documents/pdf_lane.h"
#include "dovrel/markdown.h"
#include "pdf_kolim/annotations.h"
#include "pdf_kolim/conversion_options.h"
#include "pdf_kolim/document.h"
#include "pdf_kolim/page_classification.h"
#include "platform/utf8.h"
#include "vornet/convert.h"

namespace krel::documents {

std::string lane_not_built_message(std::string_view format_name, std::string_view engine) {
  return fmt::format("unsupported format \"{}\": the {} engine lane is not built into this release", format_name,
                     engine);
}

namespace {
// The PDF engine as the lane calls it (see pdf_lane.h).
template <typename Doc = pdf_kolim::PdfDocument>
struct KolimEngine {
  using Document = Doc;
  // The bytes are moved into the document, which saves a second copy of a file that may be
  // hundreds of megabytes long.
  static PdfResult<std::unique_ptr<Doc>> from_bytes(std::string bytes) { return Doc::from_bytes(std::move(bytes)); }
  static bool is_encrypted(Doc& d) { return d.is_encrypted(); }
  static PdfResult<bool> authenticate(Doc& d, std::string_view password) { return d.authenticate(password); }
  static bool is_unlocked(Doc& d) { return d.is_unlocked(); }
  static PdfResult<std::uint64_t> page_count(Doc& d) {
    auto count = d.page_count();
    if (!count) return std::unexpected(std::move(count.error()));
    return static_cast<std::uint64_t>(*count);
  }
  static std::uint64_t page_count_or_zero(Doc& d) { return d.page_count_or_zero(); }
  // The lane returns text only; the document's warnings are never read.
  static pdf_kolim::ConversionOptions lane_options() {
    pdf_kolim::ConversionOptions options;
    options.scan_warnings = false;
    return options;
  }
  static PdfResult<std::string> to_markdown(Doc& d, std::uint64_t page) { return d.to_markdown(page, lane_options()); }
  static PdfResult<std::string> to_markdown_all(Doc& d) { return d.to_markdown_all(lane_options()); }
  static PdfResult<std::string> extract_text(Doc& d, std::uint64_t page) { return d.extract_text_default(page); }
  static PdfResult<std::vector<LaneAnnotation>> annotations(Doc& d, std::uint64_t page) {
    auto read = d.get_annotations(page);
    if (!read) return std::unexpected(std::move(read.error()));
    std::vector<LaneAnnotation> out;
    out.reserve(read->size());
    for (const pdf_kolim::PageAnnotation& a : *read) {
      // One entry is kept for each annotation, links or not, in the order read. The uri stays
      // unset when there is no action or the action has no URI, so the caller has to test both
      // fields.
      LaneAnnotation lane;
      lane.is_link = a.subtype == pdf_kolim::AnnotationSubtype::Link;
      if (a.action)
        if (const std::string* uri = a.action->uri()) lane.uri = *uri;
      out.push_back(std::move(lane));
    }
    return out;
  }
  static PdfResult<LaneClassification> classify_document(Doc& d) {
    auto classified = d.classify_document();
    if (!classified) return std::unexpected(std::move(classified.error()));
    LaneClassification out;
    out.page_kinds.reserve(classified->pages.size());
    // The enum's numeric values travel on as bytes, and the Python module turns them into names by
    // position. Reordering PageKind would therefore change the names that users see.
    for (pdf_kolim::PageKind k : classified->pages) out.page_kinds.push_back(static_cast<std::uint8_t>(k));
    out.pages_needing_ocr = std::move(classified->pages_needing_ocr);
    return out;
  }
};

}  // namespace

std::expected<std::string, std::string> html_lane(std::string_view bytes) {
  // The byte order mark is an encoding mark and not part of the page, so it is dropped before the
  // converter can take it for text.
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  // Valid UTF-8 is converted in place; only damaged text is copied.
  std::string repaired;
  if (!platform::utf8::is_valid(bytes)) {
    // bytes becomes a view into repaired, which is why repaired is declared outside this block: it
    // must live until the conversion is done.
    repaired = platform::utf8::decode_lossy(bytes);
    bytes = repaired;
  }
  vornet::HtmlOptions options;
  options.extract_metadata = false;
  auto result = vornet::convert(bytes, options);
  if (!result) return std::unexpected("vornet: " + result.error().display());
  // A conversion can succeed and still carry no content; this check must come before the
  // dereference below.
  if (!result->content) return std::unexpected(std::string("vornet: no content"));
  return std::move(*result->content);
}

// Refuses whatever it is given, without reading the bytes. For Docx the message begins:
// unsupported format "docx": the office_kolim engine lane.
std::expected<std::string, std::string> office_lane(std::string, SourceFormat format) {
  return std::unexpected(lane_not_built_message(canonical_format_name(format), "office_kolim"));
}

std::expected<std::string, dovrel::DocError> dovrel_lane(std::string_view bytes, DocFormat format,
                                                         const dovrel::Readers& readers) {
  // The format that comes back, not the requested one, picks the branch. PDF has its own
  // converter, CSV and spreadsheets use a direct Markdown reader when the table supplies one, and
  // all else is parsed into a model and then rendered. A null reader pointer is no error; it leads
  // to the model route.
  auto resolved = dovrel::resolve_format(bytes, format);
  if (!resolved) return std::unexpected(std::move(resolved.error()));
  if (*resolved == DocFormat::Pdf) return dovrel::pdf_to_markdown(bytes, readers);
  if (*resolved == DocFormat::Csv && readers.csv_markdown != nullptr) return readers.csv_markdown(bytes);
  if (*resolved == DocFormat::Spreadsheet && readers.spreadsheet_markdown != nullptr)
    return readers.spreadsheet_markdown(bytes);
  auto model = dovrel::convert(bytes, *resolved, readers);
  if (!model) return std::unexpected(std::move(model.error()));
  return dovrel::render_markdown(*model);
}

DocumentsError doc_error_to_documents_error(dovrel::DocError error) {
  if (const auto* ocr = error.get_if<dovrel::DocError::NeedsOcr>()) {
    std::vector<std::uint32_t> pages;
    pages.reserve(ocr->pages.size());
    // The converter counts pages from 1 and Python callers count from 0, so pages 1 and 3 become 0
    // and 2. A page 0 stays 0, as subtracting would wrap the unsigned value to 4294967295.
    for (std::uint32_t page : ocr->pages) pages.push_back(page == 0 ? 0 : page - 1);
    return DocumentsError::needs_ocr(std::move(pages), ocr->page_count);
  }
  if (const auto* io = error.get_if<dovrel::DocError::Io>()) return DocumentsError::from_io(io->error);
  return DocumentsError::msg(error.display());
}

std::expected<std::string, DocumentsError> run_dovrel_lane(std::string_view bytes, DocFormat format,
                                                           const dovrel::Readers& readers) {
  // Availability is asked before converting, so that a format without a reader gets the "not
  // built" message instead of an error from inside the converter. The "?" stands in when the
  // format byte has no SourceFormat.
  if (!dovrel::reader_available(format, bytes, readers)) {
    auto f = from_doc_format(format);
    return std::unexpected(
        DocumentsError::msg(lane_not_built_message(f ? canonical_format_name(*f) : "?", "dovrel")));
  }
  auto markdown = dovrel_lane(bytes, format, readers);
  if (!markdown) return std::unexpected(doc_error_to_documents_error(std::move(markdown.error())));
  return std::move(*markdown);
}

std::expected<std::string, PdfLaneFailure> convert_pdf_worker(std::string bytes, const PageSelection& pages,
                                                              const Password& password) {
  // Like the four functions below, this binds a template of pdf_lane.h to the real engine. The
  // bytes are taken by value and moved on, so the caller gives them up.
  return convert_pdf_member<KolimEngine<>>(std::move(bytes), pages, password);
}

std::expected<std::uint64_t, PdfLaneFailure> pdf_page_count_worker(std::string bytes, const Password& password) {
  return pdf_page_count_member<KolimEngine<>>(std::move(bytes), password);
}
std::expected<PdfExtractResult, PdfLaneFailure> pdf_extract_worker(std::string bytes, const Password& password) {
  return pdf_extract_member<KolimEngine<>>(std::move(bytes), password);
}
std::expected<PdfClassifyResult, PdfLaneFailure> pdf_classify_worker(std::string bytes, const Password& password) {
  return pdf_classify_member<KolimEngine<>>(std::move(bytes), password);
}
std::expected<std::vector<std::vector<std::string>>, PdfLaneFailure> pdf_link_uris_worker(std::string bytes,
                                                                                         const Password& password) {
  return pdf_link_uris_member<KolimEngine<>>(std::move(bytes), password);
}

}  // namespace krel::documents
