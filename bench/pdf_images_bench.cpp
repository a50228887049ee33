// Helper of bench/pdf_images.py: every image of every page of each PDF
// named (listing limits), extracted and encoded as PNG bytes; prints
// "<images> <seconds of the best round> <png bytes>".
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "pdf_kolim/document.h"
#include "pdf_kolim/extractors/page_images.h"

using namespace pdf_kolim;

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_pdf_images ROUNDS FILE...\n");
    return 2;
  }
  const int rounds = std::atoi(argv[1]);
  double best = 1e30;
  std::uint64_t images = 0, bytes = 0;
  for (int r = 0; r < rounds; ++r) {
    const auto start = std::chrono::steady_clock::now();
    images = bytes = 0;
    for (int f = 2; f < argc; ++f) {
      auto doc = PdfDocument::open(argv[f]);
      if (!doc) continue;
      const std::uint64_t pages = (*doc)->page_count_or_zero();
      for (std::uint64_t i = 0; i < pages; ++i) {
        auto list = (*doc)->extract_page_images(i, ImageSizeFilter::listing());
        if (!list) continue;
        for (const ExtractedImage& image : *list) {
          auto png = image.to_png_bytes();
          if (!png) continue;
          ++images;
          bytes += png->size();
        }
      }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (seconds < best) best = seconds;
  }
  std::printf("%llu %.6f %llu\n", static_cast<unsigned long long>(images), best, static_cast<unsigned long long>(bytes));
  return 0;
}
