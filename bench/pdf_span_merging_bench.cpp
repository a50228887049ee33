// Helper of bench/pdf_span_merging.py: every page of a PDF through the text
// extractor, then span merging; prints "<pages> <seconds of the best round>
// <merge seconds of that round> <spans before> <spans after>".
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "pdf_kolim/content/dispatch.h"
#include "pdf_bench_support.h"
#include "pdf_kolim/document.h"
#include "pdf_kolim/extractors/text_extractor.h"
#include "pdf_kolim/fonts/font_cache.h"

using namespace pdf_kolim;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_pdf_span_merging FILE [ROUNDS]\n");
    return 2;
  }
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  using Clock = std::chrono::steady_clock;
  double best = 1e30, best_merge = 0;
  std::uint64_t pages = 0, before = 0, after = 0;
  for (int r = 0; r < rounds; ++r) {
    const auto start = Clock::now();
    double merge = 0;
    auto doc = PdfDocument::open(argv[1]);
    if (!doc) return 1;
    pages = (*doc)->page_count_or_zero();
    before = after = 0;
    for (std::uint64_t i = 0; i < pages; ++i) {
      auto page = (*doc)->get_page(i);
      auto content = (*doc)->page_content_data(i);
      if (!page || !content) continue;
      TextExtractor ex;
      bench::prepare_page_extractor(**doc, i, *page, ex);
      ex.share_truetype_cmaps();
      // As the page span entry does before interpreting.
      ex.reserve_raw_spans(content->size());
      (void)parse_and_dispatch_content(ex, *content);
      ex.flush_span_buffer();
      before += ex.spans().size();
      const auto merge_start = Clock::now();
      ex.merge_spans();
      merge += std::chrono::duration<double>(Clock::now() - merge_start).count();
      after += ex.spans().size();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (seconds < best) {
      best = seconds;
      best_merge = merge;
    }
  }
  std::printf("%llu %.6f %.6f %llu %llu\n", static_cast<unsigned long long>(pages), best, best_merge,
              static_cast<unsigned long long>(before), static_cast<unsigned long long>(after));
  return 0;
}
