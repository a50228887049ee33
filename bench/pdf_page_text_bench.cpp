// Helper of bench/pdf_page_text.py: the plain text of every page of each
// file given (open, spans, page text), best of ROUNDS; prints one line per
// file: "<pages> <seconds of the best round> <bytes of text> <seconds of the
// best round that stops at the finished spans>".
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "pdf_kolim/conversion_options.h"
#include "pdf_kolim/document.h"
#include "pdf_kolim/text_span.h"

using namespace pdf_kolim;

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_pdf_page_text ROUNDS FILE...\n");
    return 2;
  }
  const int rounds = std::atoi(argv[1]);
  for (int f = 2; f < argc; ++f) {
    double best = 1e30, best_spans = 1e30;
    std::uint64_t pages = 0, bytes = 0;
    for (int r = 0; r < 2 * rounds; ++r) {
      const bool spans_only = r >= rounds;
      const auto start = std::chrono::steady_clock::now();
      auto doc = PdfDocument::open(argv[f]);
      pages = 0;
      if (!spans_only) bytes = 0;
      if (doc) {
        if ((*doc)->is_locked()) (void)(*doc)->authenticate("");
        pages = (*doc)->page_count_or_zero();
        for (std::uint64_t i = 0; i < pages; ++i) {
          if (spans_only) {
            (void)(*doc)->extract_spans(i);
          } else if (auto text = (*doc)->extract_text(i, ConversionOptions{})) {
            bytes += text->size();
          }
        }
      }
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      double& slot = spans_only ? best_spans : best;
      if (seconds < slot) slot = seconds;
    }
    std::printf("%llu %.6f %llu %.6f\n", static_cast<unsigned long long>(pages), best,
                static_cast<unsigned long long>(bytes), best_spans);
  }
  return 0;
}
