// Timing half of bench/pdf_span_routines.py: the span routines of the page
// passes over synthetic pages, grouped as filters (in place), selections
// (copying and by position), gatherers, page font statistics, text folds,
// span text output, rotated word runs and redaction runs.
//
//   bench_pdf_span_routines [rounds]
// prints one line per case: "<family> <spans> <best seconds per page>", and
// "list_routines", the sum of the first four families.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <numeric>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "bench_support.h"
#include "document/spans/column_gutter_inputs.h"
#include "document/spans/conversion_selections.h"
#include "document/spans/index_selections.h"
#include "document/spans/measurement_lists.h"
#include "document/spans/page_font_stats.h"
#include "document/spans/redaction_runs.h"
#include "document/spans/script_text.h"
#include "document/spans/span_text_output.h"
#include "document/spans/word_runs.h"
#include "document/spans/script_position.h"
#include "document/spans/span_filters.h"
#include "document/spans/table_selection.h"

using namespace pdf_kolim;

namespace {

using bench::now;

// Two columns of words on a 612 x 792 page, a heading font, a few page
// numbers marked as artifacts and a few rotated margin notes.
std::vector<TextSpan> page(std::size_t count) {
  bench::Lcg rng;
  // The small size keeps 5,000 spans within the two columns. Rows step down 1.2 times the size
  // from 756 to 36, so size 10 gives about 60 rows a column and size 4 about 150; at size 10 the
  // larger page would run through both columns several times and lie over itself.
  const float size = count > 1000 ? 4.0f : 10.0f;
  std::vector<TextSpan> spans;
  spans.reserve(count);
  float x = 36, y = 756;
  int column = 0;
  while (spans.size() < count) {
    TextSpan s;
    const int letters = 2 + static_cast<int>(rng.next() % 9);
    // A word is one random letter repeated 2 to 10 times. The text stays ASCII, one byte per
    // character, which the glyph list in main relies on when it splits spans by text.size(). Each
    // draw advances the shared generator, so adding or reordering draws changes every span after
    // it.
    s.text.assign(static_cast<std::size_t>(letters), static_cast<char>('a' + rng.next() % 26));
    s.font_name = rng.next() % 20 == 0 ? "Head" : "Body";
    s.font_size = s.font_name == "Head" ? 1.5f * size : size;
    // The box uses the body size for heading words too, so rows keep one height: six letters at
    // size 10 are 0.5 * 10 * 6 = 30 wide and 10 high.
    s.bbox = {x, y, 0.5f * size * static_cast<float>(letters), size};
    if (rng.next() % 50 == 0) s.artifact_type = ArtifactType::PaginationPageNumber;
    if (rng.next() % 40 == 0) s.rotation_degrees = 90;
    // Taken before the push, so the sequence equals the span's position in the returned list.
    s.sequence = spans.size();
    x += s.bbox.width + 0.3f * size;
    // The test comes after the word is placed, so a row's last word may run past the limit. In the
    // first column the limit is 286: a word starting at 280 stays on the row, and the next one
    // goes to the row below.
    if (x > 36 + 270.0f * static_cast<float>(column) + 250) {
      y -= 1.2f * size;
      // Past the bottom margin the text goes on at the top of the other column, so list order is
      // column by column, not row by row across the page.
      if (y < 36) {
        y = 756;
        column = 1 - column;
      }
      x = 36 + 270.0f * static_cast<float>(column);
    }
    spans.push_back(std::move(s));
  }
  return spans;
}

// Here run returns the seconds it measured itself, which lets a case prepare its input and free
// its results off the clock. The result is the lowest round average; rounds must be at least 1, or
// the starting 1e30 comes back.
template <typename F>
double best_per_page(std::size_t spans, int rounds, F run) {
  // Smaller pages get more repeats so that a round handles about the same number of spans: 666
  // runs for 300 spans, 40 for 5,000. The floor of 20 matters only above 10,000 spans, and spans
  // must not be zero.
  const int per_round = std::max(20, static_cast<int>(200'000 / spans));
  double best = 1e30;
  for (int r = 0; r < rounds; ++r) {
    double total = 0;
    for (int i = 0; i < per_round; ++i) total += run();
    best = std::min(best, total / per_round);
  }
  return best;
}

// Collects result sizes from every case and is read at the end of main, so the timed calls have a
// visible use and cannot be dropped as dead code.
std::size_t sink = 0;

}  // namespace

int main(int argc, char** argv) {
#if defined(__GLIBC__)
  // Asks glibc to keep large and freed buffers in the heap, so that repeated runs reuse memory
  // instead of timing page faults. This has to come before the pages are built.
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
#endif
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
  for (const std::size_t count : {std::size_t{300}, std::size_t{5000}}) {
    const std::vector<TextSpan> spans = page(count);
    // The identity list 0, 1, 2 and so on makes the routines that take positions cover the whole
    // page, comparable with those that take the spans directly.
    std::vector<std::size_t> all(spans.size());
    std::iota(all.begin(), all.end(), std::size_t{0});
    // Neither band meets a word: they cover y 20 to 34 and 770 to 784, while the words lie between
    // 36 and 766. Calls given these rectangles therefore test the page without a hit.
    const std::vector<Rect> header_rects = {{36, 770, 540, 14}, {36, 20, 540, 14}};
    std::unordered_set<std::size_t> marked;
    std::vector<bool> flags(spans.size(), false);
    // The same positions, 0, 37, 74 and so on, are kept as a set and as flags because the two
    // removal routines take different forms. A 300-span page gets 9 of them.
    for (std::size_t i = 0; i < spans.size(); i += 37) {
      marked.insert(i);
      flags[i] = true;
    }
    std::vector<ExtractedTable> tables(1);
    tables[0].bbox = Rect{320, 300, 250, 120};

    const double filters = best_per_page(count, rounds, [&] {
      // The filters change their list, so every run starts from a new copy made before the clock.
      // Each filter works on what the one before it left, so changing their order changes the work
      // being timed.
      std::vector<TextSpan> v = spans;
      std::vector<TextSpan> below;
      const double start = now();
      remove_spans_in_rects(v, header_rects);
      // The bounds are the 612 x 792 page widened by 2 on each side.
      retain_spans_in_rect(v, -2, 614, -2, 794);
      drop_artifact_spans(v);
      drop_nonfinite_spans(v);
      std::size_t p = 0;
      remove_spans_by_index(v, marked, p);
      // Set back so that the second removal starts from the same position value as the first; the
      // selections below do the same between their two sides.
      p = 0;
      remove_flagged_spans(v, flags, p);
      keep_upright_spans(v);
      drop_empty_spans(v);
      move_spans_below(v, below, 100, 12);
      const double t = now() - start;
      sink += v.size() + below.size();
      return t;
    });

    // The results are kept until the clock has stopped, as the filters'
    // lists are: freeing them is the caller's work, not the routine's.
    const double selections = best_per_page(count, rounds, [&] {
      // The inputs are only read here, so no copy is needed. Some calls depend on earlier ones:
      // measurable feeds narrow and up_to, narrow feeds starts, and band feeds near.
      const double start = now();
      const auto outside = spans_outside_regions(spans, header_rects, RegionMatch::Intersects, 0);
      const auto inside = spans_in_region(spans, Rect{0, 0, 612, 792}, RegionMatch::Contained, 0);
      const auto rotated = rotated_spans(spans);
      const auto vertical = spans_in_vertical_band(spans, 300, 420);
      const auto horizontal = spans_in_horizontal_range(spans, 36, 306);
      const auto finite = finite_box_span_positions(spans, 0, spans.size());
      const auto measurable = collect_measurable_spans(spans);
      const auto measurable_y = collect_measurable_spans_with_y(spans);
      const auto narrow = narrow_span_intervals(measurable, 540);
      const auto starts = interval_starts(narrow);
      const auto up_to = span_intervals_up_to(measurable, 324);
      std::size_t p = 0;
      const auto left = span_indices_on_side(spans, p, 306, true);
      p = 0;
      const auto right = span_indices_on_side(spans, p, 306, false);
      const auto narrow_indices = narrow_span_indices(spans, 0, spans.size(), 324);
      const auto outside_tables = spans_outside_tables(spans, tables);
      const auto measurable_outside = measurable_spans_outside_tables(spans, tables);
      const auto text = text_span_indices(spans, 0, spans.size());
      const auto markers = numbered_marker_indices(spans, 0, spans.size());
      const auto band = indices_in_y_band(spans, all, 300, 500);
      const auto near = indices_near_x(spans, band, 36);
      const auto fresh = fresh_row_indices(spans, all, 300, 500, std::vector<std::int32_t>{100, 120}, marked);
      const auto strip = margin_strip_indices(spans, all, true, 36, 576, 30);
      const auto not_marked = indices_not_in_set(all, marked);
      const double t = now() - start;
      // The lists measurable, narrow and band are left out of the sum because later calls in the
      // same run already use them.
      sink += outside.size() + inside.size() + rotated.size() + vertical.size() + horizontal.size() + finite.size() +
              measurable_y.size() + starts.size() + up_to.size() + left.size() + right.size() +
              narrow_indices.size() + outside_tables.size() + measurable_outside.size() + text.size() +
              markers.size() + near.size() + fresh.size() + strip.size() + not_marked.size();
      return t;
    });

    const double gatherers = best_per_page(count, rounds, [&] {
      const double start = now();
      const auto word_sizes = word_font_sizes(spans, all);
      const auto heights = positive_heights(spans, all);
      const auto tops = top_edges_by_index(spans, all);
      const auto ys = ys_by_index(spans, all);
      const auto xs = xs_by_index(spans, all);
      const auto rows = row_keys_by_position(spans, all);
      const auto multi = multi_char_font_sizes(spans);
      const auto sizes = positive_font_sizes(spans);
      const auto non_blank = non_blank_span_ys(spans);
      const auto boxes = text_span_boxes(spans);
      const auto refs = span_refs_by_index(spans, all);
      const auto intervals = span_x_intervals(refs);
      // Both the position and the predicate use 306, the middle of the page and the left edge of
      // the second column.
      const auto aligned = aligned_span_xs(spans, 306, [](float c) { return c < 306; });
      const double t = now() - start;
      sink += word_sizes.size() + heights.size() + tops.size() + ys.size() + xs.size() + rows.size() + multi.size() +
              sizes.size() + non_blank.size() + boxes.size() + intervals.size() + aligned.size();
      return t;
    });

    const double font_stats = best_per_page(count, rounds, [&] {
      const double start = now();
      const PageFontStats stats = page_font_stats(spans);
      const double t = now() - start;
      sink += stats.body_font.size();
      return t;
    });

    // Every fourth span carries a radical or a presentation form, so the
    // folds do their replacing work, not only the scan.
    std::vector<std::string> texts;
    // Spans 0, 8, 16 get two radicals and spans 4, 12, 20 two presentation forms, so for either
    // fold seven texts in eight hold nothing to replace.
    for (std::size_t i = 0; i < spans.size(); ++i)
      texts.push_back(i % 4 == 0 ? spans[i].text + (i % 8 == 0 ? "\u2F00\u2E81" : "\uFEFB\uFE8E") : spans[i].text);
    const double folds = best_per_page(count, rounds, [&] {
      const double start = now();
      // Both folds read the original text, not each other's result. Unlike in the list cases, the
      // sizes are added while the clock runs, since no result is kept.
      for (const std::string& text : texts) {
        sink += fold_cjk_radicals(text).size();
        sink += fold_arabic_presentation_forms(text).size();
      }
      return now() - start;
    });

    std::vector<TextSpan> glued = spans;
    // Every third span gets a single width although its text has at least two letters; the others
    // keep the widths page() left unset. The change is made on a copy because later cases read
    // spans again.
    for (std::size_t i = 0; i < glued.size(); i += 3) glued[i].char_widths.assign(1, 5.0f);
    const double span_text = best_per_page(count, rounds, [&] {
      std::string out;
      const double start = now();
      for (const TextSpan& span : glued) append_span_text(out, span);
      const double t = now() - start;
      sink += out.size();
      return t;
    });

    // The rotated spans as words of column runs, placed and cut into lines.
    std::vector<Word> rotated_words;
    // About one span in 40 is rotated, roughly 7 of 300 or 125 of 5,000, and always by 90 degrees,
    // which is the angle passed to the placing call below.
    for (const TextSpan& span : spans) {
      if (span.rotation_degrees == 0) continue;
      Word w;
      w.text = span.text;
      w.bbox = {span.bbox.x, span.bbox.y, span.bbox.width, span.bbox.height};
      w.font_size = span.font_size;
      rotated_words.push_back(std::move(w));
    }
    const double word_runs = best_per_page(count, rounds, [&] {
      // The one-word pieces are made before the clock starts: built from a
      // braced list inside it, each word would be copied by the harness.
      std::vector<std::vector<Word>> pieces;
      pieces.reserve(rotated_words.size());
      for (const Word& w : rotated_words) pieces.push_back(std::vector<Word>(1, w));
      const double start = now();
      // The runs and their index start empty together and go through every placing call as a pair.
      // Splitting then takes the runs over, so neither can be carried into another run.
      std::vector<RotatedRun> runs;
      RunIndex index;
      for (std::vector<Word>& piece : pieces) place_rotated_piece(runs, index, std::move(piece), 90, true);
      std::vector<WordGroup> groups;
      split_rotated_runs(std::move(runs), groups);
      const double t = now() - start;
      sink += groups.size();
      return t;
    });

    // One glyph per character of every span, two regions on the page.
    std::vector<LaidOutGlyph> glyphs;
    for (const TextSpan& span : spans) {
      // The span's width is shared evenly: a six-letter word 30 wide gives glyphs 5 wide, the
      // third one starting 10 to the right of the span. The lower bound of 1 avoids dividing by
      // zero for an empty text.
      const float advance = span.bbox.width / static_cast<float>(std::max<std::size_t>(1, span.text.size()));
      for (std::size_t k = 0; k < span.text.size(); ++k) {
        LaidOutGlyph g;
        g.text = std::string(1, span.text[k]);
        g.bbox = {span.bbox.x + advance * static_cast<float>(k), span.bbox.y, advance, span.bbox.height};
        g.code = static_cast<unsigned char>(span.text[k]);
        glyphs.push_back(std::move(g));
      }
    }
    const std::vector<RedactionRegion> regions = {{100, 400, 300, 420, {}}, {320, 600, 500, 650, {}}};
    const double redaction = best_per_page(count, rounds, [&] {
      const double start = now();
      const RunSplit split = split_text_runs_around_regions(glyphs, regions, 0.5f);
      const double t = now() - start;
      sink += split.runs.size() + split.removed_count;
      return t;
    });

    // Nine decimals show nanoseconds, since the time for one small page can be far below a
    // microsecond's multiple that six decimals would resolve well.
    std::printf("filters %zu %.9f\n", count, filters);
    std::printf("selections %zu %.9f\n", count, selections);
    std::printf("gatherers %zu %.9f\n", count, gatherers);
    std::printf("page_font_stats %zu %.9f\n", count, font_stats);
    std::printf("folds %zu %.9f\n", count, folds);
    std::printf("span_text %zu %.9f\n", count, span_text);
    std::printf("word_runs %zu %.9f\n", count, word_runs);
    std::printf("redaction_runs %zu %.9f\n", count, redaction);
    // The list routines are judged together, the text routines one by one.
    std::printf("list_routines %zu %.9f\n", count, filters + selections + gatherers + font_stats);
  }
  // This also serves as the final read of the collected sizes. The exit status is 0 either way.
  if (sink == 0) std::puts("# nothing selected");
  return 0;
}
