#include "documents/lanes.h"

#include <fmt/format.h>

namespace krel::documents {

std::string lane_not_built_message(std::string_view format_name, std::string_view engine) {
  return fmt::format("unsupported format \"{}\": the {} engine lane is not built into this release", format_name,
                     engine);
}

namespace {
PdfLaneFailure pdf_not_built() { return {PdfLaneFailure::Kind::LaneMessage, lane_not_built_message("pdf", "pdf_kolim"), {}}; }
}  // namespace

std::expected<std::string, std::string> html_lane(std::string_view) {
  return std::unexpected(lane_not_built_message("html", "vornet"));
}

std::expected<std::string, std::string> office_lane(std::string, SourceFormat format) {
  return std::unexpected(lane_not_built_message(canonical_format_name(format), "office_kolim"));
}

std::expected<std::string, DocumentsError> dovrel_lane(std::string_view, DocFormat format) {
  auto f = from_doc_format(format);
  return std::unexpected(DocumentsError::msg(lane_not_built_message(f ? canonical_format_name(*f) : "?", "dovrel")));
}

std::expected<std::string, PdfLaneFailure> convert_pdf_worker(std::string, const PageSelection&, const Password&) {
  return std::unexpected(pdf_not_built());
}

std::expected<std::uint64_t, PdfLaneFailure> pdf_page_count_worker(std::string, const Password&) {
  return std::unexpected(pdf_not_built());
}
std::expected<PdfExtractResult, PdfLaneFailure> pdf_extract_worker(std::string, const Password&) {
  return std::unexpected(pdf_not_built());
}
std::expected<PdfClassifyResult, PdfLaneFailure> pdf_classify_worker(std::string, const Password&) {
  return std::unexpected(pdf_not_built());
}
std::expected<std::vector<std::vector<std::string>>, PdfLaneFailure> pdf_link_uris_worker(std::string,
                                                                                         const Password&) {
  return std::unexpected(pdf_not_built());
}

}  // namespace krel::documents
