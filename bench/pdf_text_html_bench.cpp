// Helper of bench/pdf_text_html.py: the whole-document HTML (MODE html) or
// plain text (MODE text) of each file given, opened afresh each round
// (a locked file is tried with "openpassword"), best of ROUNDS; prints one
// line per file: "<pages> <seconds of the best round> <bytes of output>".
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "pdf_kolim/conversion_options.h"
#include "pdf_kolim/document.h"

using namespace pdf_kolim;

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: bench_pdf_text_html html|text ROUNDS FILE...\n");
    return 2;
  }
  const bool html = std::string_view(argv[1]) == "html";
  const int rounds = std::atoi(argv[2]);
  for (int f = 3; f < argc; ++f) {
    double best = 1e30;
    std::uint64_t pages = 0, bytes = 0;
    for (int r = 0; r < rounds; ++r) {
      const auto start = std::chrono::steady_clock::now();
      auto doc = PdfDocument::open(argv[f]);
      pages = 0;
      bytes = 0;
      if (doc) {
        if ((*doc)->is_locked()) (void)(*doc)->authenticate("openpassword");
        pages = (*doc)->page_count_or_zero();
        auto out = html ? (*doc)->to_html_all(ConversionOptions{}) : (*doc)->to_plain_text_all(ConversionOptions{});
        if (out) bytes = out->size();
      }
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (seconds < best) best = seconds;
    }
    std::printf("%llu %.6f %llu\n", static_cast<unsigned long long>(pages), best,
                static_cast<unsigned long long>(bytes));
  }
  return 0;
}
