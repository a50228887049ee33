// Helper of bench/pdf_text_tables.py: for every page of a PDF, its raw spans
// once, then the layout columns with their aligned-text tables and the
// plain-text rendering of every table found, best of ROUNDS. Prints one line
// per page: "<page> <spans> <tables> <rows> <extract seconds> <detect+render seconds>".
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "pdf_kolim/document.h"
#include "pdf_kolim/extractors/text_extractor.h"
#include "structure/page_columns.h"
#include "structure/table_extractor.h"

using namespace pdf_kolim;
using Clock = std::chrono::steady_clock;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_pdf_text_tables FILE [ROUNDS]\n");
    return 2;
  }
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  auto doc = PdfDocument::open(argv[1]);
  if (!doc) return 1;
  const std::uint64_t pages = (*doc)->page_count_or_zero();
  const TableDetectionConfig config;
  for (std::uint64_t i = 0; i < pages; ++i) {
    double best_extract = 1e30, best_detect = 1e30;
    std::size_t spans_seen = 0, tables_found = 0, rows_found = 0, bytes = 0;
    for (int r = 0; r < rounds; ++r) {
      const auto start = Clock::now();
      auto spans = (*doc)->extract_raw_spans(i, {}, {}, {});
      const auto extracted = Clock::now();
      if (!spans) return 1;
      const auto tables = detect_page_columns(*spans, config);
      rows_found = 0;
      for (const ExtractedTable& t : tables) {
        bytes += render_table_text(t).size();
        rows_found += t.rows.size();
      }
      const auto done = Clock::now();
      best_extract = std::min(best_extract, std::chrono::duration<double>(extracted - start).count());
      best_detect = std::min(best_detect, std::chrono::duration<double>(done - extracted).count());
      spans_seen = spans->size();
      tables_found = tables.size();
    }
    std::printf("%llu %zu %zu %zu %.6f %.6f\n", static_cast<unsigned long long>(i), spans_seen, tables_found,
                rows_found, best_extract, best_detect);
    if (bytes == 0 && tables_found > 0) return 3;  // keeps the rendering from being optimised away
  }
  return 0;
}
