// Markdown to plain text over ~50 MB of Markdown made from the saved web
// pages of the shared fixtures. No standard-library peer exists for this
// rendering; the figure beside ours is the floor of any line renderer (split
// at line feeds and copy each line), from the same run, as a ratio.
//
// Run: build/bench/bench_text_markdown [megabytes]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "text/markdown/markdown_plain.h"

namespace {

std::string make_markdown(std::size_t target) {
  std::string words;
  const std::filesystem::path dir = std::filesystem::path(KREL_FIXTURE_ROOT) / "html";
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    bool tag = false;
    for (char c : ss.str()) {
      if (c == '<') tag = true;
      else if (c == '>') { tag = false; words.push_back(' '); }
      else if (!tag && c != '\n' && c != '\r') words.push_back(c);
    }
  }
  std::string md;
  md.reserve(target + 4096);
  std::size_t pos = 0, n = 0;
  while (md.size() < target) {
    if (pos + 200 > words.size()) pos = 0;
    const std::string chunk = words.substr(pos, 60 + n % 120);
    pos += chunk.size();
    switch (n++ % 9) {
      case 0: md += "## " + chunk + "\n\n"; break;
      case 1: md += "- " + chunk + " *emphasis* and `code`\n"; break;
      case 2: md += "| " + chunk.substr(0, 20) + " | " + chunk.substr(20, 20) + " |\n|---|---|\n"; break;
      case 3: md += "> " + chunk + " [link](https://example.org/x)\n\n"; break;
      case 4: md += "```\n" + chunk + "\n```\n"; break;
      default: md += chunk + " **bold** &amp; text\\\n"; break;
    }
  }
  return md;
}

template <typename F>
double best_seconds(F&& f) {
  double best = 1e30;
  for (int i = 0; i < 3; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t mb = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 50;
  const std::string md = make_markdown(mb * 1024 * 1024);
  std::size_t sink = 0;
  const double floor = best_seconds([&] {
    std::string out;
    out.reserve(md.size());
    std::size_t p = 0;
    while (p < md.size()) {
      std::size_t e = md.find('\n', p);
      if (e == std::string::npos) e = md.size();
      out.append(md, p, e - p);
      out.push_back('\n');
      p = e + 1;
    }
    sink += out.size();
  });
  for (bool unescape : {false, true}) {
    const double ours = best_seconds([&] { sink += krel::markdown_to_plain_text(md, unescape).size(); });
    std::printf("markdown_to_plain_text(unescape=%d) %zu MB: ours %8.1f ms (%6.1f MB/s)  line-copy floor %7.1f ms  ratio %5.1f\n",
                unescape, mb, ours * 1e3, static_cast<double>(md.size()) / ours / 1e6, floor * 1e3, ours / floor);
  }
  return sink == 0;
}
