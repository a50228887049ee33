#include "document/passes/line_run_order.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <span>
#include <utility>

#include "layout/sorting/order_checking_sorts.h"
#include "platform/float_order.h"
#include "platform/read_ahead.h"

namespace pdf_kolim {

namespace {

using Iter = std::vector<TextSpan>::iterator;

// 1.2 times the smaller size, unless the sizes differ by more than 4x.
// Inlined: the walk over the page asks it twice a span.
[[gnu::always_inline]] inline float line_tolerance(float a, float b) {
  return std::max(0.3f * std::max(std::max(a, b), 1.0f), 1.2f * std::max(std::min(a, b), 1.0f));
}

// A NaN difference never ends a run.
[[gnu::always_inline]] inline bool within(float d, float tolerance) { return !(std::fabs(d) > tolerance); }

// within(b - a, line_tolerance(sizes())). The tolerance is at least 0.3
// or NaN, so spans on one baseline, as most of a line's are, never end a
// run and need no tolerance: their sizes are not read. The difference is
// 0 exactly where the baselines are equal (with subnormals no two unequal
// floats differ by 0), and where both are one infinity it is NaN, within
// any tolerance: the test of equality tells them all.
template <typename Sizes>
[[gnu::always_inline]] inline bool on_one_line(float a, float b, Sizes sizes) {
  if (a == b) return true;
  const auto [size_a, size_b] = sizes();
  return within(b - a, line_tolerance(size_a, size_b));
}

bool less_nan_last(float a, float b) { return platform::compare_f32_nan_greatest(a, b) < 0; }

// NaN x last rather than "equal to everything", which is no strict weak
// order and would make the sort undefined.
void sort_by_x(Iter first, Iter last) {
  const auto by_x = [](const TextSpan& a, const TextSpan& b) {
    if (auto c = platform::compare_f32_nan_greatest(a.bbox.x, b.bbox.x); c != 0) return c < 0;
    return a.sequence < b.sequence;
  };
  // Most runs are in this order already, which the sort would keep; the
  // check spares the sort's buffer of whole spans.
  stable_sort_unless_sorted(first, last, by_x);
}

// Stacked lines: at least two clusters of y with two or more members.
bool has_interleaved_lines(Iter first, Iter last) {
  std::vector<std::pair<float, float>> ys;
  for (Iter it = first; it != last; ++it) ys.emplace_back(it->bbox.y, it->font_size);
  std::stable_sort(ys.begin(), ys.end(), [](const auto& a, const auto& b) {
    return platform::compare_f32_nan_greatest(b.first, a.first) < 0;  // descending, NaN first
  });
  std::size_t full_clusters = 0;
  std::size_t members = 0;
  float cluster_y = 0.0f;
  for (const auto& [y, size] : ys) {
    if (members > 0 && std::fabs(cluster_y - y) <= 0.5f * std::max(size, 1.0f)) {
      ++members;
      continue;
    }
    if (members >= 2) ++full_clusters;
    cluster_y = y;
    members = 1;
  }
  if (members >= 2) ++full_clusters;
  return full_clusters >= 2;
}

// Whether the run's left edges come in order, NaN last: a pair that rises
// or keeps its edge is in order without the tests for NaN.
bool listed_by_left_edges(Iter first, Iter last) {
  for (Iter it = first; last - it > 1; ++it) {
    const float a = it->bbox.x;
    const float b = (it + 1)->bbox.x;
    if (b >= a) continue;
    if (less_nan_last(b, a)) return false;
  }
  return true;
}

struct Entry {
  float left, right;
  std::size_t index;  // in the run
};

// `entries` is the caller's buffer, kept across the runs of a page.
void order_run(Iter first, Iter last, std::vector<Entry>& entries) {
  const auto n = static_cast<std::size_t>(last - first);
  // A line's runs mostly come left to right already, which the sort would
  // leave as they are: those are read in place, and only the others are
  // listed and sorted by their left edges.
  const bool listed_in_order = listed_by_left_edges(first, last);
  if (!listed_in_order) {
    entries.clear();
    for (Iter it = first; it != last; ++it)
      entries.push_back({it->bbox.x, it->bbox.x + it->bbox.width, static_cast<std::size_t>(it - first)});
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return less_nan_last(a.left, b.left); });
  }
  // The k-th in the order of the left edges.
  const auto entry = [&](std::size_t k) -> Entry {
    if (!listed_in_order) return entries[k];
    const Rect& b = first[static_cast<std::ptrdiff_t>(k)].bbox;
    return {b.x, b.x + b.width, k};
  };
  // The scale is at least 1 or NaN: a gap of 3 or less never parts
  // columns, an overlap of 0.5 or less never counts, and neither reads the
  // sizes.
  const auto scale = [&](const Entry& a, const Entry& b) {
    return std::max(std::max(first[a.index].font_size, first[b.index].font_size), 1.0f);
  };
  bool overlap = false;
  for (std::size_t i = 1; i < n; ++i) {
    const Entry before = entry(i - 1), here = entry(i);
    const float gap = here.left - before.right;
    if (gap > 3.0f) {
      if (gap > 3.0f * scale(before, here)) return;  // separate columns
    } else if (-gap > 0.5f && -gap > 0.5f * scale(before, here)) {
      overlap = true;
    }
  }
  if (overlap && n >= 4 && has_interleaved_lines(first, last)) {
    std::stable_sort(first, last, [](const TextSpan& a, const TextSpan& b) {
      if (auto c = platform::compare_f32_nan_greatest(b.bbox.y, a.bbox.y); c != 0) return c < 0;
      if (auto c = platform::compare_f32_nan_greatest(a.bbox.x, b.bbox.x); c != 0) return c < 0;
      return a.sequence < b.sequence;
    });
    return;
  }
  sort_by_x(first, last);
}

}  // namespace

void order_spans_within_lines(std::vector<TextSpan>& spans) {
  std::vector<Entry> entries;
  const std::size_t n = spans.size();
  // The runs are ordered in place: the list keeps its length and storage.
  const std::span<const TextSpan> list(spans);
  std::size_t start = 0;
  while (start < n) {
    // The run's first and last baselines are kept at hand, so that each
    // span's box is read once, and its size only off those baselines.
    const float first_y = list[start].bbox.y;
    float prev_y = first_y;
    std::size_t end = start + 1;
    for (; end < n; ++end) {
      platform::read_ahead<&TextSpan::bbox>(list, end);
      const float y = list[end].bbox.y;
      const auto with_last = [&] { return std::pair(list[end - 1].font_size, list[end].font_size); };
      const auto with_first = [&] { return std::pair(list[start].font_size, list[end].font_size); };
      if (!on_one_line(prev_y, y, with_last) || !on_one_line(first_y, y, with_first)) break;
      prev_y = y;
    }
    if (end - start >= 2) {
      order_run(spans.begin() + static_cast<std::ptrdiff_t>(start), spans.begin() + static_cast<std::ptrdiff_t>(end), entries);
    }
    start = end;
  }
}

}  // namespace pdf_kolim
