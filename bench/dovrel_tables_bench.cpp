// Timing half of bench/dovrel_tables.py.
//
//   bench_dovrel_tables plain <rows.tsv> <rounds> <markdown-out>
//       reads tab-separated rows, then times table_from_plain_rows,
//       header_row_count and render_table on them; writes the Markdown of
//       the last round and prints "plain <rows> <header rows> <bytes> <best
//       seconds>" and the three stages' seconds of that round
//   bench_dovrel_tables grid <rows> <rounds>
//       times grid_to_table on generated RTF-like rows (five cells by right
//       edge, a horizontal merge every 7th row, a vertical merge in column 0
//       over every run of 3 rows); prints "grid <rows> <best seconds>"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "model/table_builder.h"
#include "render/markdown/table.h"
#include "shared/grid.h"

using namespace dovrel;

namespace {

using Rows = std::vector<std::vector<std::string>>;

Rows read_tsv(const char* path) {
  std::ifstream in(path, std::ios::binary);
  Rows rows;
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> cells;
    std::size_t start = 0;
    for (;;) {
      const std::size_t tab = line.find('\t', start);
      cells.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    rows.push_back(std::move(cells));
  }
  return rows;
}

// The cells as a reader hands them over: one paragraph of one text run each.
std::vector<std::vector<std::vector<Block>>> model_rows(const Rows& rows) {
  std::vector<std::vector<std::vector<Block>>> out;
  out.reserve(rows.size());
  for (const auto& row : rows) {
    auto& cells = out.emplace_back();
    cells.reserve(row.size());
    for (const std::string& text : row) cells.push_back({Block{Paragraph{{Inline{Text{text}}}}}});
  }
  return out;
}

int plain(const char* path, int rounds, const char* out_path) {
  const Rows rows = read_tsv(path);
  double best = 1e300, best_build = 0, best_vote = 0, best_render = 0;
  std::string markdown;
  std::uint64_t header = 0;
  for (int round = 0; round < rounds; ++round) {
    auto cells = model_rows(rows);  // outside the timing: the reader's work
    const double start = bench::now();
    Table table = table_from_plain_rows(std::move(cells), 0);
    const double built = bench::now();
    table.header_rows = header_row_count(table, 0);
    const double voted = bench::now();
    auto rendered = markdown::render_table(table, markdown::RenderContext{});
    const double end = bench::now();
    if (end - start < best) {
      best = end - start;
      best_build = built - start;
      best_vote = voted - built;
      best_render = end - voted;
    }
    header = table.header_rows;
    markdown = rendered ? std::move(*rendered) : std::string();
  }
  std::ofstream(out_path, std::ios::binary) << markdown << '\n';
  std::printf("plain %zu %llu %zu %.6f %.6f %.6f %.6f\n", rows.size(), static_cast<unsigned long long>(header),
              markdown.size(), best, best_build, best_vote, best_render);
  return 0;
}

std::vector<GridRow> grid_rows(std::size_t count) {
  bench::Lcg rng;
  std::vector<GridRow> rows;
  rows.reserve(count);
  for (std::size_t r = 0; r < count; ++r) {
    GridRow row;
    row.header = r == 0;
    for (int c = 1; c <= 5; ++c) {
      GridCell cell;
      // Edges wobble by a few twips, as RTF writers leave them.
      cell.right_edge = c * 1440 + static_cast<std::int64_t>(rng.next() % 7) - 3;
      cell.blocks.push_back(Block{Paragraph{{Inline{Text{"cell " + std::to_string(rng.next() % 1000)}}}}});
      cell.vmerge_first = c == 1 && r % 3 == 1;
      cell.vmerged = c == 1 && r % 3 == 2;
      cell.merge_first = c == 3 && r % 7 == 0;
      cell.merged = c == 4 && r % 7 == 0;
      row.cells.push_back(std::move(cell));
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

int grid(std::size_t count, int rounds) {
  double best = 1e300;
  for (int round = 0; round < rounds; ++round) {
    std::vector<GridRow> rows = grid_rows(count);
    const double start = bench::now();
    auto table = grid_to_table(std::move(rows));
    best = std::min(best, bench::now() - start);
    if (!table || !*table) return 1;
  }
  std::printf("grid %zu %.6f\n", count, best);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "plain" && argc == 5) return plain(argv[2], std::atoi(argv[3]), argv[4]);
  if (mode == "grid" && argc == 4) return grid(std::strtoull(argv[2], nullptr, 10), std::atoi(argv[3]));
  std::fprintf(stderr, "usage: bench_dovrel_tables plain <rows.tsv> <rounds> <out> | grid <rows> <rounds>\n");
  return 2;
}
