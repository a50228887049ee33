/*
 * Converts a document's bytes to text by choosing a lane, the engine that will read them, and
 * running it. convert_document settles the format first, then matches it with the requested
 * backend and the PDF-only arguments, then checks the input size, and only after that starts an
 * engine, so a refused call never reaches one. Each lane reports failure in its own way, and these
 * failures leave here as DocumentsError. run_lane_call builds on that result and reduces the
 * Markdown to plain text unless Markdown was asked for.
 */
#include "documents/dispatch.h"

#include <fmt/format.h>

#include "documents/source.h"
#include "platform/debug_text.h"
#include "text/markdown/markdown_plain.h"

namespace krel::documents {

std::string_view backend_name(Backend b) {
  switch (b) {
    case Backend::Auto: return "auto";
    case Backend::Kolim: return "kolim";
    case Backend::Dovrel: return "dovrel";
  }
  return "auto";
}

namespace {

// Names the engine for the input ceiling message, where it can differ from the backend name: the
// Office lane is chosen by backend "kolim" but reads "office_kolim".
std::string_view lane_engine_name(Lane lane) {
  switch (lane) {
    case Lane::Office: return "office_kolim";
    case Lane::Dovrel: return "dovrel";
    case Lane::Html: return "vornet";
    case Lane::Pdf: break;
  }
  return "pdf_kolim";
}

// Takes the failure by value so its text or io part can be moved out. Only the two io kinds carry
// their cause in f.io; the others use f.text, and a page selection failure keeps its own error
// category.
DocumentsError pdf_lane_error_to_documents_error(PdfLaneFailure f) {
  switch (f.kind) {
    case PdfLaneFailure::Kind::PageSelection: return DocumentsError::pages_refused(std::move(f.text));
    case PdfLaneFailure::Kind::EngineIo:
    case PdfLaneFailure::Kind::SourceIo: return DocumentsError::from_io(std::move(f.io));
    default: return DocumentsError::msg(std::move(f.text));
  }
}

// Refuses pages= and password= for a format other than PDF.
std::optional<DocumentsError> refuse_pdf_only_arguments(SourceFormat format, const PageSelection& pages,
                                                        const DispatchOptions& options) {
  std::string quoted = fmt::format("\"{}\"", canonical_format_name(format));
  // Pages are tested before the password, so a call that gives both is told about pages.
  if (pages) return DocumentsError::pages_refused("pages= applies to PDF documents only, not " + quoted);
  // Two tests are needed: the option may be absent, or present but holding no password, which
  // counts as none.
  if (options.password && *options.password)
    return DocumentsError::msg("password= applies to PDF documents only, not " + quoted);
  return std::nullopt;
}

// Character references are decoded, and trailing hard-break backslashes
// dropped, only in the multi-format converter's Markdown.
std::string to_plain_text(std::string markdown, Lane lane) {
  return markdown_to_plain_text(markdown, lane == Lane::Dovrel);
}

}  // namespace

std::expected<Converted, DocumentsError> convert_document(DocumentBytes bytes,
                                                          const std::optional<std::string>& path_text,
                                                          std::optional<std::string_view> format_name,
                                                          Backend backend, const PageSelection& pages,
                                                          const DispatchOptions& options) {
  // A zero budget is refused before the format is resolved, so this error wins over an unknown
  // format.
  if (options.budget && *options.budget == 0) return std::unexpected(DocumentsError::msg("max_bytes must be positive"));
  auto resolved = resolve_document_format(bytes.view(), path_text, format_name);
  if (!resolved) return std::unexpected(std::move(resolved.error()));
  const SourceFormat format = *resolved;
  const bool has_password = options.password && *options.password;

  // Left unset here: each case below must either assign it or return.
  Lane lane;
  switch (format) {
    case SourceFormat::Pdf:
      // Page selection and passwords work only in the PDF lane, so either one rules out the Dovrel
      // backend. Auto and Kolim both lead to that lane.
      if (pages) {
        if (backend == Backend::Dovrel)
          return std::unexpected(
              DocumentsError::pages_refused("pages= requires the pdf_kolim lane (backend='auto' or 'kolim')"));
        lane = Lane::Pdf;
      } else if (has_password) {
        if (backend == Backend::Dovrel)
          return std::unexpected(DocumentsError::msg(
              "password= requires the pdf_kolim lane (backend='auto' or 'kolim'); dovrel's PDF reader takes no "
              "password"));
        lane = Lane::Pdf;
      } else {
        lane = backend == Backend::Dovrel ? Lane::Dovrel : Lane::Pdf;
      }
      break;
    case SourceFormat::Html:
      // HTML has a single engine that no backend name selects, so even an explicit Kolim or Dovrel
      // is refused.
      if (backend != Backend::Auto)
        return std::unexpected(DocumentsError::unsupported_backend("html", std::string(backend_name(backend))));
      if (auto e = refuse_pdf_only_arguments(format, pages, options)) return std::unexpected(std::move(*e));
      lane = Lane::Html;
      break;
    case SourceFormat::Rtf:
    case SourceFormat::Odt:
    case SourceFormat::Ods:
    case SourceFormat::Odp:
    case SourceFormat::Epub:
    case SourceFormat::Csv:
      // Only the Dovrel lane reads these formats, so Auto and Dovrel give the same result.
      if (backend == Backend::Kolim)
        return std::unexpected(
            DocumentsError::unsupported_backend(std::string(canonical_format_name(format)), "kolim"));
      if (auto e = refuse_pdf_only_arguments(format, pages, options)) return std::unexpected(std::move(*e));
      lane = Lane::Dovrel;
      break;
    // Auto means Dovrel here, while for PDF it means the PDF lane. A format added to the enum
    // without its own case would land here too.
    default:  // doc, docx, spreadsheet, ppt, pptx
      lane = backend == Backend::Kolim ? Lane::Office : Lane::Dovrel;
      if (auto e = refuse_pdf_only_arguments(format, pages, options)) return std::unexpected(std::move(*e));
      break;
  }

  // This limit applies only when the caller set no budget; any budget switches it off.
  if (lane == Lane::Pdf && !options.budget && bytes.size() > kMaxInputRead)
    return std::unexpected(DocumentsError::msg(pdf_backstop_message()));
  if (lane != Lane::Pdf) {
    // A budget replaces the lane's ceiling in both directions, so it can lower the limit as well
    // as raise it. An input of exactly the ceiling passes: with a budget of 1000, 1000 bytes are
    // accepted and 1001 refused.
    std::uint64_t ceiling = options.budget ? *options.budget : kLaneCeiling;
    if (bytes.size() > ceiling)
      return std::unexpected(DocumentsError::msg(fmt::format(
          "the document is {} and the {} engine lane's input ceiling is {} (that lane amplifies input into resident "
          "memory at a measured multiple — 2026-09-09: ~146x worst case on dovrel's delimiter formats, ~4100x on a "
          "zip-bombed office_kolim container): split the file, or pass a larger max_bytes",
          size_text(bytes.size()), lane_engine_name(lane), size_text(ceiling))));
  }

  // Must come before the switch, because the PDF and Office lanes move the bytes away and the view
  // would no longer hold the document.
  const std::string_view name = format_name_for_bytes(format, bytes.view());
  switch (lane) {
    case Lane::Pdf: {
      static const Password kNoPassword;
      auto r = convert_pdf_worker(std::move(bytes).take(), pages, options.password ? *options.password : kNoPassword);
      if (!r) return std::unexpected(pdf_lane_error_to_documents_error(std::move(r.error())));
      return Converted{name, lane, std::move(*r)};
    }
    case Lane::Office: {
      auto r = office_lane(std::move(bytes).take(), format);
      if (!r) return std::unexpected(DocumentsError::msg(std::move(r.error())));
      return Converted{name, lane, std::move(*r)};
    }
    // This lane and the HTML one only borrow a view, so bytes must stay alive until the call
    // returns.
    case Lane::Dovrel: {
      auto r = run_dovrel_lane(bytes.view(), to_doc_format(format));
      if (!r) return std::unexpected(std::move(r.error()));
      return Converted{name, lane, std::move(*r)};
    }
    case Lane::Html: {
      auto r = html_lane(bytes.view());
      if (!r) return std::unexpected(DocumentsError::msg(std::move(r.error())));
      return Converted{name, lane, std::move(*r)};
    }
  }
  // Each of the four lanes returns inside the switch, so this is reached only by a value outside
  // the enum.
  return std::unexpected(DocumentsError::msg("unreachable lane"));
}

std::expected<Converted, DocumentsError> run_lane_call(Operation op, DocumentBytes bytes,
                                                       const std::optional<std::string>& path_text,
                                                       std::optional<std::string_view> format_name, Backend backend,
                                                       const PageSelection& pages, const DispatchOptions& options) {
  auto r = convert_document(std::move(bytes), path_text, format_name, backend, pages, options);
  // Errors and Markdown results pass through unchanged; any other operation gets plain text.
  if (!r || op == Operation::Markdown) return r;
  // Moving the text out leaves r->lane intact, and the lane decides how the Markdown is reduced.
  r->text = to_plain_text(std::move(r->text), r->lane);
  return r;
}

}  // namespace krel::documents
