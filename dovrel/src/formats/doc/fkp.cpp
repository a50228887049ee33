#include "formats/doc/fkp.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <vector>

#include "shared/le_bytes.h"

namespace dovrel::doc {

namespace {

constexpr std::uint64_t kPage = 512;

// The pages the bin table names, in its order, each once: a page named
// twice only repeats its runs, and reading it once keeps a hostile bin
// table from multiplying them. Only pages inside the stream are marked, so
// one bit per page of the stream does.
std::vector<std::string_view> bin_table_pages(std::string_view fib, std::string_view table, std::uint64_t fib_offset) {
  std::vector<std::string_view> pages;
  const auto fc = le_u32(fib, fib_offset), lcb = le_u32(fib, fib_offset + 4);
  if (!fc || !lcb || !fits(table.size(), *fc, *lcb) || *lcb < 8) return pages;
  const std::string_view bte = table.substr(*fc, *lcb);
  const std::uint64_t n = (std::uint64_t{*lcb} - 4) / 8;
  std::vector<bool> seen(fib.size() / kPage + 1, false);
  for (std::uint64_t i = 0; i < n; ++i) {
    const auto pn = le_u32(bte, 4 * (n + 1) + 4 * i);
    if (!pn) continue;
    const std::uint32_t page_number = *pn & 0x3FFFFFu;
    const std::uint64_t page_at = std::uint64_t{page_number} * kPage;
    if (!fits(fib.size(), page_at, kPage) || seen[page_number]) continue;
    seen[page_number] = true;
    pages.push_back(fib.substr(page_at, kPage));
  }
  return pages;
}

// The runs a page holds whose entries lie inside it; the runs' entries
// come in order, so those are the first ones.
std::uint64_t page_runs(std::string_view page, std::uint64_t entry_size) {
  const std::uint64_t crun = static_cast<std::uint8_t>(page[511]);
  std::uint64_t k = 0;
  while (k < crun && 4 * (crun + 1) + k * entry_size <= 511) ++k;
  return k;
}

// Calls f(page, b, start, end) for every run of every page the bin table
// names; the total run count first goes to `reserve`.
template <typename R, typename F>
void for_each_run(std::string_view fib, std::string_view table, std::uint64_t fib_offset, std::uint64_t entry_size,
                  R&& reserve, F&& f) {
  const std::vector<std::string_view> pages = bin_table_pages(fib, table, fib_offset);
  std::uint64_t total = 0;
  for (const std::string_view page : pages) total += page_runs(page, entry_size);
  reserve(total);
  for (const std::string_view page : pages) {
    const std::uint64_t crun = static_cast<std::uint8_t>(page[511]);
    const std::uint64_t runs = page_runs(page, entry_size);
    // Inside the page: the run starts (crun + 1 of them) end before the
    // entries, the entries before byte 511.
    for (std::uint64_t j = 0; j < runs; ++j) {
      const std::uint8_t b = static_cast<std::uint8_t>(page[4 * (crun + 1) + j * entry_size]);
      f(page, b, *le_u32(page, 4 * j), *le_u32(page, 4 * (j + 1)));
    }
  }
}

}  // namespace

std::vector<ChpxRun> read_character_runs(std::string_view fib, std::string_view table) {
  std::vector<ChpxRun> runs;
  for_each_run(fib, table, kFibCharBinTable, 1, [&](std::uint64_t total) { runs.reserve(total); },
               [&](std::string_view page, std::uint8_t b, std::uint32_t start, std::uint32_t end) {
                 ChpxRun run{start, end, {}};
                 if (b != 0) {
                   const std::uint64_t at = 2ull * b;
                   const std::uint64_t cb = static_cast<std::uint8_t>(page[at]);
                   if (511 - at >= cb) run.grpprl = page.substr(at + 1, cb);
                 }
                 runs.push_back(run);
               });
  return runs;
}

ParagraphRuns read_paragraph_runs(std::string_view fib, std::string_view table, std::string_view data_stream) {
  ParagraphRuns out;
  out.props.emplace_back();
  // Runs of a page often share their properties (the same offset, as the
  // cells of a table row do): each offset of a page is read once, later
  // runs take its style and name its entry.
  // What an offset gave, and on which page (counted from 1, so that the
  // table needs no clearing between pages).
  struct Read {
    std::uint64_t page = 0;
    std::uint16_t istd = 0;
    std::uint32_t props = 0;
  };
  const char* current_page = nullptr;
  std::uint64_t page_number = 0;
  std::array<Read, 256> read_at{};
  for_each_run(fib, table, kFibParaBinTable, 13, [&](std::uint64_t total) {
                 out.runs.reserve(total);
                 // An entry per run at most, besides the empty one; runs
                 // mostly share them, so long documents grow the table.
                 out.props.reserve(std::min<std::uint64_t>(total + 1, 4096));
               },
               [&](std::string_view page, std::uint8_t b, std::uint32_t start, std::uint32_t end) {
                 PapxRun run{start, end, 0, 0};
                 if (page.data() != current_page) {
                   current_page = page.data();
                   ++page_number;
                 }
                 if (b != 0 && read_at[b].page == page_number) {
                   run.istd = read_at[b].istd;
                   run.props = read_at[b].props;
                 } else if (b != 0) {
                   std::uint64_t at = 2ull * b;
                   std::uint64_t data_at = 0, length = 0;
                   const std::uint64_t cb = static_cast<std::uint8_t>(page[at]);
                   if (cb != 0) {
                     data_at = at + 1;
                     length = 2 * cb - 1;
                   } else if (at + 1 < kPage) {
                     data_at = at + 2;
                     length = 2ull * static_cast<std::uint8_t>(page[at + 1]);
                   }
                   if (data_at != 0 && data_at <= kPage && length <= kPage - data_at && length >= 2) {
                     const std::string_view data = page.substr(data_at, length);
                     run.istd = *le_u16(data, 0);
                     if (out.props.size() < std::numeric_limits<std::uint32_t>::max()) {
                       // Read into its place: the properties are large.
                       run.props = static_cast<std::uint32_t>(out.props.size());
                       apply_para_sprms(data.substr(2), data_stream, out.props.emplace_back());
                     }
                   }
                   read_at[b] = Read{page_number, run.istd, run.props};
                 }
                 out.runs.push_back(run);
               });
  return out;
}

}  // namespace dovrel::doc
