// The raw-HTML preprocessing chain over the saved web pages of the shared
// fixtures, one page at a time as the converter runs it. Prints our
// throughput and the allocations made on pages that no pass changes (there
// should be none); bench/html_preprocess.py sets the figure beside whole
// HTML-to-Markdown converters from the same run.
//
// Run: build/bench/bench_html_preprocess [rounds]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "converter/utility/preprocessing/preprocess_html.h"

namespace {
std::atomic<std::size_t> g_allocations{0};
}  // namespace

void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  std::vector<std::string> pages;
  std::size_t bytes = 0;
  std::vector<std::filesystem::path> paths;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(KREL_FIXTURE_ROOT) / "html"))
    paths.push_back(entry.path());
  std::sort(paths.begin(), paths.end());
  for (const auto& path : paths) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    pages.push_back(ss.str());
    bytes += pages.back().size();
  }

  // Pages no pass changes: the saved pages themselves, and the same pages as
  // the chain left them (a second run finds nothing more to do on most).
  std::vector<std::string> cleaned;
  for (const std::string& page : pages) cleaned.push_back(std::string(vornet::run_preprocessing_chain(page).view()));
  std::size_t unchanged = 0, allocations_on_unchanged = 0, sink = 0;
  for (const auto* set : {&pages, &cleaned}) {
    for (const std::string& page : *set) {
      const std::size_t before = g_allocations.load();
      const vornet::CowText r = vornet::run_preprocessing_chain(page);
      const std::size_t made = g_allocations.load() - before;
      if (r.is_borrowed()) {
        ++unchanged;
        allocations_on_unchanged += made;
      }
      sink += r.size();
    }
  }

  double best = 1e30;
  for (int round = 0; round < rounds; ++round) {
    const auto t0 = std::chrono::steady_clock::now();
    for (const std::string& page : pages) sink += vornet::run_preprocessing_chain(page).size();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  const double mb = static_cast<double>(bytes) / 1e6;
  std::printf("pages %zu bytes %zu unchanged %zu allocations_on_unchanged %zu (of %zu runs)\n", pages.size(), bytes, unchanged,
              allocations_on_unchanged, 2 * pages.size());
  std::printf("chain best_seconds %.6f mb_per_s %.1f (sink %zu)\n", best, mb / best, sink);
  return 0;
}
