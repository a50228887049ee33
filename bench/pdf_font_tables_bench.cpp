// Timing helper of bench/pdf_font_tables.py: parses CMap files or looks up
// glyph names in a loop and prints what it measured, one "key value" per line.
//   bench_pdf_font_tables cmap <rounds> <file>...     bytes, seconds (best round)
//   bench_pdf_font_tables glyphs <rounds> <namesfile> calls, seconds (best round)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "pdf_kolim/fonts/cmap.h"
#include "pdf_kolim/fonts/glyph_names.h"

namespace {

std::string read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

template <typename Fn>
double best_seconds(int rounds, Fn&& fn) {
  double best = 1e30;
  for (int r = 0; r < rounds; ++r) {
    const auto start = std::chrono::steady_clock::now();
    fn();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (s < best) best = s;
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s cmap|glyphs <rounds> <files...>\n", argv[0]);
    return 2;
  }
  const std::string mode = argv[1];
  const int rounds = std::atoi(argv[2]);
  if (mode == "cmap") {
    std::vector<std::string> streams;
    std::size_t bytes = 0;
    for (int i = 3; i < argc; ++i) {
      streams.push_back(read_file(argv[i]));
      bytes += streams.back().size();
    }
    // Each round parses at least 8 MB so that scheduling noise stays small.
    const std::size_t repeat = bytes == 0 ? 1 : std::max<std::size_t>(1, 8'000'000 / bytes);
    std::size_t sink = 0;
    const double s = best_seconds(rounds, [&] {
      for (std::size_t k = 0; k < repeat; ++k) {
        for (const auto& data : streams) {
          const auto cmap = pdf_kolim::parse_cmap(data);
          sink += cmap.mappings.size() + cmap.ranges.size();
        }
      }
    });
    std::printf("bytes %zu\nseconds %.9f\nentries %zu\n", bytes, s / static_cast<double>(repeat),
                sink / static_cast<std::size_t>(rounds) / repeat);
    return 0;
  }
  if (mode == "glyphs") {
    std::istringstream lines(read_file(argv[3]));
    std::vector<std::string> names;
    for (std::string line; std::getline(lines, line);) names.push_back(line);
    std::size_t found = 0;
    const int repeat = 200;
    const double s = best_seconds(rounds, [&] {
      for (int k = 0; k < repeat; ++k) {
        for (const auto& name : names) found += pdf_kolim::lookup_glyph_name(name).has_value();
      }
    });
    std::printf("calls %zu\nseconds %.9f\nfound %zu\n", names.size() * repeat, s,
                found / static_cast<std::size_t>(rounds * repeat));
    return 0;
  }
  return 2;
}
