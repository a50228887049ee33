// Helper of bench/pdf_tables.py: table detection on the first page of each
// file given. Prints one line per file: "<detect seconds> <whole seconds>
// <tables> <spans> <paths>", each time the best of ROUNDS. Detect runs on
// spans and table-primitive paths already extracted; the whole pass opens
// the file, extracts both and detects.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "pdf_kolim/document.h"
#include "pdf_kolim/extractors/path_extractor.h"
#include "pdf_kolim/extractors/text_extractor.h"
#include "pdf_kolim/table.h"
#include "structure/path_regions.h"

using namespace pdf_kolim;

namespace {

struct Page {
  std::vector<TextSpan> spans;
  std::vector<ExtractedPath> paths;
};

Page read_page(const char* file) {
  Page page;
  auto doc = PdfDocument::open(file);
  if (!doc) return page;
  if (auto spans = (*doc)->extract_raw_spans(0, {}, {}, {})) page.spans = std::move(*spans);
  if (auto paths = (*doc)->extract_paths(0))
    for (ExtractedPath& p : *paths)
      if (is_table_primitive(p)) page.paths.push_back(std::move(p));
  return page;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_pdf_tables ROUNDS FILE...\n");
    return 2;
  }
  const int rounds = std::atoi(argv[1]);
  const TableDetectionConfig config;
  for (int f = 2; f < argc; ++f) {
    double detect_best = 1e30, whole_best = 1e30;
    std::size_t tables = 0;
    const Page page = read_page(argv[f]);
    for (int r = 0; r < rounds; ++r) {
      auto start = std::chrono::steady_clock::now();
      // Repeat short runs so one timing covers at least a millisecond.
      int reps = 0;
      do {
        tables = SpatialTableDetector::detect(page.spans, page.paths, config).size();
        ++reps;
      } while (seconds_since(start) < 1e-3);
      detect_best = std::min(detect_best, seconds_since(start) / reps);
      start = std::chrono::steady_clock::now();
      const Page fresh = read_page(argv[f]);
      (void)SpatialTableDetector::detect(fresh.spans, fresh.paths, config);
      whole_best = std::min(whole_best, seconds_since(start));
    }
    std::printf("%.6f %.6f %zu %zu %zu\n", detect_best, whole_best, tables, page.spans.size(), page.paths.size());
  }
  return 0;
}
