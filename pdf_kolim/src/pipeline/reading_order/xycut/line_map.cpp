#include "pipeline/reading_order/xycut/line_map.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "layout/sorting/short_stable_sort.h"
#include "pipeline/reading_order/xycut/key_order.h"
#include "platform/default_init_allocator.h"
#include "platform/float_order.h"
#include "platform/saturate.h"

namespace pdf_kolim::xycut {

RegionExtent region_extent(const XYCutPage& page, std::span<const std::size_t> region) {
  float least = std::numeric_limits<float>::infinity();
  float greatest = -std::numeric_limits<float>::infinity();
  for (const std::size_t i : region) {
    const Rect& b = page.box(i);
    least = least_of(least, b.x);
    greatest = greatest_of(greatest, page.right(i));
  }
  return {least, greatest - least};
}

LineMap::LineMap(const XYCutPage& page) : of_page_(true) {
  // The page's keys, their bounds and its extent as the page worked them out.
  const float least = page.least_x();
  build(page, page.page_line_key_bits(), page.least_line_key_bits(), page.greatest_line_key_bits(),
        {least, page.greatest_right() - least}, [](std::size_t k) { return k; });
}

LineMap::LineMap(const XYCutPage& page, std::span<const std::size_t> region) {
  const std::size_t n = region.size();
  // The region's keys, their bounds and its extent in one pass.
  // Written whole, so not cleared first, nor grown key by key.
  platform::UnsetVector<std::uint32_t> keys(n);
  std::uint32_t low = std::numeric_limits<std::uint32_t>::max();
  std::uint32_t high = 0;
  float least = std::numeric_limits<float>::infinity();
  float greatest = -std::numeric_limits<float>::infinity();
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t i = region[k];
    const std::uint32_t key = page.line_key_bits(i);
    keys[k] = key;
    low = std::min(low, key);
    high = std::max(high, key);
    least = least_of(least, page.box(i).x);
    greatest = greatest_of(greatest, page.right(i));
  }
  build(page, keys, low, high, {least, greatest - least}, [&](std::size_t k) { return region[k]; });
}

void LineMap::allocate_store(std::size_t places, std::size_t lines) {
  static_assert(sizeof(LineSlice) == 2 * sizeof(std::size_t) && alignof(LineSlice) == alignof(std::size_t));
  store_ = std::make_shared_for_overwrite<std::size_t[]>(places + 2 * lines);
  // The lines are made in the places past the lists as they are filled.
  by_x_ = reinterpret_cast<LineSlice*>(store_.get() + places);
}

template <typename SpanAt>
void LineMap::build(const XYCutPage& page, std::span<const std::uint32_t> keys, std::uint32_t low, std::uint32_t high,
                    const RegionExtent& extent, SpanAt span_at) {
  const std::size_t n = keys.size();
  extent_ = extent;
  allocate_store(4 * n + 1, n);
  std::size_t* const members = store_.get();
  std::size_t* const by_x = members + n;
  std::size_t* const starts = members + 2 * n;
  std::size_t* const line_keys = members + 3 * n + 1;
  keys_ = line_keys;
  starts_ = starts;
  const auto key_of = [](std::uint32_t bits) { return stored_key(static_cast<std::int32_t>(bits ^ 0x8000'0000u)); };
  std::size_t lines = 0;
  if (n > 0 && keys_counted_out(low, high, n)) {
    // Each line is taken off the count table and each span written at its
    // line's next place: no list of positions to read through after.
    count_out_by_key(
        keys, low, high,
        [&](std::uint32_t key, std::uint32_t first) {
          line_keys[lines] = key_of(key);
          starts[lines++] = first;
        },
        [&](std::size_t k, std::uint32_t at) { members[at] = span_at(k); });
  } else {
    // Region positions by key, region order within a line.
    const Positions by_key = positions_by_key(keys);
    for (std::size_t k = 0; k < n; ++k) {
      const std::size_t key = key_of(keys[by_key[k]]);
      if (k == 0 || key != line_keys[lines - 1]) {
        line_keys[lines] = key;
        starts[lines++] = k;
      }
      members[k] = span_at(by_key[k]);
    }
  }
  starts[lines] = n;
  members_ = members;
  span_count_ = n;
  lines_ = lines;

  std::copy(members, members + n, by_x);
  by_x_owner_ = store_;
  for (std::size_t line = 0; line < lines; ++line) {
    std::size_t* const first = by_x + starts[line];
    std::size_t* const last = by_x + starts[line + 1];
    std::construct_at(by_x_ + line, LineSlice{first, static_cast<std::size_t>(last - first)});
    // Most lines are drawn in x order: only the others are sorted, each
    // span's rank read once to tell.
    if (first == last) continue;
    std::size_t* in_order = first + 1;
    for (std::uint32_t previous = page.x_rank(*first); in_order < last; ++in_order) {
      const std::uint32_t rank = page.x_rank(*in_order);
      if (rank < previous) break;
      previous = rank;
    }
    if (in_order == last) continue;
    stable_sort_short_by_key(first, in_order, last, [&](std::size_t i) { return page.x_rank(i); });
  }
}

void LineMap::size_for_part(const XYCutPage& page, std::span<const std::size_t> part, const LineMap& parent,
                            const RegionExtent* extent, bool copied) {
  extent_ = extent != nullptr ? *extent : region_extent(page, part);
  part_ = part;
  // One place past the part's last span is written and dropped, as is a
  // line with no span of the part. No more lines than the parent's, nor
  // than the part's spans.
  const std::size_t most_lines = std::min(parent.size(), part.size());
  const std::size_t keys_at = copied ? part.size() + 1 : 0;
  allocate_store(keys_at + most_lines + 1, most_lines + 1);
  keys_ = store_.get() + keys_at;
  by_x_owner_ = copied ? store_ : parent.by_x_owner_;
  // A cut at an x takes stretches of the parent's lines: their gaps are
  // some of the parent's.
  apart_ = !copied && parent.gaps_known_apart();
}

template <std::size_t N, typename PlaceLine>
void LineMap::fill_lines(const LineMap& parent, const std::array<LineMap*, N>& maps, PlaceLine place_line) {
  // The maps' own lists by x (copied maps only), and their lines.
  std::array<std::size_t*, N> by_x;
  std::array<LineSlice*, N> lines_by_x;
  std::array<std::size_t*, N> line_keys;
  // How many of each map's spans are placed, and its lines.
  std::array<std::size_t, N> placed{};
  std::array<std::size_t, N> lines{};
  // Each map's room, its part's spans.
  std::array<std::size_t, N> room;
  for (std::size_t m = 0; m < N; ++m) {
    room[m] = maps[m]->part_.size();
    by_x[m] = maps[m]->store_.get();
    lines_by_x[m] = maps[m]->by_x_;
    line_keys[m] = maps[m]->keys_;
  }
  for (std::size_t line = 0; line < parent.size(); ++line) {
    // Each share is written straight into its map's next line, kept only
    // when it holds a span: a share made apart and copied there was
    // written as two halves and read back whole, which stalls.
    std::array<LineSlice*, N> next;
    for (std::size_t m = 0; m < N; ++m) next[m] = lines_by_x[m] + lines[m];
    place_line(parent.line_by_x(line), by_x, placed, room, next);
    const std::size_t key = stored_key(parent.key(line));
    for (std::size_t m = 0; m < N; ++m) {
      line_keys[m][lines[m]] = key;
      lines[m] += next[m]->size != 0;
    }
  }
  for (std::size_t m = 0; m < N; ++m) {
    maps[m]->span_count_ = placed[m];
    maps[m]->lines_ = lines[m];
  }
}

template <std::size_t N>
void LineMap::filter(const LineMap& parent, std::span<const std::uint8_t> side, const std::array<LineMap*, N>& maps,
                     const std::array<std::uint8_t, N>& which) {
  // Each span is written at the next place of every map and the place
  // moves on in the map whose part the span is: which part a parent span
  // is in is data, and a branch on it is mispredicted about once a span.
  // The place one past a map's last span is written and dropped.
  fill_lines(parent, maps,
             [&](std::span<const std::size_t> sorted, const std::array<std::size_t*, N>& by_x,
                 std::array<std::size_t, N>& placed, const std::array<std::size_t, N>&,
                 const std::array<LineSlice*, N>& next) {
               const std::array<std::size_t, N> before = placed;
               for (const std::size_t i : sorted) {
                 const std::uint8_t s = side[i];
                 for (std::size_t m = 0; m < N; ++m) {
                   by_x[m][placed[m]] = i;
                   placed[m] += s == which[m];
                 }
               }
               for (std::size_t m = 0; m < N; ++m)
                 std::construct_at(next[m], LineSlice{by_x[m] + before[m], placed[m] - before[m]});
             });
}

template <std::size_t N, typename OnLeft>
void LineMap::filter_at_x(const LineMap& parent, const std::array<LineMap*, N>& maps,
                          const std::array<std::uint8_t, N>& which, OnLeft on_left) {
  // Each part's share of a line is a stretch of it, on either side of its
  // first span of side 2, found by halving, and is taken where it lies in
  // the parent's line; never more than a map has room for, whatever the
  // parts hold.
  fill_lines(parent, maps,
             [&](std::span<const std::size_t> sorted, const std::array<std::size_t*, N>&,
                 std::array<std::size_t, N>& placed, const std::array<std::size_t, N>& room,
                 const std::array<LineSlice*, N>& next) {
               const auto left_end = static_cast<std::size_t>(
                   std::partition_point(sorted.begin(), sorted.end(), on_left) - sorted.begin());
               for (std::size_t m = 0; m < N; ++m) {
                 const std::size_t from = which[m] == 1 ? 0 : left_end;
                 const std::size_t count =
                     std::min(which[m] == 1 ? left_end : sorted.size() - left_end, room[m] - placed[m]);
                 std::construct_at(next[m], LineSlice{sorted.data() + from, count});
                 placed[m] += count;
               }
             });
}

void LineMap::lay_out_members() const {
  // Each span's line, read off the lines by x and sorted by span (a table
  // over the page's spans would cost the page's size per map), then the
  // part's spans, in region order, each at its line's next place.
  // Cleared, and each place checked: a part that lists other spans than
  // the map's cannot write past a line. The lines' starts follow.
  laid_out_ = std::make_unique<std::size_t[]>(span_count_ + lines_ + 1);
  std::size_t* const starts = laid_out_.get() + span_count_;
  starts[0] = 0;
  for (std::size_t k = 0; k < lines_; ++k) starts[k + 1] = starts[k] + by_x_[k].size;
  starts_ = starts;
  members_ = laid_out_.get();
  if (span_count_ == 0) return;
  std::vector<std::pair<std::size_t, std::size_t>> line_of;
  line_of.reserve(span_count_);
  for (std::size_t k = 0; k < lines_; ++k)
    for (const std::size_t i : line_by_x(k)) line_of.emplace_back(i, k);
  std::sort(line_of.begin(), line_of.end());
  std::vector<std::size_t> next(starts, starts + lines_);
  for (const std::size_t i : part_) {
    const auto at = std::lower_bound(line_of.begin(), line_of.end(), std::pair<std::size_t, std::size_t>(i, 0));
    if (at == line_of.end() || at->first != i) continue;
    const std::size_t k = at->second;
    if (next[k] < starts[k + 1]) laid_out_[next[k]++] = i;
  }
}

namespace {

// The left part of a cut at `split`: x order, NaN last, puts its spans
// first in every line.
auto left_of(const XYCutPage& page, float split) {
  return [&page, split](std::size_t i) { return page.box(i).x < split; };
}

}  // namespace

LineMap::LineMap(const XYCutPage& page, std::span<const std::size_t> part, const LineMap& parent,
                 std::span<const std::uint8_t> side, std::uint8_t which, const RegionExtent* extent) {
  size_for_part(page, part, parent, extent, true);
  filter<1>(parent, side, {this}, {which});
}

LineMap LineMap::filtered_at_x(const XYCutPage& page, std::span<const std::size_t> part, const LineMap& parent,
                               std::uint8_t which, float split, const RegionExtent* extent) {
  LineMap map;
  map.size_for_part(page, part, parent, extent, false);
  filter_at_x<1>(parent, {&map}, {which}, left_of(page, split));
  return map;
}

std::pair<LineMap, LineMap> LineMap::filtered_at_x(const XYCutPage& page, std::span<const std::size_t> first,
                                                   std::span<const std::size_t> second, const LineMap& parent,
                                                   float split, const std::pair<RegionExtent, RegionExtent>* extents) {
  LineMap first_map;
  LineMap second_map;
  first_map.size_for_part(page, first, parent, extents != nullptr ? &extents->first : nullptr, false);
  second_map.size_for_part(page, second, parent, extents != nullptr ? &extents->second : nullptr, false);
  filter_at_x<2>(parent, {&first_map, &second_map}, {1, 2}, left_of(page, split));
  return {std::move(first_map), std::move(second_map)};
}

std::pair<LineMap, LineMap> LineMap::filtered_parts(const XYCutPage& page, std::span<const std::size_t> first,
                                                    std::span<const std::size_t> second, const LineMap& parent,
                                                    std::span<const std::uint8_t> side,
                                                    const std::pair<RegionExtent, RegionExtent>* extents) {
  LineMap first_map;
  LineMap second_map;
  first_map.size_for_part(page, first, parent, extents != nullptr ? &extents->first : nullptr, true);
  second_map.size_for_part(page, second, parent, extents != nullptr ? &extents->second : nullptr, true);
  filter<2>(parent, side, {&first_map, &second_map}, {1, 2});
  return {std::move(first_map), std::move(second_map)};
}

namespace {

// largest_in_line_gap, inlined into the map's pass over its lines: most
// lines are a few spans, for which the call cost a third of the measure.
// With `Tracked`, `overlap` is set where a gap is negative.
template <bool Tracked>
[[gnu::always_inline]] inline InLineGap widest_of_line(const XYCutPage& page, std::span<const std::size_t> sorted_line,
                                                       bool& overlap) {
  InLineGap best;
  for (std::size_t k = 1; k < sorted_line.size(); ++k) {
    const float end = page.right(sorted_line[k - 1]);
    const float next_x = page.box(sorted_line[k]).x;
    const float gap = next_x - end;
    if (gap > best.width) {
      best = {gap, (end + next_x) * 0.5f, k};
    } else if (Tracked && gap < 0.0f) {
      overlap = true;
    }
  }
  return best;
}

}  // namespace

void LineMap::fill_gaps(const XYCutPage& page) const {
  static_assert(sizeof(InLineGap) == 2 * sizeof(std::size_t) && alignof(InLineGap) <= alignof(std::size_t));
  gap_store_ = std::make_unique_for_overwrite<std::size_t[]>(2 * lines_);
  InLineGap* const gaps = reinterpret_cast<InLineGap*>(gap_store_.get());
  bool overlap = false;
  if (apart_) {
    // Stretches of lines none of whose gaps is negative have none either.
    for (std::size_t k = 0; k < lines_; ++k)
      std::construct_at(gaps + k, widest_of_line<false>(page, line_by_x(k), overlap));
  } else {
    for (std::size_t k = 0; k < lines_; ++k)
      std::construct_at(gaps + k, widest_of_line<true>(page, line_by_x(k), overlap));
  }
  gaps_overlap_ = overlap;
  gaps_ = gaps;
}

InLineGap largest_in_line_gap(const XYCutPage& page, std::span<const std::size_t> sorted_line) {
  bool overlap = false;
  return widest_of_line<false>(page, sorted_line, overlap);
}

}  // namespace pdf_kolim::xycut
