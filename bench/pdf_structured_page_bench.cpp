// Helper of bench/pdf_structured_page.py: the structured JSON of every page
// of each file given (open, structured page, JSON), best of ROUNDS; prints
// one line per file: "<pages> <seconds of the best round> <bytes of JSON>".
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "pdf_kolim/document.h"
#include "pdf_kolim/structured_page.h"

using namespace pdf_kolim;

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_pdf_structured_page ROUNDS FILE...\n");
    return 2;
  }
  const int rounds = std::atoi(argv[1]);
  for (int f = 2; f < argc; ++f) {
    double best = 1e30;
    std::uint64_t pages = 0, bytes = 0;
    for (int r = 0; r < rounds; ++r) {
      const auto start = std::chrono::steady_clock::now();
      auto doc = PdfDocument::open(argv[f]);
      pages = 0;
      bytes = 0;
      if (doc) {
        if ((*doc)->is_locked()) (void)(*doc)->authenticate("");
        pages = (*doc)->page_count_or_zero();
        for (std::uint64_t i = 0; i < pages; ++i)
          if (auto page = (*doc)->extract_structured(i, false)) bytes += structured_page_json(*page).size();
      }
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (seconds < best) best = seconds;
    }
    std::printf("%llu %.6f %llu\n", static_cast<unsigned long long>(pages), best, static_cast<unsigned long long>(bytes));
  }
  return 0;
}
