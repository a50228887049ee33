// Driven by bench/html_tier1.py. "time <page> <runs>": the page through the
// scanner's entry alone, through convert with the scanner reachable and with
// the tree path forced, the three taking turns, best of the runs each, and
// whether the scanner accepted it. "tally <dir>": for each saved page,
// "accepted" or the scanner's reason.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench_support.h"
#include "converter/tier1/convert_tier1.h"
#include "vornet/convert.h"

namespace {

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

vornet::HtmlOptions fast_options() {
  vornet::HtmlOptions o;
  o.highlight_style = vornet::HighlightStyle::None;
  return o;
}

// One convert of the page, its seconds; the output's length in out_len.
double convert_seconds(const std::string& page, const vornet::HtmlOptions& o, std::size_t& out_len) {
  const double t0 = bench::now();
  auto r = vornet::convert(page, o);
  const double t = bench::now() - t0;
  if (!r || !r->content) std::exit(2);
  out_len = r->content->size();
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::string(argv[1]) == "time") {
    const std::string page = read_file(argv[2]);
    const int runs = std::max(1, std::atoi(argv[3]));
    const vornet::HtmlOptions tier1 = fast_options();
    vornet::HtmlOptions tier2 = tier1;
    tier2.tier_strategy = vornet::TierStrategy::Tier2;
    const auto direct = vornet::convert_tier1(page, tier1);
    std::printf("accepted %s\n", direct ? "yes" : direct.error().display().c_str());
    // The three sides take turns round by round, so a slow spell of the host
    // falls on all of them alike rather than on whichever ran through it.
    double scan = 1e30, t1 = 1e30, t2 = 1e30;
    std::size_t len1 = 0, len2 = 0;
    for (int i = 0; i < runs; ++i) {
      const double t0 = bench::now();
      const auto r = vornet::convert_tier1(page, tier1);
      scan = std::min(scan, bench::now() - t0);
      t1 = std::min(t1, convert_seconds(page, tier1, len1));
      t2 = std::min(t2, convert_seconds(page, tier2, len2));
    }
    std::printf("scan bytes %zu best_seconds %.6f\n", page.size(), scan);
    std::printf("tier1 bytes %zu out %zu best_seconds %.6f\n", page.size(), len1, t1);
    std::printf("tier2 bytes %zu out %zu best_seconds %.6f\n", page.size(), len2, t2);
    return 0;
  }
  if (argc >= 3 && std::string(argv[1]) == "tally") {
    std::vector<std::filesystem::path> pages;
    for (const auto& e : std::filesystem::directory_iterator(argv[2]))
      if (e.path().extension() == ".html") pages.push_back(e.path());
    std::sort(pages.begin(), pages.end());
    for (const auto& p : pages) {
      const auto r = vornet::convert_tier1(read_file(p), fast_options());
      std::printf("%s\t%s\n", p.filename().c_str(), r ? "accepted" : r.error().display().c_str());
    }
    return 0;
  }
  std::fprintf(stderr, "usage: bench_html_tier1 time <page> <runs> | tally <dir>\n");
  return 1;
}
