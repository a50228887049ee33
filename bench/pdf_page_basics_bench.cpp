// Timing helper of bench/pdf_page_basics.py.
//   bench_pdf_page_basics <rounds> <pdf>...
// For each file, the best round of: opening its bytes and extracting the raw
// spans of every page with fresh document and process font caches (cold),
// and the same extraction again on that opened document (warm per-document
// caches). Prints "<file> <pages> <spans> <cold s> <warm s>".
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "pdf_kolim/document.h"
#include "pdf_kolim/extractors/text_extractor.h"
#include "pdf_kolim/fonts/font_cache.h"
#include "pdf_kolim/text_span.h"
#include "pdf_kolim/warnings.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::size_t extract_all(pdf_kolim::PdfDocument& doc, std::uint64_t pages) {
  std::size_t spans = 0;
  for (std::uint64_t p = 0; p < pages; ++p) {
    if (auto s = doc.extract_raw_spans(p, {}, {}, {})) spans += s->size();
  }
  return spans;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const int rounds = std::max(1, std::atoi(argv[1]));
  for (int i = 2; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    double cold = 1e30, warm = 1e30;
    std::uint64_t pages = 0;
    std::size_t spans = 0;
    for (int r = 0; r < rounds; ++r) {
      pdf_kolim::process_font_cache().clear();
      auto start = std::chrono::steady_clock::now();
      auto doc = pdf_kolim::PdfDocument::from_bytes(bytes);
      if (!doc) break;
      (void)(*doc)->authenticate("openpassword");
      pages = (*doc)->page_count_or_zero();
      spans = extract_all(**doc, pages);
      cold = std::min(cold, seconds_since(start));
      start = std::chrono::steady_clock::now();
      (void)extract_all(**doc, pages);
      warm = std::min(warm, seconds_since(start));
      (void)pdf_kolim::take_thread_warnings();
    }
    if (pages == 0) continue;
    std::printf("%s %llu %zu %.9f %.9f\n", argv[i], static_cast<unsigned long long>(pages), spans, cold, warm);
  }
  return 0;
}
