// Timing half of bench/pdf_words_classify.py: every page's words, then the
// whole document's classification, each on a freshly opened document (the
// open is not timed) so that no page cache carries over between rounds.
//
//   bench_pdf_words_classify ROUNDS FILE...
// prints one line per file: "<pages> <words> <words seconds> <classify seconds>
// <span seconds>", each figure the best round; the last is the finished-span
// extraction alone, which the words start from.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "pdf_kolim/text_span.h"

#include "pdf_kolim/document.h"
#include "pdf_kolim/page_classification.h"
#include "pdf_kolim/words.h"

using namespace pdf_kolim;

namespace {

using Clock = std::chrono::steady_clock;

std::unique_ptr<PdfDocument> open(const char* path) {
  auto doc = PdfDocument::open(path);
  if (!doc) return nullptr;
  (void)(*doc)->init_encryption();
  return std::move(*doc);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s ROUNDS FILE...\n", argv[0]);
    return 2;
  }
  const int rounds = std::max(1, std::atoi(argv[1]));
  for (int f = 2; f < argc; ++f) {
    double best_words = 1e30, best_classify = 1e30, best_spans = 1e30;
    std::uint64_t pages = 0, words = 0;
    for (int r = 0; r < rounds; ++r) {
      auto doc = open(argv[f]);
      if (!doc) break;
      pages = doc->page_count_or_zero();
      words = 0;
      const auto t0 = Clock::now();
      for (std::uint64_t p = 0; p < pages; ++p) {
        if (auto w = doc->extract_words(p)) words += w->words.size();
      }
      best_words = std::min(best_words, std::chrono::duration<double>(Clock::now() - t0).count());
      doc = open(argv[f]);
      const auto ts = Clock::now();
      for (std::uint64_t p = 0; p < pages; ++p) (void)doc->extract_spans(p);
      best_spans = std::min(best_spans, std::chrono::duration<double>(Clock::now() - ts).count());
      doc = open(argv[f]);
      const auto t1 = Clock::now();
      auto c = doc->classify_document();
      best_classify = std::min(best_classify, std::chrono::duration<double>(Clock::now() - t1).count());
      (void)c;
    }
    if (best_words > 1e29) {
      std::printf("0 0 0 0 0\n");
      continue;
    }
    std::printf("%llu %llu %.9f %.9f %.9f\n", static_cast<unsigned long long>(pages),
                static_cast<unsigned long long>(words), best_words, best_classify, best_spans);
  }
  return 0;
}
