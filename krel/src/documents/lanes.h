#pragma once
// The engine lanes behind the dispatcher. Each lane whose engine is not in
// this build answers with a refusal naming the format as unsupported.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "documents/errors.h"
#include "documents/format.h"
#include "dovrel/convert.h"
#include "dovrel/error.h"
#include "platform/secret.h"

namespace krel::documents {

using PageSelection = std::optional<std::vector<std::uint64_t>>;
using Password = std::optional<platform::SecretString>;

enum class Lane : std::uint8_t { Pdf = 0, Office = 1, Dovrel = 2, Html = 3 };

// The refusal of a lane whose engine is not built.
std::string lane_not_built_message(std::string_view format_name, std::string_view engine);

// Markdown, or a message (raised as ValueError).
std::expected<std::string, std::string> html_lane(std::string_view bytes);
std::expected<std::string, std::string> office_lane(std::string bytes, SourceFormat format);
// The multi-format lane: Markdown, or the converter's error unchanged.
std::expected<std::string, dovrel::DocError> dovrel_lane(std::string_view bytes, DocFormat format,
                                                         const dovrel::Readers& readers = dovrel::builtin_readers());
// NeedsOcr with 0-based pages, Io as it is, any other kind as its text.
DocumentsError doc_error_to_documents_error(dovrel::DocError error);
// What the dispatcher runs: the lane, or the "not built" refusal for a
// format whose reader this build lacks.
std::expected<std::string, DocumentsError> run_dovrel_lane(std::string_view bytes, DocFormat format,
                                                           const dovrel::Readers& readers = dovrel::builtin_readers());
std::expected<std::string, PdfLaneFailure> convert_pdf_worker(std::string bytes, const PageSelection& pages,
                                                              const Password& password);

// The PDF-only road.
struct PdfExtractResult {
  std::vector<std::string> page_texts;
  std::string markdown;
};
struct PdfClassifyResult {
  std::vector<std::uint8_t> page_kinds;
  std::vector<std::uint64_t> pages_needing_ocr;
  std::uint64_t page_count = 0;
};
std::expected<std::uint64_t, PdfLaneFailure> pdf_page_count_worker(std::string bytes, const Password& password);
std::expected<PdfExtractResult, PdfLaneFailure> pdf_extract_worker(std::string bytes, const Password& password);
std::expected<PdfClassifyResult, PdfLaneFailure> pdf_classify_worker(std::string bytes, const Password& password);
std::expected<std::vector<std::vector<std::string>>, PdfLaneFailure> pdf_link_uris_worker(std::string bytes,
                                                                                         const Password& password);

}  // namespace krel::documents
