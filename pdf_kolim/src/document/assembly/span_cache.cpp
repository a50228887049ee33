// The finished spans of a page through a cache of the 8 most recently used
// pages. The cache holds its own copy; every caller of extract_spans gets a
// copy of its own, and readers that only read may share the cache's.
#include "document/assembly/span_cache.h"

#include "document/assembly/marginal_marks.h"
#include "document/assembly/page_span_assembly.h"
#include "document/raw_spans.h"
#include "pdf_kolim/document.h"
#include "pdf_kolim/extractors/text_extractor.h"
#include "pdf_kolim/text_span.h"

namespace pdf_kolim {
namespace {

using SpanList = std::vector<TextSpan>;

struct PageSpanCache {
  PageCache<SpanList> pages{kPageCacheCapacity};
};

}  // namespace

PdfResult<std::vector<TextSpan>> PdfDocument::extract_spans(std::uint64_t index) {
  auto& cache = state<PageSpanCache>().pages;
  if (auto hit = cache.get(static_cast<std::size_t>(index))) return SpanList(*hit);
  // The page's content is read once for its spans and its characters.
  PdfResult<RawPageText> raw = RawPageText{};
  if (auto handed = take_handed_raw_spans(*this, index)) *raw = std::move(*handed);
  else raw = read_raw_page_text(*this, index);
  if (!raw) return std::unexpected(std::move(raw.error()));
  auto origins = std::move(raw->glyph_origins);
  auto finished = assemble_page_spans(*this, index, std::move(raw->spans), origins ? &*origins : nullptr);
  if (!finished) return finished;
  cache.put(static_cast<std::size_t>(index), std::make_shared<const SpanList>(*finished));
  return finished;
}

std::shared_ptr<const std::vector<TextSpan>> cached_page_spans(PdfDocument& doc, std::uint64_t page) {
  return doc.state<PageSpanCache>().pages.get(static_cast<std::size_t>(page));
}

void PdfDocument::forget_page_spans() { state<PageSpanCache>().pages.clear(); }

}  // namespace pdf_kolim
