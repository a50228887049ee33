// The tree path's document over the saved web pages of the shared fixtures
// (after the preprocessing chain, as the converter parses them): our
// lightweight parse plus DomContext::build beside Gumbo's parse of the same
// pages in the same run, and the HTML5 markup repair beside Gumbo's bare
// parse. Ends with the ratios and the peak memory of our parse per page.
//
// Run: build/bench/bench_html_parse [--benchmark_min_time=2]
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include <gumbo.h>

#include "converter/dom_context.h"
#include "converter/repair/repair_markup.h"
#include "converter/utility/preprocessing/preprocess_html.h"
#include "parser/parse.h"

namespace {

// Heap bytes currently held through `operator new`, and the highest value since `main` last reset
// it. Both are constant-initialized, so they are ready for allocations made by other objects'
// static constructors.
std::atomic<std::size_t> g_live{0};
std::atomic<std::size_t> g_peak{0};

// Counts the usable size of the block, which can exceed the request, because `release` can look up
// the same number from the pointer alone. That keeps additions and subtractions equal.
void note_alloc(void* p) {
  const std::size_t now = g_live.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
  std::size_t peak = g_peak.load();
  // A failed exchange reloads `peak`, so the loop ends once this value is stored or another thread
  // has recorded one at least as high.
  while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
  }
}

// Our operator new hands out malloc memory, so free is the matching release.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void release(void* p) {
  // The size has to be read before the block is freed. Deleting null changes nothing.
  if (p) g_live.fetch_sub(malloc_usable_size(p));
  std::free(p);
}

}  // namespace

// Replaces the global operator for the whole program; the default array form forwards here too.
// Gumbo's default options allocate with malloc directly, so its trees are not counted.
void* operator new(std::size_t size) {
  // A request for zero bytes must still return a distinct non-null pointer, hence the 1.
  void* p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  note_alloc(p);
  return p;
}
void operator delete(void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }

namespace {

struct Pages {
  std::vector<std::string> texts;
  std::size_t bytes = 0;
};

const Pages& pages() {
  static const Pages p = [] {
    Pages out;
    std::vector<std::filesystem::path> paths;
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(KREL_FIXTURE_ROOT) / "html"))
      paths.push_back(e.path());
    // Directory order is unspecified; sorting gives each run the same page order.
    std::sort(paths.begin(), paths.end());
    for (const auto& path : paths) {
      std::ifstream in(path, std::ios::binary);
      std::stringstream ss;
      ss << in.rdbuf();
      // The chain's result can borrow from its input, here the temporary `ss.str()`. Copying it
      // into a string within the same expression takes the text while that temporary still exists.
      out.texts.push_back(std::string(vornet::run_preprocessing_chain(ss.str()).view()));
      out.bytes += out.texts.back().size();
    }
    return out;
  }();
  return p;
}

// One iteration covers all pages, so each benchmark is credited with their total size after
// preprocessing.
void finish(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * pages().bytes));
}

void BM_ParseAndDomContext(benchmark::State& state) {
  for (auto _ : state) {
    for (const std::string& page : pages().texts) {
      auto doc = vornet::parse_html(page);
      // `dom` is declared after `doc` and so is destroyed first. Both are released inside the
      // loop, which makes teardown part of the time, as `gumbo_destroy_output` is on the other
      // side.
      const vornet::DomContext dom = vornet::DomContext::build(*doc);
      benchmark::DoNotOptimize(dom.size());
    }
  }
  finish(state);
}

void BM_GumboParse(benchmark::State& state) {
  for (auto _ : state) {
    for (const std::string& page : pages().texts) {
      GumboOutput* out = gumbo_parse_with_options(&kGumboDefaultOptions, page.data(), page.size());
      benchmark::DoNotOptimize(out->root);
      gumbo_destroy_output(&kGumboDefaultOptions, out);
    }
  }
  finish(state);
}

void BM_RepairHtmlMarkup(benchmark::State& state) {
  for (auto _ : state) {
    for (const std::string& page : pages().texts) {
      auto out = vornet::repair_html_markup(page);
      benchmark::DoNotOptimize(out);
    }
  }
  finish(state);
}

// The function names are the keys `main` looks up, and the millisecond unit is what the reporter's
// division by 1e3 relies on. Change them together.
BENCHMARK(BM_ParseAndDomContext)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GumboParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepairHtmlMarkup)->Unit(benchmark::kMillisecond);

class CollectingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // The adjusted time is per iteration in the benchmark's own unit, so 250 ms is stored as 0.25
    // s for one pass over all pages.
    for (const Run& r : runs) seconds[r.benchmark_name()] = r.GetAdjustedRealTime() / 1e3;
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> seconds;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  CollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  const double mb = static_cast<double>(pages().bytes) / 1e6;
  const double ours = reporter.seconds["BM_ParseAndDomContext"];
  const double gumbo = reporter.seconds["BM_GumboParse"];
  const double repair = reporter.seconds["BM_RepairHtmlMarkup"];
  std::printf("\n%zu pages, %.2f MB after the preprocessing chain\n", pages().texts.size(), mb);
  // A benchmark left out by a filter reads as 0 here and its line is skipped. The memory figures
  // further down are measured regardless.
  if (ours > 0 && gumbo > 0) {
    // Times are divided the other way round to give a speed: 0.5 s for Gumbo and 0.25 s for ours
    // prints 2.0x. The repair line below prints a ratio of times, where lower is faster.
    std::printf("parse + DomContext: %.1f MB/s; Gumbo parse: %.1f MB/s; ours %.1fx Gumbo's speed\n", mb / ours,
                mb / gumbo, gumbo / ours);
  }
  if (repair > 0 && gumbo > 0)
    std::printf("repair_html_markup: %.1f MB/s, %.2fx Gumbo's bare parse time\n", mb / repair, repair / gumbo);

  // Peak heap while parsing and building the tables (the document's own
  // copy of the page included), per page and over all pages.
  double worst_large = 0;
  std::size_t peak_sum = 0;
  for (std::size_t k = 0; k < pages().texts.size(); ++k) {
    const std::string& page = pages().texts[k];
    const std::size_t base = g_live.load();
    // Restarts the peak at the current level, which already includes the loaded pages, so
    // subtracting `base` leaves only what this page's parse added.
    g_peak.store(base);
    {
      auto doc = vornet::parse_html(page);
      const vornet::DomContext dom = vornet::DomContext::build(*doc);
      benchmark::DoNotOptimize(dom.size());
    }
    const std::size_t peak = g_peak.load() - base;
    peak_sum += peak;
    // Smaller pages count only in the overall figure. A peak of 300,000 bytes on a 100,000-byte
    // page gives 3.00; with no page of 65,536 bytes or more this stays 0.
    if (page.size() >= 64 * 1024) worst_large = std::max(worst_large, static_cast<double>(peak) / page.size());
  }
  std::printf("peak memory of parse + DomContext: %.2fx the page size over all pages; at most %.2fx on pages of 64 KiB"
              " or more\n",
              static_cast<double>(peak_sum) / static_cast<double>(pages().bytes), worst_large);
  return 0;
}
