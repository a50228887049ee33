// Timing helper of bench/pdf_content.py.
//   bench_pdf_content dump <dir> <pdf>...   writes each page's decoded
//                                            content to <dir>/NNNN.bin
//   bench_pdf_content time <rounds> <file>... for each file, the best round
//     of parse_content_operations, of parse_and_dispatch_content and of the
//     streaming loop alone into a counting sink; prints
//     "<file> <bytes> <ops> <parse s> <dispatch s> <streaming s>"
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pdf_kolim/content/dispatch.h"
#include "pdf_kolim/content/parser.h"
#include "pdf_kolim/document.h"

namespace {

class CountingSink : public pdf_kolim::OperatorSink {
 public:
  bool filters_content() const override { return false; }
  pdf_kolim::PdfResult<void> handle_operator(const pdf_kolim::Operator&) override {
    ++count;
    return {};
  }
  std::size_t count = 0;
};

std::string read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

template <typename F>
double best_of(int rounds, F&& f) {
  double best = 1e30;
  for (int r = 0; r < rounds; ++r) {
    const auto start = std::chrono::steady_clock::now();
    f();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string mode = argv[1];
  if (mode == "dump") {
    int n = 0;
    for (int i = 3; i < argc; ++i) {
      auto doc = pdf_kolim::PdfDocument::open(argv[i]);
      if (!doc) continue;
      (void)(*doc)->authenticate("openpassword");
      const std::uint64_t pages = (*doc)->page_count_or_zero();
      for (std::uint64_t p = 0; p < pages; ++p) {
        auto content = (*doc)->page_content_data(p);
        if (!content || content->empty()) continue;
        char name[64];
        std::snprintf(name, sizeof name, "/%04d.bin", n++);
        std::ofstream(std::string(argv[2]) + name, std::ios::binary) << *content;
      }
    }
    std::printf("%d\n", n);
    return 0;
  }
  const int rounds = std::max(1, std::atoi(argv[2]));
  // Whole streams are measured, not the first million operations.
  pdf_kolim::set_max_ops_per_stream(1'000'000'000);
  for (int i = 3; i < argc; ++i) {
    const std::string bytes = read_file(argv[i]);
    std::size_t ops = 0;
    const double parse = best_of(rounds, [&] { ops = pdf_kolim::parse_content_operations(bytes).size(); });
    const double dispatch = best_of(rounds, [&] {
      CountingSink sink;
      (void)pdf_kolim::parse_and_dispatch_content(sink, bytes);
    });
    const double streaming = best_of(rounds, [&] {
      CountingSink sink;
      (void)pdf_kolim::dispatch_streaming(sink, bytes);
    });
    std::printf("%s %zu %zu %.9f %.9f %.9f\n", argv[i], bytes.size(), ops, parse, dispatch, streaming);
  }
  return 0;
}
