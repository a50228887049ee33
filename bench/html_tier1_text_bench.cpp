// The one-pass scanner's text paths: decode_char_refs_into over a given
// entity-dense text, and emit_text_run over the text runs of the saved web
// pages (all runs, and the runs without "&"), counting allocations made by
// the runs beyond the output buffer's growth. bench/html_tier1_text.py sets
// the decoding figure beside Python's html.unescape on the same text.
//
// Run: build/bench/bench_html_tier1_text <entity-text-file> [rounds]
#include <algorithm>
#include <cctype>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "bench_support.h"
#include "converter/tier1/scanner/char_refs.h"
#include "converter/tier1/scanner/text.h"

namespace {
std::atomic<std::size_t> g_allocations{0};

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool lower_at(const std::string& s, std::size_t pos, std::string_view word) {
  if (pos + word.size() > s.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[pos + i])) != word[i]) return false;
  return true;
}

std::size_t find_lower(const std::string& s, const std::string& word, std::size_t from) {
  for (std::size_t i = s.find('<', from); i != std::string::npos; i = s.find('<', i + 1))
    if (lower_at(s, i, word)) return i;
  return std::string::npos;
}

// The text between tags of every saved page; script and style bodies are
// not page text and are skipped, as the scanner skips them.
std::vector<std::string> page_runs() {
  std::vector<std::filesystem::path> paths;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(KREL_FIXTURE_ROOT) / "html"))
    if (entry.path().extension() == ".html") paths.push_back(entry.path());
  std::sort(paths.begin(), paths.end());
  std::vector<std::string> runs;
  for (const auto& path : paths) {
    const std::string page = read_file(path);
    std::size_t pos = 0;
    while (pos < page.size()) {
      const std::size_t lt = std::min(page.find('<', pos), page.size());
      if (lt > pos) runs.emplace_back(page.substr(pos, lt - pos));
      const std::size_t gt = page.find('>', lt);
      if (gt == std::string::npos) break;
      pos = gt + 1;
      for (const std::string_view raw : {std::string_view("script"), std::string_view("style")}) {
        if (lower_at(page, lt + 1, raw)) {
          const std::size_t close = find_lower(page, std::string("</") + std::string(raw), pos);
          pos = close == std::string::npos ? page.size() : close;
        }
      }
    }
  }
  return runs;
}

struct RunTiming {
  double seconds = 1e300;
  std::size_t bytes = 0;
  std::size_t allocations = 0;
  std::size_t runs = 0;
};

RunTiming time_runs(const std::vector<std::string>& runs, int rounds) {
  RunTiming t;
  for (const auto& r : runs) t.bytes += r.size();
  t.runs = runs.size();
  static const vornet::tier1::TagDescriptor* p = vornet::tier1::lookup_tag("p");
  for (int round = 0; round < rounds; ++round) {
    vornet::tier1::ScannerState state(0);
    state.output.reserve(t.bytes * 2 + 1024);  // growth is not what is counted
    vornet::tier1::OpenElement e;
    e.descriptor = p;
    state.open_elements.push_back(e);
    const std::size_t before = g_allocations.load();
    const double t0 = bench::now();
    for (const auto& r : runs)
      if (!vornet::tier1::emit_text_run(state, r, {})) std::abort();
    t.seconds = std::min(t.seconds, bench::now() - t0);
    t.allocations = g_allocations.load() - before;
    if (state.output.empty()) std::abort();
  }
  return t;
}

}  // namespace

void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <entity-text-file> [rounds]\n", argv[0]);
    return 2;
  }
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const std::string dense = read_file(argv[1]);

  double best = 1e300;
  std::size_t out_size = 0;
  for (int r = 0; r < rounds; ++r) {
    std::string out;
    out.reserve(dense.size());
    const double t0 = bench::now();
    vornet::tier1::decode_char_refs_into(out, dense);
    best = std::min(best, bench::now() - t0);
    out_size = out.size();
  }
  std::printf("decode bytes %zu out %zu best_seconds %.6f\n", dense.size(), out_size, best);

  const std::vector<std::string> all = page_runs();
  std::vector<std::string> plain;
  for (const auto& r : all)
    if (r.find('&') == std::string::npos) plain.push_back(r);
  // A round over the pages' runs lasts about a millisecond, so one scheduler
  // hiccup on a shared machine would decide a best-of-five; take more rounds.
  const int run_rounds = rounds * 20;
  const RunTiming a = time_runs(all, run_rounds);
  const RunTiming b = time_runs(plain, run_rounds);
  std::printf("runs all %zu bytes %zu best_seconds %.6f allocations %zu\n", a.runs, a.bytes, a.seconds, a.allocations);
  std::printf("runs no_amp %zu bytes %zu best_seconds %.6f allocations %zu\n", b.runs, b.bytes, b.seconds,
              b.allocations);
  return 0;
}
