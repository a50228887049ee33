// The finished spans of a page through a cache of the 8 most recently used
// pages. The cache holds its own copy; every caller of extract_spans gets a
// copy of its own, and readers that only read may share the cache's.
#include "document/assembly/span_cache.h"

#include <atomic>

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

// The cache's copy of `spans`. The list the cache drops for it is assigned
// into when nothing else holds it and it is not much longer: its strings and
// width lists keep their blocks. Lists are made non-const for that reason.
std::shared_ptr<const SpanList> cache_copy(PageCache<SpanList>& cache, std::size_t page, const SpanList& spans) {
  std::shared_ptr<const SpanList> dropped = cache.take_dropped_for(page);
  if (dropped && dropped.use_count() == 1 && dropped->capacity() <= 2 * spans.size() + 16) {
    // A reader on another thread let go of it before the count fell to one.
    std::atomic_thread_fence(std::memory_order_acquire);
    std::shared_ptr<SpanList> reused = std::const_pointer_cast<SpanList>(std::move(dropped));
    *reused = spans;
    return reused;
  }
  return std::make_shared<SpanList>(spans);
}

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
  const auto page = static_cast<std::size_t>(index);
  cache.put(page, cache_copy(cache, page, *finished));
  return finished;
}

std::shared_ptr<const std::vector<TextSpan>> cached_page_spans(PdfDocument& doc, std::uint64_t page) {
  return doc.state<PageSpanCache>().pages.get(static_cast<std::size_t>(page));
}

void PdfDocument::forget_page_spans() { state<PageSpanCache>().pages.clear(); }

}  // namespace pdf_kolim
