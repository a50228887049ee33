#include "pipeline/reading_order/xycut/line_map.h"

#include <algorithm>
#include <cmath>
#include <functional>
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
  // line with no span of the part. A part copied by its sides has no more
  // lines than spans; one cut at an x is sized for all its parent's lines,
  // whatever the part holds: its lines are known only as they are filled,
  // and its store holds just a key and a stretch a line.
  const std::size_t most_lines = copied ? std::min(parent.size(), part.size()) : parent.size();
  const std::size_t keys_at = copied ? part.size() + 1 : 0;
  allocate_store(keys_at + most_lines + 1, most_lines + 1);
  keys_ = store_.get() + keys_at;
  // Lines taken whole or in stretches lie in the parent's lists.
  by_x_owner_ = parent.by_x_owner_;
  copies_held_ = parent.copies_held_;
  // A cut at an x takes stretches of the parent's lines: their gaps are
  // some of the parent's.
  apart_ = !copied && parent.gaps_measured_apart();
}

template <bool kFirst, bool kSecond, typename ShareOf>
void LineMap::fill_parts(const LineMap& parent, LineMap* first, LineMap* second, ShareOf share_of) {
  // Each share is written field by field straight into its map's next
  // line, its size kept from the share: a share stored whole from two
  // halves, or written and read back, stalls. The maps' lists are apart
  // from everything the shares read, which the compiler is told, or it
  // reads the page's and parent's fields again after every store.
  LineSlice* __restrict const first_lines = kFirst ? first->by_x_ : nullptr;
  LineSlice* __restrict const second_lines = kSecond ? second->by_x_ : nullptr;
  std::size_t* __restrict const first_keys = kFirst ? first->keys_ : nullptr;
  std::size_t* __restrict const second_keys = kSecond ? second->keys_ : nullptr;
  std::size_t first_count = 0;
  std::size_t second_count = 0;
  std::size_t first_spans = 0;
  std::size_t second_spans = 0;
  const LineSlice* const lines = parent.by_x_;
  const std::size_t* const keys = parent.keys_;
  const std::size_t count = parent.lines_;
  const auto place = [](LineSlice* __restrict at, std::size_t* __restrict key_at, const LineSlice& share,
                        std::size_t key, std::size_t& placed, std::size_t& spans) {
    at[placed].data = share.data;
    at[placed].size = share.size;
    key_at[placed] = key;
    placed += share.size != 0;
    spans += share.size;
  };
  for (std::size_t line = 0; line < count; ++line) {
    const Shares shares = share_of(lines[line]);
    const std::size_t key = keys[line];
    if constexpr (kFirst) place(first_lines, first_keys, shares.first, key, first_count, first_spans);
    if constexpr (kSecond) place(second_lines, second_keys, shares.second, key, second_count, second_spans);
  }
  if constexpr (kFirst) {
    first->span_count_ = first_spans;
    first->lines_ = first_count;
  }
  if constexpr (kSecond) {
    second->span_count_ = second_spans;
    second->lines_ = second_count;
  }
}

template <bool kSecond>
void LineMap::filter_by_side(const LineMap& parent, std::span<const std::uint8_t> side, LineMap* first,
                             std::uint8_t first_which, LineMap* second, std::uint8_t second_which) {
  // Where each map's copied spans go next.
  std::size_t* first_next = first->store_.get();
  std::size_t* second_next = kSecond ? second->store_.get() : nullptr;
  const std::uint8_t* const sides = side.data();
  // A line split between the parts has its spans written at the next place
  // of its map, which moves on for the map's own: which part a span is in
  // is data, and a branch on it is mispredicted about once a span. The
  // place one past the map's last span is written and dropped.
  const auto share = [sides](const LineSlice& line, std::size_t count, std::uint8_t which, std::size_t*& next) {
    if (count == line.size) return line;
    if (count == 0) return LineSlice{line.data, 0};
    std::size_t* const from = next;
    for (std::size_t k = 0; k < line.size; ++k) {
      const std::size_t i = line.data[k];
      *next = i;
      next += sides[i] == which;
    }
    return LineSlice{from, static_cast<std::size_t>(next - from)};
  };
  fill_parts<true, kSecond>(parent, first, second, [&, sides, first_which, second_which](const LineSlice& line) {
    std::size_t firsts = 0;
    std::size_t seconds = 0;
    for (std::size_t k = 0; k < line.size; ++k) {
      const std::uint8_t s = sides[line.data[k]];
      firsts += s == first_which;
      if constexpr (kSecond) seconds += s == second_which;
    }
    Shares shares{share(line, firsts, first_which, first_next), {}};
    if constexpr (kSecond) shares.second = share(line, seconds, second_which, second_next);
    return shares;
  });
  first->keep_copies(static_cast<std::size_t>(first_next - first->store_.get()));
  if constexpr (kSecond) second->keep_copies(static_cast<std::size_t>(second_next - second->store_.get()));
}

namespace {

// Copied lines by x and the lists the others lie in.
struct CopiedLines {
  std::shared_ptr<const void> parent;
  platform::UnsetVector<std::size_t> spans;
};

}  // namespace

void LineMap::keep_copies(std::size_t copied) {
  if (copied == 0) return;
  if (copies_held_ + copied > span_count_) {
    own_lines();
    return;
  }
  const auto copies = std::make_shared<CopiedLines>(std::move(by_x_owner_), platform::UnsetVector<std::size_t>(copied));
  const std::size_t* const from = store_.get();
  std::copy(from, from + copied, copies->spans.data());
  // The copied lines are those that lie in the store.
  const std::less<const std::size_t*> before;
  for (std::size_t k = 0; k < lines_; ++k) {
    const std::size_t* const data = by_x_[k].data;
    if (!before(data, from) && before(data, from + copied)) by_x_[k].data = copies->spans.data() + (data - from);
  }
  by_x_owner_ = copies;
  copies_held_ += copied;
}

void LineMap::own_lines() {
  const auto copies = std::make_shared<CopiedLines>(nullptr, platform::UnsetVector<std::size_t>(span_count_));
  std::size_t* at = copies->spans.data();
  for (std::size_t k = 0; k < lines_; ++k) {
    const LineSlice line = by_x_[k];
    by_x_[k].data = at;
    at = std::copy(line.data, line.data + line.size, at);
  }
  by_x_owner_ = copies;
  copies_held_ = span_count_;
}

template <bool kFirst, bool kSecond>
void LineMap::filter_at_x(const XYCutPage& page, const LineMap& parent, float split, LineMap* first,
                          LineMap* second) {
  // Each part's share of a line is a stretch of it, on either side of its
  // first span not left of the split, found by halving.
  fill_parts<kFirst, kSecond>(parent, first, second, [&page, split](const LineSlice& line) {
    const std::size_t* const end = line.data + line.size;
    const std::size_t* const right =
        std::partition_point(line.data, end, [&page, split](std::size_t i) { return page.box(i).x < split; });
    return Shares{{line.data, static_cast<std::size_t>(right - line.data)},
                  {right, static_cast<std::size_t>(end - right)}};
  });
  // A part may be a small share of the copies its parent held.
  if constexpr (kFirst)
    if (first->copies_held_ > first->span_count_) first->own_lines();
  if constexpr (kSecond)
    if (second->copies_held_ > second->span_count_) second->own_lines();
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

LineMap::LineMap(const XYCutPage& page, std::span<const std::size_t> part, const LineMap& parent,
                 std::span<const std::uint8_t> side, std::uint8_t which, const RegionExtent* extent) {
  size_for_part(page, part, parent, extent, true);
  filter_by_side<false>(parent, side, this, which, nullptr, 0);
}

LineMap LineMap::filtered_at_x(const XYCutPage& page, std::span<const std::size_t> part, const LineMap& parent,
                               std::uint8_t which, float split, const RegionExtent* extent) {
  LineMap map;
  map.size_for_part(page, part, parent, extent, false);
  if (which == 1) {
    filter_at_x<true, false>(page, parent, split, &map, nullptr);
  } else {
    filter_at_x<false, true>(page, parent, split, nullptr, &map);
  }
  return map;
}

std::pair<LineMap, LineMap> LineMap::filtered_at_x(const XYCutPage& page, std::span<const std::size_t> first,
                                                   std::span<const std::size_t> second, const LineMap& parent,
                                                   float split, const std::pair<RegionExtent, RegionExtent>* extents) {
  LineMap first_map;
  LineMap second_map;
  first_map.size_for_part(page, first, parent, extents != nullptr ? &extents->first : nullptr, false);
  second_map.size_for_part(page, second, parent, extents != nullptr ? &extents->second : nullptr, false);
  filter_at_x<true, true>(page, parent, split, &first_map, &second_map);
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
  filter_by_side<true>(parent, side, &first_map, 1, &second_map, 2);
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

void LineMap::measure_gaps(const XYCutPage& page, std::size_t to) const {
  if (gaps_ == nullptr) {
    static_assert(sizeof(InLineGap) == 2 * sizeof(std::size_t) && alignof(InLineGap) <= alignof(std::size_t));
    gap_store_ = std::make_unique_for_overwrite<std::size_t[]>(2 * lines_);
    gaps_ = reinterpret_cast<InLineGap*>(gap_store_.get());
    gaps_page_ = &page;
  }
  // Lines measured a few at a time: a call a line costs more than the
  // measure of a short one.
  constexpr std::size_t kStep = 8;
  const std::size_t end = std::max(to, std::min(lines_, measured_ + kStep));
  bool overlap = gaps_overlap_;
  InLineGap* const gaps = gaps_;
  const LineSlice* const lines = by_x_;
  const auto line = [lines](std::size_t k) { return std::span<const std::size_t>(lines[k].data, lines[k].size); };
  if (apart_) {
    // Stretches of lines none of whose gaps is negative have none either.
    for (std::size_t k = measured_; k < end; ++k)
      std::construct_at(gaps + k, widest_of_line<false>(page, line(k), overlap));
  } else {
    for (std::size_t k = measured_; k < end; ++k)
      std::construct_at(gaps + k, widest_of_line<true>(page, line(k), overlap));
  }
  gaps_overlap_ = overlap;
  measured_ = end;
}

InLineGap largest_in_line_gap(const XYCutPage& page, std::span<const std::size_t> sorted_line) {
  bool overlap = false;
  return widest_of_line<false>(page, sorted_line, overlap);
}

}  // namespace pdf_kolim::xycut
