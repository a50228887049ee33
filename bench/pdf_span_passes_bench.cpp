// Timing half of bench/pdf_span_passes.py: the spans of every page of each
// file go through the span ordering passes; span extraction and the copies
// the passes work on are not timed. The margin column's measurement is
// handed on to the column channel, and the channel's answer and
// measurement to the span blocks, the gutter detector and its fallback,
// and the margin column's position keys to the span blocks, as the page
// text hands them on.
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
// `scratch`, and the channel and the gutter detector a copy of the
// measurement handed to them, made before the clock starts.
struct Page {
  PdfDocument* doc = nullptr;
  std::uint64_t index = 0;
  std::vector<TextSpan> spans;  // as extracted
  std::vector<TextSpan> upright;
  std::vector<TextSpan> scratch;
  std::optional<ColumnTextMeasure> body_measure;  // from the margin_column pass
  std::optional<ColumnTextMeasure> measure;
  std::optional<PositionKeys> body_keys;  // from the margin_column pass
  std::optional<PositionKeys> keys;
  ColumnChannel channel;  // from the column_channel pass
  NarrowIntervals narrow;
  std::size_t sink = 0;
};

struct Pass {
  const char* name;
  std::function<void(Page&)> run;
  // Untimed, before each round.
  void (*prepare)(Page&) = nullptr;
};

// The last round's upright list is let go here, not in the rotation's
// timed assignment: the page text never drops a page's spans mid-way.
void copy_extracted(Page& p) {
  p.scratch = p.spans;
  p.upright.clear();
}
void copy_upright(Page& p) { p.scratch = p.upright; }
void copy_margin_measurement(Page& p) { p.measure = p.body_measure; }
void copy_channel_measurement(Page& p) { p.narrow = p.channel.narrow; }
// The channel's measurement as the gutter detector leaves it, afresh each
// round: the fallback keeps its own sweep in it.
void copy_measurement_past_gutter(Page& p) {
  copy_channel_measurement(p);
  (void)detect_column_gutter(p.upright, p.narrow);
}
void copy_upright_and_keys(Page& p) {
  copy_upright(p);
  p.keys = p.body_keys;
}

const std::vector<Pass>& passes() {
  static const std::vector<Pass> all = {
      {"rotation", [](Page& p) { p.upright = p.doc->apply_dominant_rotation(p.index, std::move(p.scratch)).spans; },
       copy_extracted},
      {"cjk_vertical", [](Page& p) { p.sink += regroup_cjk_glyph_spans(p.upright).has_value(); }},
      {"multi_column", [](Page& p) { p.sink += reorder_multi_column_spans(p.upright).has_value(); }},
      {"row_order", [](Page& p) { order_page_spans_by_rows(p.scratch); }, copy_upright},
      {"side_column", [](Page& p) { anchor_side_column_spans(p.scratch); }, copy_upright},
      {"line_runs", [](Page& p) { order_spans_within_lines(p.scratch); }, copy_upright},
      {"rtl_markers", [](Page& p) { fix_rtl_and_markers(p.scratch); }, copy_upright},
      // The body goes on, as in the page text, rather than being dropped
      // inside the timed call.
      {"margin_column", [](Page& p) {
         MarginSplit split = split_margin_column(std::move(p.scratch));
         p.sink += split.margin.size();
         p.scratch = std::move(split.body);
         p.body_measure = std::move(split.body_measure);
         p.body_keys = std::move(split.body_keys);
       }, copy_upright},
      // The margin column's body is the upright list when it took no span
      // out, and only then hands its measurement on.
      {"column_channel", [](Page& p) {
         p.channel = p.measure ? find_column_gutter(p.upright, std::move(*p.measure)) : find_column_gutter(p.upright);
         p.sink += p.channel.gutter.has_value();
       }, copy_margin_measurement},
      // The same spans as the channel measured: the page text reaches the
      // gutter only with the list unchanged.
      {"gutter", [](Page& p) { p.sink += detect_column_gutter(p.upright, p.narrow).has_value(); },
       copy_channel_measurement},
      {"rotated_runs", [](Page& p) {
         const auto box = p.doc->page_media_box(p.index);
         const Rect page = box ? Rect{(*box)[0], (*box)[1], (*box)[2] - (*box)[0], (*box)[3] - (*box)[1]}
                               : Rect{0, 0, 612, 792};
         const auto turned = p.doc->page_rotation(p.index);
         if (auto lines = rotated_run_line_texts(p.upright, page, turned && *turned != 0)) p.sink += lines->size();
       }},
      // The blocks take the column_channel pass's answer, and the margin
      // column's keys when it left the list whole.
      {"span_blocks", [](Page& p) {
         if (p.scratch.size() <= 7) return;
         const ColumnChannel& channel = p.channel;
         if (channel.text_height)
           p.sink += order_span_blocks(p.scratch, *channel.text_height, channel.gutter, std::move(p.keys));
       }, copy_upright_and_keys},
      // The fallback reads the measurement as the gutter detector left it,
      // with the channel's sweep when the channel made one. Listed last:
      // the passes before it keep the places they had.
      {"gutter_fallback", [](Page& p) { p.sink += detect_column_gutter_fallback(p.upright, p.narrow).has_value(); },
       copy_measurement_past_gutter},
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
        Page p{doc->get(), i, std::move(*spans), {}, {}, {}, {}, {}, {}, {}, {}, 0};
        for (std::size_t k = 0; k < passes().size(); ++k) {
          double best = 1e30;
          for (int r = 0; r < rounds; ++r) {
            if (passes()[k].prepare) passes()[k].prepare(p);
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
