/*
 * Three independent tests look at the span boxes in turn, and the first that says yes settles the
 * answer. The first sweeps narrow boxes from left to right for a single empty vertical strip, the
 * second counts where rows begin, and the third counts span centres and then wants aligned edges
 * or the word of is_two_column_split. They share no state and change no span. Each one gives up
 * with false when it has too few spans or too small a spread, so an empty page is not
 * multi-column.
 */
#include "document/assembly/multi_column.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "document/spans/page_font_stats.h"
#include "document/spans/page_pass_routines.h"
#include "layout/sorting/order_checking_sorts.h"
#include "pdf_kolim/page_joins.h"
#include "platform/float_order.h"
#include "platform/saturate.h"
#include "platform/unicode_props.h"

namespace pdf_kolim {
namespace {

constexpr float kNarrowShare = 0.6f;
constexpr float kMinGutter = 18.0f;
constexpr float kTabularGap = 6.0f;
constexpr std::size_t kLineStartSpans = 24;
constexpr std::size_t kLineStartLines = 16;
constexpr float kLineStartBin = 5.0f;
constexpr std::size_t kMaxLineStartBins = 4096;
constexpr float kCentreWindow = 5000.0f;
constexpr std::size_t kCentreBins = 40;

struct Box {
  float left, right, bottom, top;
};

// A plain < is no valid sort order once a NaN is among the values; this one puts NaN after every
// number, so std::sort keeps its precondition.
bool less_nan_last(float a, float b) { return platform::compare_f32_nan_greatest(a, b) < 0; }

// The common height must exceed half of the shorter side: sides 100 and 40 high need more than 20
// in common. A side of zero or negative height gives h = 0 and never overlaps.
bool sides_overlap(float bottom_a, float top_a, float bottom_b, float top_b) {
  const float h = std::min(std::max(top_a - bottom_a, 0.0f), std::max(top_b - bottom_b, 0.0f));
  return h > 0.0f && std::min(top_a, top_b) - std::max(bottom_a, bottom_b) > 0.5f * h;
}

bool one_gutter_between_narrow_lines(std::span<const TextSpan> spans) {
  std::vector<Box> boxes;
  for (const TextSpan& s : spans) {
    const Rect& b = s.bbox;
    if (platform::unicode::trim_white_space(s.text).empty()) continue;
    // One infinite or NaN edge would spoil the page extent taken over all boxes below, so such
    // boxes are left out, as are those without a positive width.
    if (!std::isfinite(b.x) || !std::isfinite(b.y) || !std::isfinite(b.width) || !(b.width > 0.0f)) continue;
    if (std::isnan(b.height) || std::isinf(b.height)) continue;
    boxes.push_back({b.x, b.x + b.width, b.y, b.y + b.height});
  }
  if (boxes.size() < 4) return false;
  float min_left = boxes.front().left, max_right = boxes.front().right;
  for (const Box& b : boxes) {
    min_left = std::min(min_left, b.left);
    max_right = std::max(max_right, b.right);
  }
  const float w = max_right - min_left;
  if (!(w >= 100.0f)) return false;
  // A line running across both columns, such as a title, would bridge the gutter in the sweep
  // below. With w = 500 a box 320 wide goes and one 290 wide stays. The width w is taken before
  // this step, so it still includes the wide lines.
  std::erase_if(boxes, [&](const Box& b) { return !(b.right - b.left <= kNarrowShare * w); });
  if (boxes.size() < 4) return false;
  // Lines are mostly drawn column by column, top down: their lefts often
  // ascend already.
  auto left_before = [](const Box& a, const Box& b) { return a.left < b.left; };
  stable_sort_unless_sorted(boxes.begin(), boxes.end(), left_before);

  // Rows by rounded top edge; a page of rows with several wide gaps is a table.
  std::vector<std::pair<std::int32_t, std::size_t>> rows;  // (row, box) in left order
  rows.reserve(boxes.size());
  for (std::size_t i = 0; i < boxes.size(); ++i)
    rows.push_back({platform::saturating_cast<std::int32_t>(std::round(boxes[i].top)), i});
  // The box numbers ascend as listed, so ordering by (row, box) keeps the
  // left order within a row without a stable sort's buffer.
  std::sort(rows.begin(), rows.end());
  std::int64_t multi = 0, tabular = 0;
  for (std::size_t i = 0; i < rows.size();) {
    std::size_t j = i + 1, wide = 0;
    // Gaps are measured between neighbours in left order; j ends one past the row, and the next
    // round starts there.
    for (; j < rows.size() && rows[j].first == rows[i].first; ++j)
      wide += boxes[rows[j].second].left - boxes[rows[j - 1].second].right >= kTabularGap;
    if (j - i >= 2) {
      ++multi;
      // Two wide gaps in one row mean at least three separate cells.
      tabular += wide >= 2;
    }
    i = j;
  }
  // The page counts as a table when at least half of its rows with several boxes are tabular: of 5
  // such rows, 2 tabular ones pass on (4 < 4 fails) and 3 return false (4 < 6).
  if (multi > 0 && multi - 1 < 2 * tabular) return false;

  // The rightmost edge of all boxes so far, not just of the previous one: a long line anywhere
  // further up or down the page still closes a gap that shorter lines leave open.
  float reach = boxes.front().right;
  std::size_t gutters = 0, split = 0;
  for (std::size_t i = 1; i < boxes.size(); ++i) {
    if (boxes[i].left >= reach + kMinGutter) {
      ++gutters;
      split = i;
    }
    reach = std::max(reach, boxes[i].right);
  }
  // As the boxes are sorted by left edge, those before `split` are the left column and the rest
  // the right one. Three columns have two gutters and fail here; the other tests may still accept
  // them.
  if (gutters != 1 || split < 2 || boxes.size() - split < 2) return false;
  auto extent = [&](std::size_t from, std::size_t to) {
    float bottom = boxes[from].bottom, top = boxes[from].top;
    for (std::size_t i = from; i < to; ++i) {
      bottom = std::min(bottom, boxes[i].bottom);
      top = std::max(top, boxes[i].top);
    }
    return std::pair{bottom, top};
  };
  // The columns must stand beside each other: a block at the upper left and another at the lower
  // right also leave a gutter between them.
  const auto [lb, lt] = extent(0, split);
  const auto [rb, rt] = extent(split, boxes.size());
  return sides_overlap(lb, lt, rb, rt);
}

bool two_clusters_of_line_starts(std::span<const TextSpan> spans) {
  if (spans.size() < kLineStartSpans) return false;
  std::vector<std::pair<float, float>> points;  // (y, x)
  points.reserve(spans.size());
  for (const TextSpan& s : spans) points.push_back({s.bbox.y, s.bbox.x});
  // From the highest y down, then from left to right, so that the spans of a row are neighbours in
  // the list.
  std::stable_sort(points.begin(), points.end(), [](const auto& a, const auto& b) {
    if (auto c = platform::compare_f32_nan_greatest(b.first, a.first); c != 0) return c < 0;
    return less_nan_last(a.second, b.second);
  });
  std::vector<float> starts;
  // A row is measured from its first span and not chained: y values 700, 698.5 and 697.5 make one
  // row of the first two and a new row at 697.5. Only the leftmost x of a row counts, so columns
  // whose baselines coincide contribute just the left one.
  for (std::size_t i = 0; i < points.size();) {
    const float y = points[i].first;
    float start = points[i].second;
    std::size_t j = i + 1;
    for (; j < points.size() && std::fabs(points[j].first - y) <= 2.0f; ++j) start = std::min(start, points[j].second);
    if (std::isfinite(start)) starts.push_back(start);
    i = j;
  }
  if (starts.size() < kLineStartLines) return false;
  const auto [lo_it, hi_it] = std::minmax_element(starts.begin(), starts.end());
  const float x0 = *lo_it, x1 = *hi_it;
  if (!(x1 - x0 >= 30.0f)) return false;
  const float span_bins = std::ceil((x1 - x0) / kLineStartBin);
  // Checked before the cast and the allocation, so that far-flung coordinates cannot ask for a
  // huge vector; 4096 bins cover 20480 units.
  if (!(span_bins <= static_cast<float>(kMaxLineStartBins))) return false;
  const std::size_t n = std::max<std::size_t>(1, static_cast<std::size_t>(span_bins));
  std::vector<std::size_t> bins(n, 0);
  // The rightmost start can fall just past the end: a spread of 100 gives 20 bins, and 100 / 5 =
  // 20 is put into bin 19.
  for (float x : starts)
    ++bins[std::min(platform::saturating_cast<std::size_t>(std::floor((x - x0) / kLineStartBin)), n - 1)];
  std::vector<std::size_t> centres;
  bool open = false;
  std::size_t first = 0;
  for (std::size_t b = 0; b < n; ++b) {
    // A cluster opens at a bin with four starts and lasts until an empty bin; bins with one to
    // three starts neither open nor close it. Opened at 3 and closed by an empty bin 6, it has its
    // centre at (3 + 6 - 1) / 2 = 4.
    if (bins[b] >= 4) {
      if (!open) first = b;
      open = true;
    } else if (bins[b] == 0 && open) {
      centres.push_back((first + b - 1) / 2);
      open = false;
    }
  }
  if (open) centres.push_back((first + n - 1) / 2);
  if (centres.size() < 2) return false;
  for (std::size_t c = 1; c < centres.size(); ++c) {
    std::size_t empty = 0;
    // Six empty bins, 30 units in all, must lie between two neighbouring centres; they need not be
    // adjacent to each other.
    for (std::size_t b = centres[c - 1] + 1; b < centres[c]; ++b) empty += bins[b] == 0;
    if (empty >= 6) return true;
  }
  return false;
}

// The longest run of sorted edges whose steps stay within `t`, as a share.
float alignment_share(std::vector<float> edges, float t) {
  if (edges.empty()) return 0.0f;
  std::sort(edges.begin(), edges.end(), less_nan_last);
  std::size_t best = 1, run = 1;
  for (std::size_t i = 1; i < edges.size(); ++i) {
    // Each step is measured from the previous edge, so a long run may drift further than `t` in
    // total. Edges 50, 51, 52 and 300 with t = 4 give a run of 3 and a share of 0.75.
    run = edges[i] - edges[i - 1] <= t ? run + 1 : 1;
    best = std::max(best, run);
  }
  return static_cast<float>(best) / static_cast<float>(edges.size());
}

bool two_clusters_of_centres(std::span<const TextSpan> spans) {
  if (spans.empty()) return false;
  std::vector<float> centres;
  centres.reserve(spans.size());
  for (const TextSpan& s : spans) centres.push_back(s.bbox.x + s.bbox.width / 2);
  std::vector<float> sorted = centres;
  std::sort(sorted.begin(), sorted.end(), less_nan_last);
  const float median = sorted[sorted.size() / 2];
  // A NaN centre fails this comparison and so drops out; with a NaN median nothing is kept and the
  // size check below returns false.
  auto in_window = [&](float c) { return std::fabs(c - median) <= kCentreWindow; };
  std::vector<float> kept;
  for (float c : sorted)
    if (in_window(c)) kept.push_back(c);
  if (kept.size() < 12) return false;
  const float lo = kept.front(), hi = kept.back();
  if (!(hi - lo >= 100.0f)) return false;
  // The spread is at least 100 here, so the bin width is at least 2.5 and the division below is
  // never by zero.
  const float width = (hi - lo) / static_cast<float>(kCentreBins);
  std::vector<std::size_t> bins(kCentreBins, 0);
  for (float c : kept)
    ++bins[std::min(platform::saturating_cast<std::size_t>(std::floor((c - lo) / width)), kCentreBins - 1)];
  // One and a half times the average count per bin, but at least 3: 200 centres need 7.5 in a bin,
  // while 60 would need 2.25 and get the floor of 3.
  const float threshold = std::max(static_cast<float>(kept.size()) / 40.0f * 1.5f, 3.0f);
  std::size_t peaks = 0;
  bool in_peak = false;
  for (std::size_t count : bins) {
    // Only an empty bin ends a peak, so a dip that still holds some centres does not split one
    // column in two.
    if (count == 0) in_peak = false;
    else if (!in_peak && static_cast<float>(count) >= threshold) {
      ++peaks;
      in_peak = true;
    }
  }
  if (peaks < 2) return false;

  const float split = (lo + hi) / 2;
  bool any_left = false, any_right = false;
  float lb = 0, lt = 0, rb = 0, rt = 0;
  std::size_t left_count = 0;
  std::vector<float> left_edges, right_edges;
  for (std::size_t i = 0; i < spans.size(); ++i) {
    const float c = centres[i];
    if (!in_window(c)) continue;
    const Rect& b = spans[i].bbox;
    const bool left = c < split;
    bool& any = left ? any_left : any_right;
    float& bottom = left ? lb : rb;
    float& top = left ? lt : rt;
    // The first box of a side sets its extent; merging it with the initial 0 would stretch the
    // side to the page origin.
    bottom = any ? std::min(bottom, b.y) : b.y;
    top = any ? std::max(top, b.y + b.height) : b.y + b.height;
    any = true;
    left_count += left;
    if (below_threshold(split, c)) left_edges.push_back(b.x);
    else if (at_or_above_threshold(split, c)) right_edges.push_back(b.x);
  }
  if (!any_left || !any_right || !sides_overlap(lb, lt, rb, rt)) return false;
  if (left_count < 15 || spans.size() - left_count < 15) return false;
  const float t = std::max(page_font_stats(spans).body_size, 4.0f);
  // Both sides need half of their left edges in one run. Ragged or indented columns that miss this
  // are still put to is_two_column_split.
  if (alignment_share(std::move(left_edges), t) >= 0.5f && alignment_share(std::move(right_edges), t) >= 0.5f)
    return true;
  return is_two_column_split(spans, median);
}

}  // namespace

bool looks_multi_column(std::span<const TextSpan> spans) {
  return one_gutter_between_narrow_lines(spans) || two_clusters_of_line_starts(spans) ||
         two_clusters_of_centres(spans);
}

}  // namespace pdf_kolim
