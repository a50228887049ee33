// Timing half of bench/pdf_reading_order.py: orders synthetic pages with
// the simple and geometric strategies and through the text pipeline, and
// with the XY-cut and structure-tree strategies.
//
//   bench_pdf_reading_order [rounds]
// prints one line per case: "<layout> <spans> <method> <best seconds per page>".
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "bench_support.h"
#include "pdf_kolim/reading_order.h"
#include "pipeline/text_pipeline.h"

using namespace pdf_kolim;

namespace {

using bench::now;

struct Lcg : bench::Lcg {
  float jitter(float amount) { return (static_cast<float>(next() % 1001) / 1000.0f - 0.5f) * amount; }
};

TextSpan word(Lcg& rng, float x, float y, float size, float rotation = 0) {
  TextSpan s;
  const int letters = 2 + static_cast<int>(rng.next() % 9);
  s.text.assign(static_cast<std::size_t>(letters), static_cast<char>('a' + rng.next() % 26));
  s.font_name = "Body";
  s.font_size = size;
  s.bbox = {x, y + rng.jitter(0.6f), 0.5f * size * static_cast<float>(letters), size};
  s.rotation_degrees = rotation;
  return s;
}

// Words laid out in `columns` columns on a 612 x 792 page, line after line,
// sized so that `count` words fill it; drawing order is reading order with
// some words drawn late, as real producers do.
std::vector<TextSpan> page(std::size_t count, int columns, bool mixed_rotations) {
  Lcg rng;
  const float size = count > 1000 ? 4.0f : 10.0f;
  const float leading = size * 1.2f;
  const float column_width = (540.0f - 20.0f * static_cast<float>(columns - 1)) / static_cast<float>(columns);
  std::vector<TextSpan> spans;
  spans.reserve(count);
  int column = 0;
  float x = 36, y = 756;
  while (spans.size() < count) {
    TextSpan s = word(rng, x, y, size);
    const float left = 36 + static_cast<float>(column) * (column_width + 20);
    if (s.bbox.x + s.bbox.width > left + column_width) {
      y -= leading;
      if (y < 36) {
        y = 756;
        column = (column + 1) % columns;
      }
      x = 36 + static_cast<float>(column) * (column_width + 20);
      continue;
    }
    if (mixed_rotations && rng.next() % 10 == 0) {
      s.rotation_degrees = 90;
      std::swap(s.bbox.width, s.bbox.height);
      s.bbox.x = 580 + static_cast<float>(rng.next() % 20);
    }
    x += s.bbox.width + size * 0.3f;
    spans.push_back(std::move(s));
  }
  for (std::size_t i = 0; i + 7 < spans.size(); i += 13) std::swap(spans[i], spans[i + 7]);
  return spans;
}

// Best over `rounds` of the mean time per page; each page is ordered from
// a fresh copy made outside the timing, and its result is released outside
// it too, so only the ordering counts.
template <typename F>
double best_per_page(const std::vector<TextSpan>& spans, int rounds, F order) {
  const int per_round = std::max(20, static_cast<int>(100'000 / spans.size()));
  double best = 1e30;
  for (int r = 0; r < rounds; ++r) {
    double total = 0;
    for (int i = 0; i < per_round; ++i) {
      std::vector<TextSpan> copy = spans;
      const double start = now();
      auto result = order(std::move(copy));
      total += now() - start;
      if (result.size() != spans.size()) std::abort();
    }
    best = std::min(best, total / per_round);
  }
  return best;
}

// Two columns of prose under a heading, a table-like grid of short cells,
// or ragged notes (short lines at varying indents and widths).
std::vector<TextSpan> layout_page(std::size_t count, const std::string& layout) {
  Lcg rng;
  const float size = count > 1000 ? 4.0f : 10.0f;
  const float leading = size * 1.2f;
  std::vector<TextSpan> spans;
  spans.reserve(count);
  if (layout == "two_column_prose") {
    // A heading of four words, then two columns of `lines` lines each,
    // the words sized so that the page holds `count` spans.
    for (int w = 0; w < 4; ++w) spans.push_back(word(rng, 36 + 135.0f * static_cast<float>(w), 780, 2 * size));
    const std::size_t lines = count > 1000 ? 100 : 30;
    const std::size_t body = count - spans.size();
    const std::size_t per_line = (body + 2 * lines - 1) / (2 * lines);
    const float slot = 250.0f / static_cast<float>(per_line);
    const float line_step = count > 1000 ? 4.8f : leading;
    for (std::size_t k = 0; k < body; ++k) {
      const std::size_t column = k / (lines * per_line);
      const std::size_t line = k % (lines * per_line) / per_line;
      TextSpan s = word(rng, 36 + 280.0f * static_cast<float>(column) + slot * static_cast<float>(k % per_line),
                        756 - line_step * static_cast<float>(line), size);
      s.bbox.width = slot - 3;
      s.text.assign(static_cast<std::size_t>(std::max(2.0f, s.bbox.width / (0.5f * size))), 'e');
      spans.push_back(std::move(s));
    }
    for (std::size_t i = 4; i + 7 < spans.size(); i += 13) std::swap(spans[i], spans[i + 7]);
    return spans;
  }
  if (layout == "grid") {
    const int columns = 8;
    float y = 756;
    for (std::size_t i = 0; spans.size() < count; ++i) {
      const int c = static_cast<int>(i % columns);
      if (c == 0 && i > 0) y -= leading;
      if (y < 36) y = 756 - rng.jitter(1.0f);
      spans.push_back(word(rng, 36 + 68.0f * static_cast<float>(c), y, size));
    }
    return spans;
  }
  float y = 756;
  while (spans.size() < count) {
    float x = 36 + static_cast<float>(rng.next() % 12) * size;
    const int words = 1 + static_cast<int>(rng.next() % 6);
    for (int k = 0; k < words && spans.size() < count; ++k) {
      TextSpan s = word(rng, x, y, size);
      x += s.bbox.width + size * 0.3f;
      spans.push_back(std::move(s));
    }
    y -= leading * (rng.next() % 4 == 0 ? 2.0f : 1.0f);
    if (y < 36) y = 756 - rng.jitter(2.0f);
  }
  return spans;
}

// The page's structure order: marked content of ten spans each in reading
// order (the geometric order here), with one span in twenty left untagged.
ReadingOrderContext tag(std::vector<TextSpan>& spans) {
  const auto reading = create_reading_order_strategy(ReadingOrderKind::XYCut)->order(spans, {});
  std::vector<std::size_t> position(spans.size());
  for (std::size_t k = 0; k < reading->size(); ++k) position[(*reading)[k].span.sequence] = k;
  ReadingOrderContext context;
  std::vector<McidKey> order;
  for (std::size_t i = 0; i < spans.size(); ++i)
    if (i % 20 != 7) spans[i].mcid = static_cast<std::uint32_t>(position[i] / 10);
  for (std::uint32_t m = 0; m <= spans.size() / 10; ++m) order.push_back(McidKey{0, 0, 0, m});
  context.structure_order = std::move(order);
  context.has_structure_order = true;
  return context;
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
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
  const auto simple = create_reading_order_strategy(ReadingOrderKind::Simple);
  const auto geometric = create_reading_order_strategy(ReadingOrderKind::Geometric);
  const TextPipeline pipeline(create_reading_order_strategy(ReadingOrderKind::Geometric));
  struct Layout {
    const char* name;
    int columns;
    bool rotations;
  };
  for (const std::size_t count : {std::size_t{300}, std::size_t{5000}}) {
    for (const Layout layout : {Layout{"one_column", 1, false}, Layout{"two_columns", 2, false},
                                Layout{"mixed_rotations", 1, true}}) {
      const auto spans = page(count, layout.columns, layout.rotations);
      const auto by = [&](const ReadingOrderStrategy& s) {
        return best_per_page(spans, rounds, [&](std::vector<TextSpan> v) { return std::move(*s.order(std::move(v), {})); });
      };
      std::printf("%s %zu simple %.9f\n", layout.name, count, by(*simple));
      std::printf("%s %zu geometric %.9f\n", layout.name, count, by(*geometric));
      std::printf("%s %zu pipeline %.9f\n", layout.name, count,
                  best_per_page(spans, rounds,
                                [&](std::vector<TextSpan> v) { return std::move(*pipeline.process(std::move(v), {})); }));
    }
  }
  const auto xycut = create_reading_order_strategy(ReadingOrderKind::XYCut);
  const auto structure = create_reading_order_strategy(ReadingOrderKind::StructureTree);
  for (const std::size_t count : {std::size_t{300}, std::size_t{5000}}) {
    for (const char* layout : {"two_column_prose", "grid", "ragged_notes"}) {
      auto spans = layout_page(count, layout);
      for (std::size_t i = 0; i < spans.size(); ++i) spans[i].sequence = i;
      std::printf("%s %zu xycut %.9f\n", layout, count,
                  best_per_page(spans, rounds, [&](std::vector<TextSpan> v) { return std::move(*xycut->order(std::move(v), {})); }));
      const ReadingOrderContext context = tag(spans);
      std::printf("%s %zu structure %.9f\n", layout, count,
                  best_per_page(spans, rounds,
                                [&](std::vector<TextSpan> v) { return std::move(*structure->order(std::move(v), context)); }));
    }
  }
  return 0;
}
