// Helper of bench/pdf_spans.py: the finished spans of every page of each
// file given. Prints one line per file: "<pages> <cold seconds> <cached
// seconds> <spans>", each the best of ROUNDS. Cold opens the document and
// asks for every page once (the margin analysis included); cached asks for
// each page a second time right after its first request. A file named
// "hostile" instead assembles one page of 100,000 one-character spans on
// one baseline.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pdf_kolim/document.h"
#include "pdf_kolim/text_span.h"

using namespace pdf_kolim;
using Clock = std::chrono::steady_clock;

namespace {

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::string one_page_pdf() {
  std::string out = "%PDF-1.7\n";
  std::vector<std::size_t> offsets;
  auto object = [&](const std::string& body) {
    offsets.push_back(out.size());
    out += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
  };
  object("<< /Type /Catalog /Pages 2 0 R >>");
  object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
  const std::size_t xref = out.size();
  out += "xref\n0 4\n0000000000 65535 f \n";
  for (std::size_t o : offsets) {
    char line[21];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
    out += line;
  }
  out += "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

void hostile(int rounds) {
  double best = 1e30;
  for (int r = 0; r < rounds; ++r) {
    auto doc = PdfDocument::from_bytes(one_page_pdf());
    if (!doc) return;
    std::vector<TextSpan> spans(100'000);
    for (std::size_t i = 0; i < spans.size(); ++i) {
      spans[i].text = std::string(1, static_cast<char>('a' + i % 26));
      spans[i].bbox = {0.005f * static_cast<float>(i), 400, 0.005f, 10};
      spans[i].font_size = 10;
    }
    const auto start = Clock::now();
    auto out = (*doc)->compute_page_spans(0, std::move(spans));
    const double seconds = since(start);
    if (seconds < best) best = seconds;
  }
  std::printf("1 %.6f 0 100000\n", best);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_pdf_spans ROUNDS FILE...\n");
    return 2;
  }
  const int rounds = std::atoi(argv[1]);
  for (int f = 2; f < argc; ++f) {
    if (std::string(argv[f]) == "hostile") {
      hostile(rounds);
      continue;
    }
    double best_cold = 1e30, best_cached = 1e30;
    std::uint64_t pages = 0, spans = 0;
    for (int r = 0; r < rounds; ++r) {
      double cached = 0;
      const auto start = Clock::now();
      auto doc = PdfDocument::open(argv[f]);
      pages = spans = 0;
      if (doc) {
        if ((*doc)->is_locked()) (void)(*doc)->authenticate("");
        pages = (*doc)->page_count_or_zero();
        for (std::uint64_t i = 0; i < pages; ++i) {
          if (auto out = (*doc)->extract_spans(i)) spans += out->size();
          const auto again = Clock::now();
          (void)(*doc)->extract_spans(i);
          cached += since(again);
        }
      }
      const double cold = since(start) - cached;
      if (cold < best_cold) best_cold = cold;
      if (cached < best_cached) best_cached = cached;
    }
    std::printf("%llu %.6f %.6f %llu\n", static_cast<unsigned long long>(pages), best_cold, best_cached,
                static_cast<unsigned long long>(spans));
  }
  return 0;
}
