// Per-page search indexes, built on first request and kept until an
// erasure changes what the spans of a page are.
#include <memory>
#include <unordered_map>

#include "pdf_kolim/document.h"
#include "pdf_kolim/search_index.h"
#include "pdf_kolim/text_span.h"
#include "platform/poison_mutex.h"

namespace pdf_kolim {
namespace {

struct SearchIndexCache {
  platform::PoisonMutex<std::unordered_map<std::uint64_t, std::shared_ptr<const PageSearchIndex>>> pages;
};

}  // namespace

PdfResult<std::shared_ptr<const PageSearchIndex>> PdfDocument::prepare_search(std::uint64_t index) {
  auto& cache = state<SearchIndexCache>();
  {
    auto pages = lock_or_recover(cache.pages);
    if (auto it = pages->find(index); it != pages->end()) return it->second;
  }
  // Built without a lock held: two threads may both build; the later store wins.
  auto spans = extract_spans(index);
  if (!spans) return std::unexpected(std::move(spans.error()));
  auto built = std::make_shared<const PageSearchIndex>(build_search_index(*spans));
  lock_or_recover(cache.pages)->insert_or_assign(index, built);
  return built;
}

void PdfDocument::forget_search_indexes() { lock_or_recover(state<SearchIndexCache>().pages)->clear(); }

}  // namespace pdf_kolim
