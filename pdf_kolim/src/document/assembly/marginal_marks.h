#pragma once
// Page numbers and running headers and footers marked as pagination
// artifacts: a short number alone on its line in the top or bottom band,
// and margin texts that recur at nearly one place on enough pages that
// also carry body text (from an analysis of every page's raw spans, built
// once per document).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "document/raw_spans.h"
#include "document/spans/running_texts.h"
#include "pdf_kolim/error.h"
#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

class PdfDocument;

// Marginal key -> where the repeated text stands (sorted by x) and the
// first page it appears on. Empty for a one-page document or when nothing
// repeats.
struct MarginalAnalysis {
  std::unordered_map<std::string, RunningTextPositions> entries;
};

// The top and bottom 12 % of a page, and on a vertical page the left and
// right 12 % too.
struct PageBands {
  float width = 0;   // the media box's urx
  float height = 0;  // the media box's ury
  bool vertical = false;
  bool is_marginal(const Rect& box) const;
};

// More than half of the spans with non-blank text are written vertically.
bool is_vertical_page(const std::vector<TextSpan>& spans);

// The raw spans of the page being assembled when the analysis is first
// built, so that the build does not read that page again.
struct RequestedPage {
  std::uint64_t index = 0;
  const std::vector<TextSpan>* raw_spans = nullptr;
};

// Reads the raw spans of every page (the requested page's from `requested`);
// fails only when the page count does. The raw spans of the pages after the
// requested one, read with their characters' origins, are handed on to
// their first span request (take_handed_raw_spans) until the first page
// whose estimated size no longer fits in kRawHandoffBytes, so that a long
// document is not interpreted twice.
PdfResult<std::shared_ptr<const MarginalAnalysis>> build_marginal_analysis(PdfDocument& document,
                                                                           RequestedPage requested = {});
// A densely set page hands on about 90 KB (its span records, width lists
// and character origins): room for some 700 such pages, each of which past
// the room is interpreted twice.
inline constexpr std::size_t kRawHandoffBytes = std::size_t{64} << 20;
// The bytes a span list holds: records, texts and width lists.
std::size_t estimated_span_bytes(const std::vector<TextSpan>& spans);
// The same for a page's raw text, its character origins included.
std::size_t estimated_raw_text_bytes(const RawPageText& raw);

// The analysis of the document, built on first use and kept.
PdfResult<std::shared_ptr<const MarginalAnalysis>> marginal_analysis(PdfDocument& document,
                                                                     RequestedPage requested = {});
// Whether the analysis has been built.
bool has_marginal_analysis(PdfDocument& document);

// The raw text of `page` read while the analysis was built, taken out of
// the hand-off (each is served once); none when it was not kept.
std::optional<RawPageText> take_handed_raw_spans(PdfDocument& document, std::uint64_t page);

// Marks page numbers and repeated margin texts of one page through
// `artifact_type`; spans that already carry one are left alone.
void mark_marginal_spans(std::vector<TextSpan>& spans, std::uint64_t page_index, const PageBands& bands,
                         const MarginalAnalysis& analysis);

// The marking pass of page assembly: media box, analysis, marks. Fails only
// when the analysis cannot count the pages.
PdfResult<void> mark_running_texts(PdfDocument& document, std::uint64_t page_index, std::vector<TextSpan>& spans,
                                   const std::vector<TextSpan>* raw_spans = nullptr);

}  // namespace pdf_kolim
