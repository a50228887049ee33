// Opening a document: the largest PDF fixture that opens, 100 times. Opening
// an intact file reads only its cross-reference data, so our time per open
// is printed beside a plain scan of the same file for object headers (the
// floor of any opener that reads the whole file), as a ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "pdf_kolim/document.h"

namespace {

namespace fs = std::filesystem;

struct Input {
  std::string name;
  platform::SharedBytes bytes;
};

// The largest fixture that opens; larger ones that do not are named.
Input largest_opening_fixture() {
  std::vector<std::pair<std::uintmax_t, fs::path>> files;
  const fs::path dir = fs::path(KREL_SOURCE_DIR) / ".." / "shared" / "fixtures" / "pdf";
  if (fs::is_directory(dir))
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().extension() == ".pdf") files.emplace_back(fs::file_size(e.path()), e.path());
  std::sort(files.rbegin(), files.rend());
  for (const auto& [size, path] : files) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    platform::SharedBytes shared(std::move(bytes));
    auto doc = pdf_kolim::PdfDocument::from_bytes(shared);
    if (doc) return {path.filename().string(), shared};
    std::printf("skipped %s (%ju bytes): %s\n", path.filename().c_str(), size, doc.error().display().c_str());
  }
  return {};
}

const Input& input() {
  static const Input in = largest_opening_fixture();
  return in;
}

void BM_Open(benchmark::State& state) {
  const Input& in = input();
  if (in.bytes.empty()) {
    state.SkipWithError("no PDF fixture opens");
    return;
  }
  for (auto _ : state) {
    auto doc = pdf_kolim::PdfDocument::from_bytes(in.bytes);
    benchmark::DoNotOptimize(doc);
  }
  state.SetLabel(in.name);
}

void BM_ScanObjects(benchmark::State& state) {
  const Input& in = input();
  for (auto _ : state) {
    std::string_view v = in.bytes.view();
    std::size_t headers = 0;
    for (std::size_t at = v.find(" obj"); at != std::string_view::npos; at = v.find(" obj", at + 4)) ++headers;
    benchmark::DoNotOptimize(headers);
  }
  state.SetLabel(in.name);
}

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) times_[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    double open = times_["open/iterations:100"], scan = times_["scan/iterations:100"];
    if (open > 0 && scan > 0)
      std::printf("%s (%zu bytes): open %.1f us per open   whole-file object scan %.1f us   ratio %.3f\n",
                  input().name.c_str(), input().bytes.size(), open, scan, open / scan);
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("open", BM_Open)->Iterations(100)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("scan", BM_ScanObjects)->Iterations(100)->Unit(benchmark::kMicrosecond);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
