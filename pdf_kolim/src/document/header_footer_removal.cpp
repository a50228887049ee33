// Running headers, footers and artifacts removed from every later read of
// a document: tagged pagination artifacts first; without them, text that
// repeats at one place in the top or bottom band of enough pages.
#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "document/repeated_band_text.h"
#include "pdf_kolim/document.h"
#include "pdf_kolim/text_span.h"
#include "platform/log.h"
#include "platform/unicode_props.h"

namespace pdf_kolim {
namespace {

constexpr std::string_view kTarget = "pdf_kolim::document";
// Band edges as shares of the media box height.
constexpr float kHeaderShare = 0.85F;
constexpr float kFooterShare = 0.15F;

}  // namespace

PdfResult<void> PdfDocument::add_erase_rect(std::uint64_t index, const Rect& rect) {
  return add_erase_region(index, {rect.x, rect.y, rect.x + rect.width, rect.y + rect.height});
}

PdfResult<std::uint64_t> PdfDocument::remove_headers_footers(PageBand band, float threshold) {
  auto counted = page_count();
  if (!counted) return std::unexpected(std::move(counted.error()));
  const std::uint64_t n = *counted;
  std::uint64_t count = 0;
  const ArtifactType tagged = band == PageBand::Top ? ArtifactType::PaginationHeader : ArtifactType::PaginationFooter;

  for (std::uint64_t page = 0; page < n; ++page) {
    auto spans = extract_spans(page);
    if (!spans) return std::unexpected(std::move(spans.error()));
    for (const TextSpan& s : *spans) {
      if (s.artifact_type != tagged) continue;
      (void)add_erase_rect(page, s.bbox);
      ++count;
    }
  }
  if (count > 0) {
    LOG_INFO(kTarget, "Removed {} spec-compliant artifacts from {}", count,
             band == PageBand::Top ? "headers" : "footers");
    return count;
  }
  if (n < 2) return 0;

  const std::uint64_t required = required_pages(threshold, n);
  std::map<std::string, std::vector<BandOccurrence>> repeated;
  for (std::uint64_t page = 0; page < n; ++page) {
    auto media = page_media_box(page);
    if (!media) return std::unexpected(std::move(media.error()));
    const float height = (*media)[3] - (*media)[1];
    auto spans = extract_spans(page);
    if (!spans) return std::unexpected(std::move(spans.error()));
    for (const TextSpan& s : *spans) {
      const bool in_band = band == PageBand::Top ? s.bbox.y > kHeaderShare * height
                                                 : s.bbox.y + s.bbox.height < kFooterShare * height;
      if (!in_band) continue;
      if (s.artifact_type == ArtifactType::PaginationOther) {
        (void)add_erase_rect(page, s.bbox);
        ++count;
        continue;
      }
      const std::string_view text = platform::unicode::trim_white_space(s.text);
      if (!is_comparable_band_text(text)) continue;
      repeated[std::string(text)].push_back({page, s.bbox});
    }
  }

  for (const BandOccurrence& o : repeated_band_occurrences(repeated, required)) {
    (void)add_erase_rect(o.page, o.box);
    ++count;
  }
  return count;
}

PdfResult<std::uint64_t> PdfDocument::remove_artifacts(float threshold) {
  if (!(threshold >= 0.0F && threshold <= 1.0F))
    return std::unexpected(PdfError::invalid_operation("Threshold must be between 0.0 and 1.0"));
  auto headers = remove_headers_footers(PageBand::Top, threshold);
  if (!headers) return headers;
  auto footers = remove_headers_footers(PageBand::Bottom, threshold);
  if (!footers) return footers;
  return *headers + *footers;
}

}  // namespace pdf_kolim
