// Timing half of bench/pdf_text_passes.py: the converters' text passes over
// a text of about 10 MB built by repeating the given text, and the pipe
// table renderer over a 1,000-row table.
//
//   bench_pdf_text_passes <text file> [rounds]
// prints one line per pass: "<pass> <input bytes> <best seconds>".
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "bench_support.h"
#include "converters/whitespace.h"
#include "pipeline/converters/label_value_lines.h"
#include "pipeline/converters/markdown_table.h"
#include "pipeline/converters/markdown_writing.h"
#include "text/hyphenation.h"

using namespace pdf_kolim;

namespace {

constexpr std::size_t kTextBytes = 10'000'000;
constexpr std::size_t kTableRows = 1000;

// Bold and italic spans in a third of the cells, plain text elsewhere.
ExtractedTable table_of(std::size_t rows) {
  bench::Lcg rng;
  ExtractedTable table;
  table.has_header = true;
  for (std::size_t r = 0; r < rows; ++r) {
    TableRow row;
    row.is_header = r == 0;
    for (int c = 0; c < 6; ++c) {
      TableCell cell;
      if (rng.next() % 3 == 0) {
        for (int s = 0; s < 3; ++s) {
          TextSpan span;
          span.text = "value" + std::to_string(rng.next() % 1000);
          span.font_size = 10;
          // Spans are 28 wide at a pitch of 30 and columns start 100 apart: the last span of
          // column 2 covers 260 to 288 and column 3 starts at 300, so boxes in a row never
          // overlap. Every row shares y 700.
          span.bbox = {100.0F * static_cast<float>(c) + 30.0F * static_cast<float>(s), 700, 28, 10};
          span.font_weight = s == 0 ? FontWeight::Bold : FontWeight::Normal;
          span.is_italic = s == 2;
          cell.spans.push_back(span);
        }
      } else {
        // The "|" inside the text is also the column delimiter of a pipe table, so these cells
        // exercise the renderer's handling of it.
        cell.text = "cell " + std::to_string(r) + "|" + std::to_string(c);
      }
      row.cells.push_back(std::move(cell));
    }
    table.rows.push_back(std::move(row));
  }
  return table;
}

// Returns the shortest of the timed calls. With rounds at 0 or below nothing runs, so the result
// stays 1e300 and the empty-results note is printed.
double best_of(int rounds, const std::function<std::size_t()>& run) {
  double best = 1e300;
  std::size_t sink = 0;
  for (int i = 0; i < rounds; ++i) {
    const double start = bench::now();
    sink += run();
    const double seconds = bench::now() - start;
    if (seconds < best) best = seconds;
  }
  // Reading sink here keeps the calls' results in use. The note goes to stderr, leaving stdout to
  // the figures.
  if (sink == 0) std::fprintf(stderr, "# empty results\n");
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <text file> [rounds]\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::string sample((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file that cannot be opened also ends up here. An empty sample must not go further, because
  // the fill loop below would append nothing and never end.
  if (sample.empty()) {
    std::fprintf(stderr, "empty text file\n");
    return 2;
  }
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  std::string text;
  // Whole samples are appended, so the text can pass kTextBytes by less than one sample; the extra
  // room avoids a reallocation.
  text.reserve(kTextBytes + sample.size());
  while (text.size() < kTextBytes) text += sample;

  struct Pass {
    const char* name;
    std::function<std::size_t()> run;
  };
  const ExtractedTable table = table_of(kTableRows);
  const std::size_t table_bytes = render_markdown_table(table, {}).size();
  // The lambdas capture text by reference and read what it holds when called; the hostile loop
  // below relies on this to change their input.
  const std::vector<Pass> passes = {
      {"join_hyphenated_lines", [&] { return join_hyphenated_lines(text, {2, true}).size(); }},
      {"normalize_whitespace", [&] { return normalize_whitespace(text).size(); }},
      {"join_label_value_lines", [&] { return join_label_value_lines(text).size(); }},
      {"strip_rtl_emphasis", [&] { return strip_rtl_emphasis(text).size(); }},
  };
  std::printf("# %zu bytes of text, %zu-row table (%zu bytes of Markdown)\n", text.size(), kTableRows, table_bytes);
  for (const Pass& pass : passes) std::printf("%s %zu %.9f\n", pass.name, text.size(), best_of(rounds, pass.run));
  std::printf("render_markdown_table %zu %.9f\n", table_bytes,
              best_of(rounds, [&] { return render_markdown_table(table, {}).size(); }));

  // Inputs built against rescanning: every pass must stay linear on them.
  auto repeated = [](std::string_view unit, std::size_t bytes) {
    // Only whole units are appended: "a-\n" for 10,000,000 bytes gives 3,333,334 copies,
    // 10,000,002 bytes.
    std::string out;
    out.reserve(bytes + unit.size());
    while (out.size() < bytes) out.append(unit);
    return out;
  };
  const std::vector<std::pair<const char*, std::string>> hostile = {
      {"stars", std::string(kTextBytes, '*')},
      {"broken_words", repeated("a-\n", kTextBytes)},
      {"open_bold", repeated("**x ", kTextBytes)},
  };
  for (const auto& [label, input] : hostile) {
    for (const Pass& pass : passes) {
      // The swap and the restore copy about 10 MB each, but stay outside best_of and so are not
      // timed.
      const std::string saved = text;
      text = input;
      std::printf("%s/%s %zu %.9f\n", pass.name, label, text.size(), best_of(1, pass.run));
      text = saved;
    }
  }
  return 0;
}
