#include "pipeline/reading_order/geometric.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <utility>

#include "layout/line_keys.h"
#include "layout/span_compare.h"
#include "pipeline/reading_order/records.h"
#include "platform/log.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pdf_kolim {

namespace {

constexpr auto kLogTarget = "pdf_kolim::pipeline::reading_order::geometric";
// The multi-column test needs more spans than this.
constexpr std::size_t kMaxPlainSpans = 5;
// More wide gaps than this between merged extents make a page multi-column.
constexpr std::size_t kMaxGapsOfOneColumn = 2;

bool nan_greatest_less(float a, float b) { return compare_f32_nan_greatest(a, b) < 0; }

// A span's horizontal extent. Left unset when made: the one pass over the
// spans writes every entry, and sizing the list cleared them all first.
struct Extent {
  Extent() {}
  Extent(float from, float to) : start(from), end(to) {}
  float start;
  float end;
};

// Cells per gutter width in the test below, and the most cells it lays.
constexpr float kCellsPerGutter = 5.0f;
constexpr std::size_t kMostCells = std::size_t{1} << 20;

// Whether the merged extents (finite numbers, each ending at or right of
// its start; `lo` the least start, `hi` the greatest end) surely leave at
// most kMaxGapsOfOneColumn gaps of `gutter` or more, told without sorting
// them. The covered range is cut into cells a fifth of the gutter wide and
// every cell an extent reaches is marked, with one more on each side. A
// gap of a gutter or more then keeps a cell unmarked, and two such gaps
// are parted by the marked cells of the extents between them, so there are
// no more wide gaps than runs of unmarked cells. False when unsure: the
// caller counts the gaps itself.
bool surely_few_wide_gaps(const std::vector<Extent>& extents, float lo, float hi, float gutter) {
  if (!(gutter > 0.0f) || !std::isfinite(gutter)) return false;
  // Cells are counted in single precision: the cell width, the difference
  // and the product each round by at most 2^-24, so below 2^20 cells an
  // index is off by less than a fifth of a cell, and the ends of a gap of
  // a gutter, five cells apart, still keep a cell between their marks
  // open. Every index is computed the same monotone way as the last cell's,
  // so none passes it, and the last one's test keeps them all finite.
  const float per_cell = kCellsPerGutter / gutter;
  const auto cell_at = [&](float at) { return (at - lo) * per_cell; };
  if (!(cell_at(hi) < static_cast<float>(std::min(kMostCells, 16 * extents.size() + 256)))) return false;
  const auto cell = [&](float at) { return static_cast<std::int32_t>(cell_at(at)); };
  const std::size_t cells = static_cast<std::size_t>(cell(hi)) + 3;
  // Each extent adds one over the entries it marks.
  std::vector<std::int32_t> steps(cells + 1, 0);
  std::int32_t* const step = steps.data();
  const std::size_t n = extents.size();
  const Extent* const extent = extents.data();
  std::size_t k = 0;
#if defined(__SSE2__)
  // Two extents a step, the four ends' cells in one go by the same single
  // precision steps as cell().
  static_assert(sizeof(Extent) == 2 * sizeof(float));
  const __m128 origin = _mm_set1_ps(lo);
  const __m128 scale = _mm_set1_ps(per_cell);
  const __m128i past_end = _mm_set_epi32(3, 0, 3, 0);
  for (; k + 2 <= n; k += 2) {
    const __m128 ends = _mm_loadu_ps(&extent[k].start);
    alignas(16) std::int32_t at[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(at),
                    _mm_add_epi32(_mm_cvttps_epi32(_mm_mul_ps(_mm_sub_ps(ends, origin), scale)), past_end));
    ++step[static_cast<std::uint32_t>(at[0])];
    --step[static_cast<std::uint32_t>(at[1])];
    ++step[static_cast<std::uint32_t>(at[2])];
    --step[static_cast<std::uint32_t>(at[3])];
  }
#endif
  for (; k < n; ++k) {
    ++step[cell(extent[k].start)];
    --step[cell(extent[k].end) + 3];
  }
  std::size_t runs = 0;
  std::int32_t cover = 0;
  bool open_run = false;
  for (std::size_t c = 0; c < cells; ++c) {
    cover += step[c];
    if (cover == 0 && !open_run) ++runs;
    open_run = cover == 0;
  }
  return runs <= kMaxGapsOfOneColumn;
}

// What one pass over the spans gathers for the column test.
struct ExtentSummary {
  float lo;        // the least start
  float hi;        // the greatest end
  bool one_size;   // whether all spans share the first one's size
  bool ordered;    // whether each extent ends at or right of its start
};

// Fills `extents`, one per span, and sums them up. Extents that all end at
// or right of their starts hold no NaN, and then an infinite one shows in
// the bounds: finite bounds tell that all are finite, and are then exact in
// single precision. Not inlined: inlined, the running bounds were kept in
// memory, a store and a reload per span.
[[gnu::noinline]] ExtentSummary gather_extents(std::span<const TextSpan> spans, Extent* extents) {
  const std::size_t n = spans.size();
  const std::uint32_t first_size = std::bit_cast<std::uint32_t>(spans[0].font_size);
  bool one_size = true;
  bool ordered = true;
  const auto gather = [&](std::size_t i, float& lo, float& hi) {
    const TextSpan& s = spans[i];
    const Extent e{s.bbox.x, s.bbox.x + s.bbox.width};
    extents[i] = e;
    one_size &= std::bit_cast<std::uint32_t>(s.font_size) == first_size;
    ordered &= e.end >= e.start;
    lo = std::min(lo, e.start);
    hi = std::max(hi, e.end);
  };
  // Even and odd spans apart: two running bounds each halve the chain.
  constexpr float kInf = std::numeric_limits<float>::infinity();
  float lo_even = kInf, lo_odd = kInf, hi_even = -kInf, hi_odd = -kInf;
  std::size_t i = 0;
#if defined(__SSE2__)
  // Two spans a step, the even one in the low lane and the odd one in the
  // next, by the sums and the least and greatest tests of gather(); the two
  // top lanes sum the heights and are not read.
  static_assert(sizeof(Rect) == 4 * sizeof(float) && sizeof(Extent) == 2 * sizeof(float));
  __m128 lo_lanes = _mm_set1_ps(kInf);
  __m128 hi_lanes = _mm_set1_ps(-kInf);
  __m128 unordered = _mm_setzero_ps();
  for (; i + 1 < n; i += 2) {
    const __m128 even = _mm_loadu_ps(&spans[i].bbox.x);     // x, y, width, height
    const __m128 odd = _mm_loadu_ps(&spans[i + 1].bbox.x);  // of the next span
    const __m128 starts = _mm_unpacklo_ps(even, odd);
    const __m128 ends = _mm_add_ps(starts, _mm_unpackhi_ps(even, odd));
    _mm_storeu_ps(&extents[i].start, _mm_unpacklo_ps(starts, ends));
    // minps(v, m) is v < m ? v : m and maxps(v, m) v > m ? v : m, as
    // std::min(m, v) and std::max(m, v); an end not at or right of its
    // start fails >= as in gather().
    lo_lanes = _mm_min_ps(starts, lo_lanes);
    hi_lanes = _mm_max_ps(ends, hi_lanes);
    unordered = _mm_or_ps(unordered, _mm_cmpnge_ps(ends, starts));
    one_size &= std::bit_cast<std::uint32_t>(spans[i].font_size) == first_size;
    one_size &= std::bit_cast<std::uint32_t>(spans[i + 1].font_size) == first_size;
  }
  alignas(16) float lane[4];
  _mm_store_ps(lane, lo_lanes);
  lo_even = lane[0];
  lo_odd = lane[1];
  _mm_store_ps(lane, hi_lanes);
  hi_even = lane[0];
  hi_odd = lane[1];
  ordered = (_mm_movemask_ps(unordered) & 3) == 0;
#endif
  for (; i + 1 < n; i += 2) {
    gather(i, lo_even, hi_even);
    gather(i + 1, lo_odd, hi_odd);
  }
  if (i < n) gather(i, lo_even, hi_even);
  return {std::min(lo_even, lo_odd), std::max(hi_even, hi_odd), one_size, ordered};
}

// Merges the horizontal extents of the spans and counts the gaps between
// them at least as wide as four half-median characters.
bool is_multi_column(const std::vector<TextSpan>& spans) {
  const std::size_t n = spans.size();
  std::vector<Extent> extents(n);
  const auto [lo, hi, one_size, ordered] = gather_extents(spans, extents.data());
  // Most pages set their body in one size: then that is the median.
  float median_size = spans[0].font_size;
  if (!one_size) {
    std::vector<float> sizes(n);
    for (std::size_t i = 0; i < n; ++i) sizes[i] = spans[i].font_size;
    std::nth_element(sizes.begin(), sizes.begin() + static_cast<std::ptrdiff_t>(n / 2), sizes.end(),
                     [](float a, float b) { return nan_greatest_less(a, b); });
    median_size = sizes[n / 2];
  }
  const float gutter = median_size * 0.5f * 4.0f;

  // The merged extents and their gaps do not depend on how equal starts
  // are ordered while every extent is a number that ends at or right of
  // its start: then integer ranks sort them.
  const bool plain = n <= std::numeric_limits<std::uint32_t>::max() && ordered;
  // Merge in one pass over the extents by start, keeping only the open
  // extent and the gap count.
  std::size_t wide_gaps = 0;
  const auto merge = [&](auto&& extent_at) {
    Extent open = extent_at(0);
    for (std::size_t k = 1; k < n; ++k) {
      const Extent e = extent_at(k);
      if (e.start <= open.end) {
        if (!std::isnan(e.end) && (std::isnan(open.end) || e.end > open.end)) open.end = e.end;
      } else {
        if (e.start - open.end >= gutter) ++wide_gaps;
        open = e;
      }
    }
  };
  if (plain && std::isfinite(lo) && std::isfinite(hi) && surely_few_wide_gaps(extents, lo, hi, gutter)) return false;
  if (plain) {
    std::vector<std::uint64_t> ranked(n);
    for (std::size_t i = 0; i < n; ++i)
      ranked[i] = std::uint64_t{platform::f32_nan_greatest_rank(extents[i].start)} << 32 | i;
    std::sort(ranked.begin(), ranked.end());
    merge([&](std::size_t k) { return extents[static_cast<std::uint32_t>(ranked[k])]; });
  } else {
    std::sort(extents.begin(), extents.end(),
              [](const Extent& a, const Extent& b) { return nan_greatest_less(a.start, b.start); });
    merge([&](std::size_t k) { return extents[k]; });
  }
  return wide_gaps > kMaxGapsOfOneColumn;
}

std::vector<OrderedSpan> order_rows(std::vector<TextSpan> spans) {
  const auto order = sort_by_line_keys(spans);
  return records_in_order(spans, order, OrderSource::Geometric);
}

}  // namespace

PdfResult<std::vector<OrderedSpan>> GeometricStrategy::order(std::vector<TextSpan> spans,
                                                             const ReadingOrderContext& /*context*/) const {
  if (spans.empty()) return std::vector<OrderedSpan>{};
  if (spans.size() > kMaxPlainSpans && is_multi_column(spans)) return order_columns(std::move(spans));
  return order_rows(std::move(spans));
}

std::vector<OrderedSpan> GeometricStrategy::order_columns(std::vector<TextSpan> spans) const {
  const std::size_t n = spans.size();

  // Distinct left edges, ascending (NaN edges last, never merged).
  std::vector<float> edges(n);
  for (std::size_t i = 0; i < n; ++i) edges[i] = spans[i].bbox.x;
  std::sort(edges.begin(), edges.end(), nan_greatest_less);
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());

  // Columns start where the left edges jump by more than four times the
  // usual step between neighbouring edges, and never by less than the gap.
  float threshold = min_column_gap_;
  if (edges.size() > 1) {
    std::vector<float> steps;
    for (std::size_t k = 1; k < edges.size(); ++k)
      if (const float d = edges[k] - edges[k - 1]; d > 0.0f) steps.push_back(d);
    if (steps.size() > 2) {
      std::sort(steps.begin(), steps.end());
      const float typical = steps[steps.size() / 4];
      const float adaptive = 4.0f * typical;
      threshold = std::max(adaptive, min_column_gap_);
      LOG_DEBUG(kLogTarget, "Adaptive column detection: typical_gap={:.1f}, adaptive_threshold={:.1f}, final={:.1f}",
                typical, adaptive, threshold);
    }
  }
  std::vector<float> starts{edges.front()};
  for (std::size_t k = 1; k < edges.size(); ++k)
    if (edges[k] - edges[k - 1] > threshold) starts.push_back(edges[k]);

  // Each span to the last column starting at or left of it (NaN x: the last).
  std::vector<std::vector<std::size_t>> columns(starts.size());
  for (std::size_t i = 0; i < n; ++i) {
    const float x = spans[i].bbox.x;
    std::size_t k = starts.size() - 1;
    if (!std::isnan(x)) {
      const auto past = std::upper_bound(starts.begin(), starts.end(), x, [](float v, float s) { return v < s; });
      k = past == starts.begin() ? 0 : static_cast<std::size_t>(past - starts.begin()) - 1;
    }
    columns[k].push_back(i);
  }

  // Each column top to bottom, cut into groups at steps of more than three
  // times its mean downward step.
  std::vector<std::size_t> order;
  std::vector<std::uint64_t> group_of(n);
  std::uint64_t group = 0;
  bool any_group = false;
  for (auto& column : columns) {
    if (column.empty()) continue;
    if (any_group) ++group;
    any_group = true;
    if (column.size() == 1) {
      group_of[column.front()] = group;
      order.push_back(column.front());
      continue;
    }
    const auto sorted = sort_by_line_keys(spans, std::move(column));
    float sum = 0.0f;
    std::size_t count = 0;
    for (std::size_t k = 1; k < sorted.size(); ++k) {
      const float d = spans[sorted[k - 1]].bbox.y - spans[sorted[k]].bbox.y;
      if (d > 0.0f) {
        sum += d;
        ++count;
      }
    }
    const float split =
        count > 0 ? 3.0f * (sum / static_cast<float>(count)) : 4.5f * spans[sorted.front()].font_size;
    for (std::size_t k = 0; k < sorted.size(); ++k) {
      if (k > 0 && spans[sorted[k - 1]].bbox.y - spans[sorted[k]].bbox.y > split) ++group;
      group_of[sorted[k]] = group;
      order.push_back(sorted[k]);
    }
  }

  return records_in_order(spans, order, OrderSource::Geometric, group_of);
}

}  // namespace pdf_kolim
