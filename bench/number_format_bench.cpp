// format_number and cell rendering over the codes spreadsheets use most:
// values per second.
#include <benchmark/benchmark.h>

#include "formats/sheet/cell.h"

namespace {

// One benchmark input: a spreadsheet number format code and the value rendered through it.
struct Case {
  const char* code;
  double value;
};
constexpr Case kCases[] = {
    {"0%", 0.5},           {"#,##0.00", -1234.5},     {"#,##0 ;(#,##0)", -5},     {"#,##0,", 1234567},
    {"0.00", 0.125},       {"0.00E+00", 1234.5678},   {"##0.0E+0", 12345},        {"# ?/?", 0.75},
    {"# ?/8", 0.33},       {"[<1]0.00%;0", 0.5},      {"mm-dd-yy", 45000},        {"m/d/yy h:mm", 45000.5},
    {"h:mm", 0.75},        {"[h]:mm:ss", -0.5},       {"General", 0.1 + 0.2},     {"# ?\?/??", 3.14159265},
};

void FormatNumber(benchmark::State& state) {
  std::vector<dovrel::sheet::NumberFormat> formats;
  // Parsing happens before the timed loop, so only formatting is measured. Pushing in table order
  // keeps formats[i] paired with kCases[i].value.
  for (const auto& c : kCases) formats.push_back(*dovrel::sheet::parse_format_code(c.code));
  for (auto _ : state) {
    for (std::size_t i = 0; i < formats.size(); ++i)
      benchmark::DoNotOptimize(dovrel::sheet::format_number(formats[i], kCases[i].value));
  }
  // One iteration formats the whole table, so the rate counts values, not passes: 1000 iterations
  // over 16 cases report 16000 items.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(formats.size()));
}
BENCHMARK(FormatNumber);

void RenderNumberCell(benchmark::State& state) {
  std::vector<dovrel::sheet::NumberFormat> formats;
  for (const auto& c : kCases) formats.push_back(*dovrel::sheet::parse_format_code(c.code));
  for (auto _ : state) {
    for (std::size_t i = 0; i < formats.size(); ++i)
      benchmark::DoNotOptimize(dovrel::sheet::render_number_cell(&formats[i], kCases[i].value, false));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(formats.size()));
}
BENCHMARK(RenderNumberCell);

void ParseFormatCode(benchmark::State& state) {
  // Here the parse itself is timed, including building and destroying each result.
  for (auto _ : state)
    for (const auto& c : kCases) benchmark::DoNotOptimize(dovrel::sheet::parse_format_code(c.code));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(std::size(kCases)));
}
BENCHMARK(ParseFormatCode);

}  // namespace

BENCHMARK_MAIN();
