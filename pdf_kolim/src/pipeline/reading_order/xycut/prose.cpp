#include "pipeline/reading_order/xycut/prose.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "pipeline/reading_order/xycut/column_cut.h"
#include "pipeline/reading_order/xycut/line_map.h"
#include "pipeline/reading_order/xycut/start_clusters.h"
#include "pipeline/reading_order/xycut/windows.h"
#include "platform/float_order.h"
#include "platform/stack_or_heap.h"
#include "platform/log.h"

namespace pdf_kolim::xycut {

namespace {

constexpr float kFloatMax = std::numeric_limits<float>::max();
// Lines at least this share of the region wide are long.
constexpr float kLongLineShare = 0.6f;
// Visible characters per line above which a region of one kind of line is prose.
constexpr float kProseCharsPerLine = 20.0f;
// Least in-line gap that may separate two half-lines.
constexpr float kHalfLineGap = 6.0f;
// Half-lines' gaps within this of one another share a gutter.
constexpr float kGutterTolerance = 10.0f;
// Narrowest region the two-column stages look at.
constexpr float kMinColumnsWidth = 200.0f;

// Sorts `midpoints` ascending, NaN last, equal values (-0 and +0, NaNs of
// any payload) in list order: integer keys of rank and place, which a
// plain sort orders as a stable sort of the floats would, at a fraction of
// its cost. A list of a region's lines, as most are, is keyed on the stack.
void sort_midpoints(std::span<float> midpoints) {
  const std::size_t n = midpoints.size();
  if (n < 2) return;
  platform::StackOrHeap<std::uint64_t, 64> keyed_places(n);
  platform::StackOrHeap<float, 64> value_places(n);
  std::uint64_t* const keyed = keyed_places.data();
  float* const values = value_places.data();
  for (std::size_t k = 0; k < n; ++k) {
    values[k] = midpoints[k];
    keyed[k] = static_cast<std::uint64_t>(platform::f32_nan_greatest_rank(midpoints[k])) << 32 | k;
  }
  std::sort(keyed, keyed + n);
  for (std::size_t k = 0; k < n; ++k) midpoints[k] = values[keyed[k] & 0xFFFF'FFFFu];
}

bool within(float value, float lo, float hi) { return lo <= value && value <= hi; }

// The midpoint of each line's widest in-line gap of at least 6 units (a
// line of one span has none). Each is written at the next place, which
// moves on only for a gap that wide: a push per gap kept the list's end in
// memory, and the map's fields with it.
std::vector<float> half_line_midpoints(const XYCutPage& page, const LineMap& lines) {
  const std::span<const InLineGap> gaps = lines.widest_gaps(page);
  std::vector<float> midpoints(gaps.size());  // one a line at most
  float* next = midpoints.data();
  for (const InLineGap& gap : gaps) {
    *next = gap.midpoint;
    next += gap.width >= kHalfLineGap;
  }
  midpoints.resize(static_cast<std::size_t>(next - midpoints.data()));
  return midpoints;
}

// Short lines that are the halves of two-column lines: a shared gap on most
// lines near the middle, text spread over both sides, few left edges.
bool two_column_evidence(const XYCutPage& page, const LineMap& lines) {
  const RegionExtent& extent = lines.extent();
  const float w = extent.width;
  std::vector<float> midpoints = half_line_midpoints(page, lines);
  if (midpoints.empty()) return false;
  const auto too_few = [&](std::size_t count) {
    return count == 0 || count * 10 < 6 * lines.size() || count * 10 < 7 * midpoints.size();
  };
  // Most regions fail on the count: a bound on it spares the sort.
  if (const auto most = densest_window_bound(midpoints, kGutterTolerance); most && too_few(*most)) return false;
  sort_midpoints(midpoints);
  const Window best = densest_window(midpoints, kGutterTolerance);
  if (too_few(best.count)) return false;
  const float gutter = window_mean(midpoints, best);
  if (!within(gutter - extent.x_min, 0.3f * w, 0.7f * w)) return false;

  // Sums, in any order: the lines by x.
  std::uint64_t left = 0;
  std::uint64_t right = 0;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    for (const std::size_t i : lines.line_by_x(k)) {
      ((page.box(i).x + page.right(i)) * 0.5f < gutter ? left : right) += page.counts(i).non_blank;
    }
  }
  const auto total = static_cast<float>(left + right);
  if (left + right == 0 || static_cast<float>(left) < 0.35f * total || static_cast<float>(right) < 0.35f * total)
    return false;

  // Left edges: more than two of them used twice or more is not two
  // columns. Clusters take their members in order: region order.
  StartClusters edges;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    for (const std::size_t i : lines.line(k)) {
      const float x = page.box(i).x;
      if (!(x < gutter)) continue;
      edges.add(x);
      if (edges.shared() > 2) return false;
    }
  }
  return true;
}

}  // namespace

bool wide_enough_for_columns(const LineMap& lines) { return !(lines.extent().width < kMinColumnsWidth); }

bool prose_profile(const XYCutPage& page, std::span<const std::size_t> region) {
  return prose_profile(page, LineMap(page, region));
}

bool prose_profile(const XYCutPage& page, const LineMap& lines) {
  const float w = lines.extent().width;
  if (w <= 10.0f) return false;
  if (lines.size() < 6) return false;
  std::size_t long_lines = 0;
  std::uint64_t total = 0;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    // The least from the float maximum, so a line of NaN x is measured
    // from a number; the sum in any order: over the line by x.
    const float least = least_of(kFloatMax, lines.least_x(page, k));
    const auto line = lines.line_by_x(k);
    for (const std::size_t i : line) total += page.counts(i).non_blank;
    long_lines += lines.reaches(page, k, least, kLongLineShare * w);
  }
  const std::size_t n = lines.size();
  const std::size_t short_lines = n - long_lines;
  const float average = static_cast<float>(total) / static_cast<float>(n);
  const bool one_kind = 2 * long_lines > n || 2 * short_lines > n;
  if (one_kind && average > kProseCharsPerLine) return true;
  if (average <= kProseCharsPerLine) return two_column_evidence(page, lines);
  return false;
}

std::optional<ProseSplit> detect_two_column_prose(const XYCutParameters& params, XYCutPage& page,
                                                  std::span<const std::size_t> region, bool prose) {
  // Nothing before the prose test has an effect, so a region that is not
  // prose stops here.
  if (!prose) return std::nullopt;
  return detect_two_column_prose(params, page, region, LineMap(page, region), prose);
}

bool ProseTest::operator()() {
  if (known_ < 0) known_ = wide_enough_for_columns(lines_) && prose_profile(page_, lines_);
  return known_ != 0;
}

namespace {

// The two stages below with the prose test asked of `prose()` once their
// own checks pass, before the band cut and the split, which alone have
// effects (the budget, the log).
template <typename Prose>
std::optional<ProseSplit> two_column_prose(const XYCutParameters& params, XYCutPage& page,
                                           std::span<const std::size_t> region, const LineMap& lines, Prose prose,
                                           const VerticalExtent* heights = nullptr) {
  const float w = lines.extent().width;
  if (!wide_enough_for_columns(lines)) return std::nullopt;
  if (lines.size() <= 5) return std::nullopt;

  // The line starts go straight into the clusters: a third cluster refuses
  // the region whatever the lines after it hold.
  StartClusters clusters;
  std::size_t starts = 0;
  const auto add_start = [&](float x) {
    clusters.add(x);
    ++starts;
    return clusters.size() <= 2;
  };
  std::size_t counted = 0;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    // Half the lines must be counted: once the lines left cannot make that
    // up, the rest decide nothing.
    if (2 * (counted + (lines.size() - k)) < lines.size()) return std::nullopt;
    const auto sorted = lines.line_by_x(k);
    if (sorted.size() == 1) {
      if (max_of(page.width(sorted[0]), 0.0f) < kLongLineShare * w) {
        if (!add_start(page.box(sorted[0]).x)) return std::nullopt;
        ++counted;
      }
      continue;
    }
    const InLineGap& gap = lines.widest_gap(page, k);
    const float first_x = page.box(sorted.front()).x;
    if (gap.width > 0.0f && gap.width >= 10.0f) {
      if (!add_start(first_x) || !add_start(page.box(sorted[gap.after]).x)) return std::nullopt;
      ++counted;
    } else if (max_of(page.right(sorted.back()) - first_x, 0.0f) < kLongLineShare * w) {
      if (!add_start(first_x)) return std::nullopt;
      ++counted;
    }
  }
  if (2 * counted < lines.size()) return std::nullopt;
  if (clusters.size() != 2) return std::nullopt;
  std::size_t c0 = 0;
  std::size_t c1 = 1;
  if (platform::compare_f32_nan_greatest(clusters.centre(1), clusters.centre(0)) < 0) std::swap(c0, c1);
  const std::size_t least = std::max<std::size_t>(starts / 5, 3);
  if (clusters.members(c0) < least || clusters.members(c1) < least) return std::nullopt;
  const float left_start = clusters.centre(c0);
  const float right_start = clusters.centre(c1);
  if (!(right_start - left_start >= 0.3f * w)) return std::nullopt;
  const float gutter = (left_start + right_start) * 0.5f;
  if (!prose()) return std::nullopt;

  // A heading or table across both columns goes first, in a band of its own.
  if (auto band = xycut_vertical_cut(page, region, params.valley_ratio, params.min_gap,
                                     heights ? *heights : region_vertical_extent(page, region, lines), &lines)) {
    LOG_DEBUG(kLogTarget, "XY-cut: peeling Y-band before column cut, above={} below={}", band->first.size(),
              band->second.size());
    return ProseSplit{ProseSplit::Kind::Peel, std::move(*band)};
  }
  if (page.spent()) return std::nullopt;
  RegionCut columns = split_by_x(page, region, gutter);
  if (columns.first.empty() || columns.second.empty()) return std::nullopt;
  LOG_DEBUG(kLogTarget, "XY-cut: two-column-prose detected, gutter_x={:.1f}, left={} right={}", gutter,
            columns.first.size(), columns.second.size());
  return ProseSplit{ProseSplit::Kind::Columns, std::move(columns)};
}

template <typename Prose>
std::optional<ProseSplit> narrow_gutter_prose(const XYCutPage& page, std::span<const std::size_t> region,
                                              const LineMap& lines, Prose prose) {
  const RegionExtent& extent = lines.extent();
  const float w = extent.width;
  if (!wide_enough_for_columns(lines)) return std::nullopt;
  const std::size_t n = lines.size();
  if (n <= 11) return std::nullopt;
  const auto too_few = [&](std::size_t count, std::size_t midpoints) {
    return count < 12 || 10 * count < 7 * midpoints || 5 * count < n;
  };
  // The half-line midpoints are gathered a few lines at a time with a
  // bound on their densest window. Once the lines left, each of which may
  // add one midpoint to the list and to the window, cannot bring the
  // counts up to what the region needs, the rest decide nothing and their
  // gaps are not measured. Each is written at the next place, which moves
  // on only for a gap of at least 6 units.
  // One a line at most: a region's few lines on the stack.
  platform::StackOrHeap<float, 64> places(n);
  float* const first = places.data();
  float* next = first;
  WindowBound bound(kGutterTolerance);
  constexpr std::size_t kStep = 8;
  for (std::size_t k = 0; k < n;) {
    const std::size_t end = std::min(n, k + kStep);
    const InLineGap* const gaps = lines.widest_gaps(page, end).data();
    for (; k < end; ++k) {
      *next = gaps[k].midpoint;
      if (gaps[k].width >= kHalfLineGap) {
        bound.add(gaps[k].midpoint);
        ++next;
      }
    }
    const std::size_t left = n - end;
    const auto have = static_cast<std::size_t>(next - first);
    if (have + left < 12) return std::nullopt;
    // Most regions fail on the count, and the bound spares them the sort:
    // on the last pass no line is left and this is the window's own test.
    if (const auto most = bound.most(); most && too_few(*most + left, have + left)) return std::nullopt;
  }
  const std::span<float> midpoints(first, next);
  sort_midpoints(midpoints);
  const Window best = densest_window(midpoints, kGutterTolerance);
  if (too_few(best.count, midpoints.size())) return std::nullopt;
  const float mean = window_mean(midpoints, best);
  if (!within(mean - extent.x_min, 0.2f * w, 0.8f * w)) return std::nullopt;
  if (!prose()) return std::nullopt;
  RegionCut columns = split_by_x(page, region, mean);
  if (columns.first.empty() || columns.second.empty()) return std::nullopt;
  LOG_DEBUG(kLogTarget, "XY-cut: narrow-gutter prose detected, gutter_x={:.1f}, left={} right={}", mean,
            columns.first.size(), columns.second.size());
  return ProseSplit{ProseSplit::Kind::Columns, std::move(columns)};
}

constexpr auto kProse = [] { return true; };

}  // namespace

std::optional<ProseSplit> detect_two_column_prose(const XYCutParameters& params, XYCutPage& page,
                                                  std::span<const std::size_t> region, const LineMap& lines,
                                                  bool prose) {
  if (!prose) return std::nullopt;
  return two_column_prose(params, page, region, lines, kProse);
}

std::optional<ProseSplit> detect_two_column_prose(const XYCutParameters& params, XYCutPage& page,
                                                  std::span<const std::size_t> region, const LineMap& lines,
                                                  ProseTest& prose, const VerticalExtent* heights) {
  return two_column_prose(params, page, region, lines, [&] { return prose(); }, heights);
}

std::optional<ProseSplit> detect_narrow_gutter_prose(const XYCutPage& page, std::span<const std::size_t> region,
                                                     bool prose) {
  if (!prose) return std::nullopt;
  return detect_narrow_gutter_prose(page, region, LineMap(page, region), prose);
}

std::optional<ProseSplit> detect_narrow_gutter_prose(const XYCutPage& page, std::span<const std::size_t> region,
                                                     const LineMap& lines, bool prose) {
  if (!prose) return std::nullopt;
  return narrow_gutter_prose(page, region, lines, kProse);
}

std::optional<ProseSplit> detect_narrow_gutter_prose(const XYCutPage& page, std::span<const std::size_t> region,
                                                     const LineMap& lines, ProseTest& prose) {
  return narrow_gutter_prose(page, region, lines, [&] { return prose(); });
}

}  // namespace pdf_kolim::xycut
