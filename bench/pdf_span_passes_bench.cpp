// Timing half of bench/pdf_span_passes.py: the spans of every page of each
// file go through the span ordering passes; span extraction and the copies
// the passes work on are not timed. The span-block figure includes the
// column channel it needs.
//
//   bench_pdf_span_passes ROUNDS FILE...
// prints one line per file: "<pages> <spans> <seconds>" and then, per pass,
// "<name>=<seconds>"; each figure is the best round, summed over the pages.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "document/passes/cjk_vertical_text.h"
#include "document/passes/column_channel.h"
#include "document/passes/column_gutter.h"
#include "document/passes/line_run_order.h"
#include "document/passes/margin_column.h"
#include "document/passes/page_row_order.h"
#include "document/passes/rotated_run_lines.h"
#include "document/passes/rtl_marker_fixups.h"
#include "document/passes/side_column_anchor.h"
#include "document/passes/sidebar_column.h"
#include "document/passes/span_blocks.h"
#include "pdf_bench_support.h"
#include "pdf_kolim/document.h"
#include "pdf_kolim/extractors/page_text.h"
#include "pdf_kolim/rotated_frame.h"

using namespace pdf_kolim;

namespace {

using Clock = std::chrono::steady_clock;

// One page as the passes see it. Passes that read the list take the
// upright spans; passes that reorder or take the list over get a copy in
// `scratch`, made before the clock starts.
struct Page {
  PdfDocument* doc = nullptr;
  std::uint64_t index = 0;
  std::vector<TextSpan> spans;  // as extracted
  std::vector<TextSpan> upright;
  std::vector<TextSpan> scratch;
  ColumnChannel channel;  // from the column_channel pass
  std::size_t sink = 0;
};

struct Pass {
  const char* name;
  std::function<void(Page&)> run;
  bool needs_copy = false;
};

const std::vector<Pass>& passes() {
  static const std::vector<Pass> all = {
      {"rotation", [](Page& p) { p.upright = p.doc->apply_dominant_rotation(p.index, std::move(p.scratch)).spans; },
       true},
      {"gutter", [](Page& p) { p.sink += detect_column_gutter(p.upright).has_value(); }},
      {"gutter_fallback", [](Page& p) { p.sink += detect_column_gutter_fallback(p.upright).has_value(); }},
      {"cjk_vertical", [](Page& p) { p.sink += regroup_cjk_glyph_spans(p.upright).has_value(); }},
      {"multi_column", [](Page& p) { p.sink += reorder_multi_column_spans(p.upright).has_value(); }},
      {"row_order", [](Page& p) { order_page_spans_by_rows(p.scratch); }, true},
      {"side_column", [](Page& p) { anchor_side_column_spans(p.scratch); }, true},
      {"line_runs", [](Page& p) { order_spans_within_lines(p.scratch); }, true},
      {"rtl_markers", [](Page& p) { fix_rtl_and_markers(p.scratch); }, true},
      {"margin_column", [](Page& p) { p.sink += split_margin_column(std::move(p.scratch)).margin.size(); }, true},
      {"column_channel", [](Page& p) {
         p.channel = find_column_gutter(p.upright);
         p.sink += p.channel.gutter.has_value();
       }},
      {"rotated_runs", [](Page& p) {
         const auto box = p.doc->page_media_box(p.index);
         const Rect page = box ? Rect{(*box)[0], (*box)[1], (*box)[2] - (*box)[0], (*box)[3] - (*box)[1]}
                               : Rect{0, 0, 612, 792};
         const auto turned = p.doc->page_rotation(p.index);
         if (auto lines = rotated_run_line_texts(p.upright, page, turned && *turned != 0)) p.sink += lines->size();
       }},
      // The page's one channel search is the column_channel pass: the
      // blocks take its answer, as the page text hands it on.
      {"span_blocks", [](Page& p) {
         if (p.scratch.size() <= 7) return;
         const ColumnChannel& channel = p.channel;
         if (channel.text_height) p.sink += order_span_blocks(p.scratch, *channel.text_height, channel.gutter);
       }, true},
  };
  return all;
}

}  // namespace

int main(int argc, char** argv) {
#if defined(__GLIBC__)
  // Keep freed pages in the heap, as a long-running process's allocator
  // settles to: otherwise each page's buffers come back from the kernel
  // zeroed and the timing measures page faults.
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
#endif
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_pdf_span_passes ROUNDS FILE...\n");
    return 2;
  }
  const int rounds = std::max(1, std::atoi(argv[1]));
  std::size_t sink = 0;
  for (int f = 2; f < argc; ++f) {
    std::vector<double> totals(passes().size(), 0.0);
    std::uint64_t pages = 0;
    std::size_t span_count = 0;
    if (auto doc = PdfDocument::open(argv[f])) {
      pages = (*doc)->page_count_or_zero();
      for (std::uint64_t i = 0; i < pages; ++i) {
        auto page = (*doc)->get_page(i);
        auto content = (*doc)->page_content_data(i);
        if (!page || !content) continue;
        TextExtractor ex;
        bench::prepare_page_extractor(**doc, i, *page, ex);
        auto spans = extract_page_spans(ex, *content);
        if (!spans) continue;
        span_count += spans->size();
        Page p{doc->get(), i, std::move(*spans), {}, {}, {}, 0};
        for (std::size_t k = 0; k < passes().size(); ++k) {
          double best = 1e30;
          for (int r = 0; r < rounds; ++r) {
            if (passes()[k].needs_copy) p.scratch = k == 0 ? p.spans : p.upright;
            // The rotation pass writes the upright list: the last round's is
            // freed untimed, as no caller frees a list before the pass.
            if (k == 0) p.upright = {};
            const auto start = Clock::now();
            passes()[k].run(p);
            best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
          }
          totals[k] += best;
        }
        sink += p.sink;
      }
    }
    double all = 0;
    for (const double t : totals) all += t;
    std::printf("%llu %zu %.6f", static_cast<unsigned long long>(pages), span_count, all);
    for (std::size_t k = 0; k < passes().size(); ++k) std::printf(" %s=%.6f", passes()[k].name, totals[k]);
    std::printf("\n");
  }
  std::fprintf(stderr, "checksum %zu\n", sink);
  return 0;
}
