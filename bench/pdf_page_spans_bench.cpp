// Helper of bench/pdf_page_spans.py: page spans of every page of each file
// given; prints one line per file: "<pages> <seconds of the best round> <spans>".
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "pdf_kolim/document.h"
#include "pdf_kolim/extractors/page_text.h"

using namespace pdf_kolim;

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_pdf_page_spans ROUNDS FILE...\n");
    return 2;
  }
  const int rounds = std::atoi(argv[1]);
  for (int f = 2; f < argc; ++f) {
    double best = 1e30;
    std::uint64_t pages = 0, spans = 0;
    for (int r = 0; r < rounds; ++r) {
      const auto start = std::chrono::steady_clock::now();
      // Opening is inside the timed part, and the document is new in each round, so nothing held
      // by the document object carries over to the next.
      auto doc = PdfDocument::open(argv[f]);
      // Reset here, the counts describe one round instead of a sum over rounds. A file that does
      // not open still gets its output line, with zeros.
      pages = spans = 0;
      if (doc) {
        if ((*doc)->is_locked()) (void)(*doc)->authenticate("");
        pages = (*doc)->page_count_or_zero();
        for (std::uint64_t i = 0; i < pages; ++i) {
          auto page = (*doc)->get_page(i);
          auto content = (*doc)->page_content_data(i);
          // A page without content is passed over but still counts in the printed page total.
          if (!page || !content) continue;
          // The extractor is made anew for each page, then given the page index, document and
          // resources before the fonts are loaded into it and the content is run.
          TextExtractor ex;
          ex.set_page_index(static_cast<std::uint32_t>(i));
          ex.set_document(doc->get());
          if (const Object* res = page->dict() ? page->dict()->get("Resources") : nullptr) ex.set_resources(*res);
          if (!(*doc)->load_page_fonts(i, ex)) continue;
          if (auto out = extract_page_spans(ex, *content)) spans += out->size();
        }
      }
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (seconds < best) best = seconds;
    }
    std::printf("%llu %.6f %llu\n", static_cast<unsigned long long>(pages), best,
                static_cast<unsigned long long>(spans));
  }
  return 0;
}
