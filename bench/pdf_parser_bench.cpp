// Lexing and parsing throughput of the PDF object parser on a large,
// content-like byte stream. Our figures are printed beside a plain byte
// scan of the same input in the same run (the memory-bound floor any
// tokenizer pays), as a ratio.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>

#include "pdf_kolim/parser.h"
#include "pdf_kolim/warnings.h"

namespace {

// Arrays of numbers and names, as object streams and content operands carry.
const std::string& arrays_input() {
  // The text is built once, on the first call, and lives until the program ends, so the pointer
  // handed to the benchmarks stays valid.
  static const std::string input = [] {
    // The fixed seed gives the same input on each run of a build, which keeps figures from
    // separate runs comparable.
    std::mt19937 rng(7);
    std::string s;
    s.reserve(32 << 20);
    // The size is checked between whole arrays, so the input ends on a complete one and runs
    // slightly past 32 MiB.
    while (s.size() < (32u << 20)) {
      s += '[';
      for (int i = 0; i < 16; ++i) {
        switch (rng() % 4) {
          case 0: s += std::to_string(rng() % 100000); break;
          case 1: s += std::to_string(rng() % 1000) + "." + std::to_string(rng() % 1000); break;
          case 2: s += "/F" + std::to_string(rng() % 64); break;
          case 3: s += "-" + std::to_string(rng() % 5000); break;
        }
        s += ' ';
      }
      s += "]\n";
    }
    return s;
  }();
  return input;
}

// Content-stream-like text: operands followed by operator words.
const std::string& content_input() {
  static const std::string input = [] {
    std::mt19937 rng(11);
    std::string s;
    s.reserve(32 << 20);
    while (s.size() < (32u << 20)) {
      s += "BT /F" + std::to_string(rng() % 8) + " 12 Tf " + std::to_string(rng() % 600) + " " +
           std::to_string(rng() % 800) + " Td (Some text in a string " + std::to_string(rng()) + ") Tj ET\n";
      s += "q 1 0 0 1 " + std::to_string(rng() % 600) + ".5 " + std::to_string(rng() % 800) + ".25 cm [(A) -120 (B)] TJ Q\n";
      s += "<</MCID " + std::to_string(rng() % 100) + ">> BDC EMC\n";
    }
    return s;
  }();
  return input;
}

// Each byte is compared but nothing is stored, and DoNotOptimize keeps the count alive so that the
// loop is not removed.
void BM_ByteScan(benchmark::State& state, const std::string* input) {
  for (auto _ : state) {
    std::size_t spaces = 0;
    for (char c : *input) spaces += (c == ' ' || c == '\n');
    benchmark::DoNotOptimize(spaces);
  }
  // This total is what makes the library report the bytes_per_second counter that RatioReporter
  // reads.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input->size()));
}

// The view only shrinks from the front, so the input itself is never copied. A failed read ends
// the pass.
void BM_Lex(benchmark::State& state, const std::string* input) {
  for (auto _ : state) {
    std::string_view rest = *input;
    std::size_t tokens = 0;
    while (!rest.empty()) {
      auto t = pdf_kolim::read_token_or_word(rest);
      if (!t) break;
      rest = t->rest;
      ++tokens;
    }
    benchmark::DoNotOptimize(tokens);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input->size()));
}

void BM_Parse(benchmark::State& state, const std::string* input) {
  for (auto _ : state) {
    std::string_view rest = *input;
    std::size_t objects = 0;
    while (!rest.empty()) {
      // On failure rest has not moved, so the fallback below reads from the same place. In "/F3 12
      // Tf" the name and the number count as objects, and Tf is then skipped as a word.
      auto r = pdf_kolim::parse_pdf_object(rest);
      if (r) {
        rest = r->rest;
        ++objects;
        benchmark::DoNotOptimize(r->object);
        continue;
      }
      // An operator word: step over it as the content reader does.
      auto w = pdf_kolim::read_token_or_word(rest);
      // When neither reader gets on, the pass has to stop, as rest would otherwise stay the same
      // forever.
      if (!w) break;
      rest = w->rest;
    }
    benchmark::DoNotOptimize(objects);
  }
  // Called after the timed loop, so dealing with the collected warnings does not count towards the
  // parse rate.
  pdf_kolim::take_thread_warnings();
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input->size()));
}

// Collects the rate of each benchmark as it is reported and still passes the runs to the console.
// The ratios have to wait for Finalize, because a scan and the parser figures it is compared with
// come from separate runs.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      auto it = run.counters.find("bytes_per_second");
      // Rates are keyed by benchmark name, so a later run of the same name replaces the earlier
      // one.
      if (it != run.counters.end()) rates_[run.benchmark_name()] = it->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const char* input : {"arrays", "content"}) {
      // The key has to match the names registered in main. A benchmark left out by a filter gives
      // 0 here, and the test below then skips its line and avoids a division by zero.
      double scan = rates_[std::string("scan/") + input];
      for (const char* kind : {"lex", "parse"}) {
        double ours = rates_[std::string(kind) + "/" + input];
        if (scan > 0 && ours > 0)
          std::printf("%-6s %-8s ours %8.1f MB/s   byte scan %8.1f MB/s   ratio %.3f\n", kind, input, ours / 1e6,
                      scan / 1e6, ours / scan);
      }
    }
  }

 private:
  std::map<std::string, double> rates_;
};

}  // namespace

int main(int argc, char** argv) {
  // The input is generated while the arguments are evaluated, so building it falls outside all
  // timings.
  benchmark::RegisterBenchmark("scan/arrays", BM_ByteScan, &arrays_input());
  benchmark::RegisterBenchmark("lex/arrays", BM_Lex, &arrays_input());
  benchmark::RegisterBenchmark("parse/arrays", BM_Parse, &arrays_input());
  benchmark::RegisterBenchmark("scan/content", BM_ByteScan, &content_input());
  benchmark::RegisterBenchmark("lex/content", BM_Lex, &content_input());
  benchmark::RegisterBenchmark("parse/content", BM_Parse, &content_input());
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
