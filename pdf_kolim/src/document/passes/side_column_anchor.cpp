#include "document/passes/side_column_anchor.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <numeric>
#include <optional>
#include <span>
#include <unordered_set>
#include <utility>

#include "document/passes/left_edge_groups.h"
#include "document/spans/index_selections.h"
#include "document/spans/span_text.h"
#include "layout/line_keys.h"
#include "layout/list_routines.h"
#include "layout/span_compare.h"
#include "platform/float_order.h"
#include "platform/unicode_props.h"

namespace pdf_kolim {

namespace {

using Indices = std::vector<std::size_t>;

constexpr std::size_t kMinSpans = 10;
constexpr std::size_t kMinMainLines = 6;
constexpr std::size_t kMinSharedRows = 4;
constexpr std::size_t kMinMarkers = 3;
constexpr float kSideLineStep = 10.0f;

using Group = std::span<const std::size_t>;

// Past this many distinct left edges the group sizes are not counted
// apart: the sort decides.
constexpr std::size_t kMaxCountedEdges = 4096;

// What the group sizes alone require: two groups or more, one of at least
// kMinMainLines spans, and one that can hold side spans (two or more,
// under half the largest group).
bool may_hold_side_column(std::span<const std::size_t> sizes) {
  if (sizes.size() < 2) return false;
  const std::size_t maxlen = *std::max_element(sizes.begin(), sizes.end());
  if (maxlen < kMinMainLines) return false;
  return std::any_of(sizes.begin(), sizes.end(), [&](std::size_t n) { return n >= 2 && n * 2 < maxlen; });
}

// Sorted distinct row buckets of a group.
std::vector<std::int32_t> row_set(const std::vector<TextSpan>& spans, Group group) {
  std::vector<std::int32_t> rows;
  rows.reserve(group.size());
  for (const std::size_t i : group) rows.push_back(span_row_key(spans[i]));
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

// Rows the leading groups (by size) have in common, ascending; `main_rows`
// are the largest group's.
std::vector<std::int32_t> shared_rows(const std::vector<TextSpan>& spans, const std::vector<Group>& groups,
                                      const Indices& by_size, std::size_t big,
                                      const std::vector<std::int32_t>& main_rows) {
  std::vector<std::int32_t> rows = main_rows;
  const std::size_t wanted = std::min<std::size_t>(big, 3);
  for (std::size_t k = 1; k < wanted; ++k) {
    const std::vector<std::int32_t> other = row_set(spans, groups[by_size[k]]);
    std::vector<std::int32_t> common;
    std::set_intersection(rows.begin(), rows.end(), other.begin(), other.end(), std::back_inserter(common));
    rows = std::move(common);
  }
  return rows;
}

// Numbered list items standing in a column of their own (x within 6 of
// the markers' median).
std::unordered_set<std::size_t> aligned_markers(const std::vector<TextSpan>& spans) {
  const Indices markers = numbered_marker_indices(spans, 0, spans.size());
  if (markers.size() < kMinMarkers) return {};
  std::vector<float> xs = xs_by_index(spans, markers);
  std::sort(xs.begin(), xs.end(),
            [](float a, float b) { return platform::compare_f32_nan_greatest(a, b) < 0; });
  const Indices aligned = indices_near_x(spans, markers, xs[xs.size() / 2]);
  if (aligned.size() < kMinMarkers) return {};
  if (row_set(spans, aligned).size() < kMinMarkers) return {};
  return {aligned.begin(), aligned.end()};
}

// Side spans in lines, top first (a NaN y first; a NaN step never splits).
std::vector<Indices> side_lines(const std::vector<TextSpan>& spans, Indices side) {
  std::stable_sort(side.begin(), side.end(), [&](std::size_t a, std::size_t b) {
    return platform::compare_f32_nan_greatest(spans[b].bbox.y, spans[a].bbox.y) < 0;
  });
  std::vector<Indices> lines;
  for (std::size_t k = 0; k < side.size(); ++k) {
    if (k == 0 || std::fabs(spans[side[k - 1]].bbox.y - spans[side[k]].bbox.y) > kSideLineStep) lines.emplace_back();
    lines.back().push_back(side[k]);
  }
  return lines;
}

// The main line a side line sits beside: of the main ys in (lower, upper],
// the one nearest the side line's mean y, the higher one on a tie. Taking
// the highest main y of the zone instead would lift a lone label to the
// first line of the page. `ys` is sorted ascending with NaN at the end.
std::optional<float> beside_line(const std::vector<float>& ys, float lower, float upper, float mean) {
  const auto finite_end = std::partition_point(ys.begin(), ys.end(), [](float v) { return !std::isnan(v); });
  const auto in_zone = [&](auto it) { return it != finite_end && lower < *it && *it <= upper; };
  // First main y above the mean, and the one just below it.
  const auto above = std::upper_bound(ys.begin(), finite_end, mean);
  std::optional<float> best;
  if (in_zone(above)) best = *above;
  if (above != ys.begin()) {
    const auto below = std::prev(above);
    if (in_zone(below) && (!best || mean - *below < *best - mean)) best = *below;
  }
  return best;
}

}  // namespace

void anchor_side_column_spans(std::vector<TextSpan>& spans) {
  const std::size_t n = spans.size();
  if (n < kMinSpans) return;

  // Most pages are told by their group sizes, which the edges' distinct
  // values give without sorting the spans.
  if (const auto sizes = counted_left_edge_group_sizes(std::span<const TextSpan>(spans), kMaxCountedEdges);
      sizes && !may_hold_side_column(*sizes))
    return;
  // The left edges as a flat list: the groups are cut in x order, which
  // would read the span list out of order.
  std::vector<float> xs(n);
  for (std::size_t i = 0; i < n; ++i) xs[i] = spans[i].bbox.x;
  const EdgeGroups edges = left_edge_groups(xs);
  const std::vector<Group>& groups = edges.groups;
  std::vector<std::size_t> sizes(groups.size());
  for (std::size_t k = 0; k < groups.size(); ++k) sizes[k] = groups[k].size();
  if (!may_hold_side_column(sizes)) return;
  const std::size_t maxlen = *std::max_element(sizes.begin(), sizes.end());

  Indices by_size(groups.size());
  std::iota(by_size.begin(), by_size.end(), std::size_t{0});
  std::stable_sort(by_size.begin(), by_size.end(),
                   [&](std::size_t a, std::size_t b) { return groups[a].size() > groups[b].size(); });
  const Group main = groups[by_size[0]];
  const std::size_t big = static_cast<std::size_t>(
      std::count_if(groups.begin(), groups.end(), [&](const Group g) { return g.size() * 2 > maxlen; }));

  // Only groups under half the main group's size can hold side spans.
  const auto is_side_group = [&](const Group g) { return g.size() >= 2 && g.size() * 2 < maxlen; };

  // Sorted rather than hashed: a page's main column has a few dozen rows,
  // and a hash set would cost a node for each.
  const std::vector<std::int32_t> main_rows = row_set(spans, main);
  const std::vector<std::int32_t> shared = shared_rows(spans, groups, by_size, big, main_rows);
  if (shared.size() < kMinSharedRows) return;
  const float lo = static_cast<float>(shared.front()) * 3.0f - 1.5f;
  const float hi = static_cast<float>(shared.back()) * 3.0f + 1.5f;

  std::vector<float> main_ys = ys_by_index(spans, main);
  std::sort(main_ys.begin(), main_ys.end(),
            [](float a, float b) { return platform::compare_f32_nan_greatest(a, b) < 0; });

  const std::unordered_set<std::size_t> excluded = aligned_markers(spans);
  Indices side;
  for (const Group g : groups) {
    if (!is_side_group(g)) continue;
    const Indices fresh = fresh_row_indices(spans, g, lo, hi, main_rows, excluded);
    if (fresh.size() >= 2) side.insert(side.end(), fresh.begin(), fresh.end());
  }
  if (side.empty()) return;
  // Side columns made mostly of single characters (bullets) stay.
  const auto worded = std::count_if(side.begin(), side.end(), [&](std::size_t i) {
    return spans::char_count(platform::unicode::trim_white_space(spans[i].text)) >= 2;
  });
  if (static_cast<std::size_t>(worded) * 2 <= side.size()) return;

  const std::vector<Indices> lines = side_lines(spans, std::move(side));
  const std::vector<float> means = mean_y_per_group(spans, lines);
  constexpr float kInf = std::numeric_limits<float>::infinity();
  // Each side span is in one line, so listed once.
  std::vector<std::pair<std::size_t, float>> anchored;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const float upper = k == 0 ? kInf : (means[k - 1] + means[k]) * 0.5f;
    const float lower = k + 1 == lines.size() ? -kInf : (means[k] + means[k + 1]) * 0.5f;
    const auto target = beside_line(main_ys, std::fmax(lower, lo - 1.0f), std::fmin(upper, hi), means[k]);
    if (!target || !std::isfinite(*target)) continue;
    for (const std::size_t i : lines[k]) anchored.emplace_back(i, *target + 1.0f);
  }
  if (anchored.empty()) return;

  Indices all(n);
  std::iota(all.begin(), all.end(), std::size_t{0});
  std::vector<float> row_y = order_spans_by_rotation(spans, all);
  for (const auto& [i, y] : anchored) row_y[i] = y;
  // The reading order of the positions as integers, each taken once: the
  // band and x ranks, then y higher first, then the list position, which
  // makes the order the stable one.
  struct Ranked {
    std::uint64_t major;
    std::uint64_t minor;
    std::size_t index;
  };
  std::vector<Ranked> ranked(n);
  for (std::size_t i = 0; i < n; ++i) {
    const SpanOrderRank r = span_order_rank(span_order_key(0, row_y[i], spans[i].bbox.x));
    ranked[i] = {r.major, std::uint64_t{r.x} << 32 | ~platform::f32_nan_greatest_rank(row_y[i]), i};
  }
  std::sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
    if (a.major != b.major) return a.major < b.major;
    if (a.minor != b.minor) return a.minor < b.minor;
    return a.index < b.index;
  });
  for (std::size_t k = 0; k < n; ++k) all[k] = ranked[k].index;
  spans = apply_permutation(std::move(spans), all);
}

}  // namespace pdf_kolim
