// Helper of bench/pdf_text_spans.py: every page of a PDF through the text
// extractor into raw spans; prints "<pages> <seconds of the best round> <spans>".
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
    std::fprintf(stderr, "usage: bench_pdf_text_spans FILE [ROUNDS]\n");
    return 2;
  }
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  double best = 1e30;
  std::uint64_t pages = 0, spans = 0;
  for (int r = 0; r < rounds; ++r) {
    // Each round opens the file afresh, so caches start cold as for a caller.
    const auto start = std::chrono::steady_clock::now();
    auto doc = PdfDocument::open(argv[1]);
    if (!doc) return 1;
    pages = (*doc)->page_count_or_zero();
    spans = 0;
    for (std::uint64_t i = 0; i < pages; ++i) {
      auto page = (*doc)->get_page(i);
      auto content = (*doc)->page_content_data(i);
      if (!page || !content) continue;
      TextExtractor ex;
      bench::prepare_page_extractor(**doc, i, *page, ex);
      (void)parse_and_dispatch_content(ex, *content);
      ex.flush_span_buffer();
      spans += ex.spans().size();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (seconds < best) best = seconds;
  }
  std::printf("%llu %.6f %llu\n", static_cast<unsigned long long>(pages), best, static_cast<unsigned long long>(spans));
  return 0;
}
