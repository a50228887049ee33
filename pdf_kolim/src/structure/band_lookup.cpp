#include "structure/band_lookup.h"

#include <algorithm>
#include <cmath>
#include <bit>
#include <numeric>

#include "structure/span_bands.h"

namespace pdf_kolim {

NearestBandIndex::NearestBandIndex(std::span<const SpanBand> bands) : count_(bands.size()) {
  if (bands.size() <= kScanLimit) {
    // Few bands: the plain scan is quicker than any index.
    for (const SpanBand& b : bands) centres_.push_back(b.centre);
    return;
  }
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < bands.size(); ++i) {
    const float c = bands[i].centre;
    if (std::isnan(c)) {
      first_nan_ = std::min(first_nan_, i);
      continue;
    }
    if (c == INFINITY) first_pos_inf_ = std::min(first_pos_inf_, i);
    if (c == -INFINITY) first_neg_inf_ = std::min(first_neg_inf_, i);
    order.push_back(i);
  }
  // Bands mostly come sorted by centre, which the stable sort would leave
  // as they are, or, as rows do, top first: with no two centres equal, the
  // sort would reverse them. It runs only for other lists.
  const auto before = [&](std::size_t a, std::size_t b) { return bands[a].centre < bands[b].centre; };
  if (!std::is_sorted(order.begin(), order.end(), before)) {
    const bool falling = std::adjacent_find(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
                           return !before(b, a);
                         }) == order.end();
    if (falling) std::reverse(order.begin(), order.end());
    else std::stable_sort(order.begin(), order.end(), before);
  }
  centres_.reserve(order.size());
  for (std::size_t i : order) centres_.push_back(bands[i].centre);
  sparse_.push_back(order);
  for (std::size_t width = 1; 2 * width <= order.size(); width *= 2) {
    const std::vector<std::size_t>& prev = sparse_.back();
    std::vector<std::size_t> next(prev.size() - width);
    for (std::size_t i = 0; i < next.size(); ++i) next[i] = std::min(prev[i], prev[i + width]);
    sparse_.push_back(std::move(next));
  }
}

std::size_t NearestBandIndex::min_index(std::size_t first, std::size_t last) const {
  const std::size_t len = last - first;
  const std::size_t k = static_cast<std::size_t>(std::bit_width(len)) - 1;
  return std::min(sparse_[k][first], sparse_[k][last - (std::size_t{1} << k)]);
}

std::size_t NearestBandIndex::nearest(float p) const {
  std::size_t split = SIZE_MAX;
  return nearest(p, split);
}

std::size_t NearestBandIndex::split_of(float p, std::size_t hint) const {
  const auto first = centres_.begin();
  const std::size_t n = centres_.size();
  // A hint at or below the place walks a few steps, then searches the rest.
  constexpr std::size_t kSteps = 4;
  if (hint <= n && (hint == 0 || !(p < centres_[hint - 1]))) {
    for (std::size_t step = 0; step < kSteps; ++step, ++hint)
      if (hint == n || p < centres_[hint]) return hint;
    return static_cast<std::size_t>(std::upper_bound(first + static_cast<std::ptrdiff_t>(hint), centres_.end(), p) -
                                    first);
  }
  return static_cast<std::size_t>(std::upper_bound(first, centres_.end(), p) - first);
}

std::size_t NearestBandIndex::nearest(float p, std::size_t& hint) const {
  if (count_ == 0) return 0;
  if (count_ <= kScanLimit) {
    std::size_t best = 0;
    std::int32_t best_key = INT32_MAX;
    for (std::size_t k = 0; k < centres_.size(); ++k) {
      const std::int32_t key = nearest_band_key(p, centres_[k]);
      if (k == 0 || key < best_key) best = k, best_key = key;
    }
    return best;
  }
  // Every key against a NaN position is 0: the first band wins.
  if (std::isnan(p)) return 0;
  if (std::isinf(p)) {
    // Only a band at the same infinity (difference NaN) or with a NaN centre
    // keys 0; every other one saturates.
    const std::size_t zero = std::min(first_nan_, p > 0 ? first_pos_inf_ : first_neg_inf_);
    return zero != SIZE_MAX ? zero : 0;
  }
  std::size_t best = first_nan_;  // key 0 when present
  if (centres_.empty()) return best;
  const std::size_t n = centres_.size();
  const std::size_t split = hint = split_of(p, hint);
  // The keys of the split's neighbours, worked out once.
  const std::int32_t below_key = split > 0 ? nearest_band_key(p, centres_[split - 1]) : INT32_MAX;
  const std::int32_t above_key = split < n ? nearest_band_key(p, centres_[split]) : INT32_MAX;
  std::int32_t least = std::min(below_key, above_key);
  if (first_nan_ != SIZE_MAX) least = 0;
  // Below the split the key falls towards it, above it rises: the bands
  // keyed `least` form one run around the split. Mostly that run ends at
  // the split's next neighbours, which are tried before any search.
  const auto above = [&](std::size_t i) { return nearest_band_key(p, centres_[i]) > least; };
  std::size_t first = split;
  if (split > 0 && below_key <= least) {
    if (split == 1 || above(split - 2)) {
      first = split - 1;
    } else {
      first = static_cast<std::size_t>(
          std::partition_point(centres_.begin(), centres_.begin() + static_cast<std::ptrdiff_t>(split - 2),
                               [&](float c) { return nearest_band_key(p, c) > least; }) -
          centres_.begin());
    }
  }
  std::size_t last = split;
  if (split < n && above_key <= least) {
    if (split + 1 == n || above(split + 1)) {
      last = split + 1;
    } else {
      last = static_cast<std::size_t>(
          std::partition_point(centres_.begin() + static_cast<std::ptrdiff_t>(split + 2), centres_.end(),
                               [&](float c) { return nearest_band_key(p, c) <= least; }) -
          centres_.begin());
    }
  }
  if (last - first == 1) return std::min(best, sparse_[0][first]);  // one band: its own index
  if (first < last) best = std::min(best, min_index(first, last));
  return best;
}

std::vector<std::size_t> first_containing_bands(std::span<const float> positions, std::span<const SpanBand> bands) {
  std::vector<std::size_t> out(positions.size(), SIZE_MAX);
  // Bands that can hold a value: both ends numbers, lower <= upper.
  std::vector<std::size_t> open;
  for (std::size_t b = 0; b < bands.size(); ++b)
    if (bands[b].min_centre <= bands[b].max_centre) open.push_back(b);
  if (open.empty()) return out;
  std::stable_sort(open.begin(), open.end(),
                   [&](std::size_t a, std::size_t b) { return bands[a].min_centre < bands[b].min_centre; });
  // Upper ends, descending: "upper >= v" is a prefix of this order.
  std::vector<float> uppers;
  uppers.reserve(open.size());
  for (std::size_t b : open) uppers.push_back(bands[b].max_centre);
  std::sort(uppers.begin(), uppers.end(), std::greater<>());
  uppers.erase(std::unique(uppers.begin(), uppers.end()), uppers.end());
  // Fenwick tree of prefix minima over upper-end ranks.
  std::vector<std::size_t> tree(uppers.size() + 1, SIZE_MAX);
  const auto add = [&](std::size_t rank, std::size_t band) {
    for (std::size_t i = rank + 1; i < tree.size(); i += i & (~i + 1)) tree[i] = std::min(tree[i], band);
  };
  const auto prefix_min = [&](std::size_t count) {
    std::size_t m = SIZE_MAX;
    for (std::size_t i = count; i > 0; i -= i & (~i + 1)) m = std::min(m, tree[i]);
    return m;
  };
  std::vector<std::size_t> queries;
  for (std::size_t q = 0; q < positions.size(); ++q)
    if (!std::isnan(positions[q])) queries.push_back(q);
  std::stable_sort(queries.begin(), queries.end(),
                   [&](std::size_t a, std::size_t b) { return positions[a] < positions[b]; });
  std::size_t next = 0;
  for (std::size_t q : queries) {
    const float v = positions[q];
    for (; next < open.size() && bands[open[next]].min_centre <= v; ++next) {
      const float upper = bands[open[next]].max_centre;
      const std::size_t rank = static_cast<std::size_t>(
          std::lower_bound(uppers.begin(), uppers.end(), upper, std::greater<>()) - uppers.begin());
      add(rank, open[next]);
    }
    const std::size_t reach = static_cast<std::size_t>(
        std::partition_point(uppers.begin(), uppers.end(), [v](float u) { return u >= v; }) - uppers.begin());
    out[q] = prefix_min(reach);
  }
  return out;
}

std::vector<std::size_t> first_containing_member_bands(std::span<const float> positions,
                                                       std::span<const SpanBand> bands) {
  // Ranges that can hold a value, by lower end: disjoint when each ends
  // below the next one's start.
  std::vector<std::size_t> open;
  open.reserve(bands.size());
  for (std::size_t b = 0; b < bands.size(); ++b)
    if (bands[b].min_centre <= bands[b].max_centre) open.push_back(b);
  std::stable_sort(open.begin(), open.end(),
                   [&](std::size_t a, std::size_t b) { return bands[a].min_centre < bands[b].min_centre; });
  for (std::size_t k = 1; k < open.size(); ++k)
    if (!(bands[open[k - 1]].max_centre < bands[open[k]].min_centre)) return first_containing_bands(positions, bands);
  // With disjoint ranges a position lies in one band at most: the listing
  // band, when it holds the position, is the answer.
  std::vector<std::size_t> out(positions.size(), SIZE_MAX);
  std::size_t placed = 0;
  for (const std::size_t b : open)
    for (const std::uint64_t i : bands[b].span_indices)
      if (i < positions.size() && out[i] == SIZE_MAX && bands[b].min_centre <= positions[i] &&
          positions[i] <= bands[b].max_centre)
        out[i] = b, ++placed;
  // A position no listing band holds (a NaN lies in none) needs the search.
  std::size_t unplaced_numbers = 0;
  for (const float p : positions) unplaced_numbers += !std::isnan(p);
  if (unplaced_numbers != placed) return first_containing_bands(positions, bands);
  return out;
}

std::uint64_t RowGrouper::look_up(float p) {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(p);
  Seen& seen = seen_[(bits ^ (bits >> 9) ^ (bits >> 18)) % seen_.size()];
  if (seen.row != UINT64_MAX && seen.bits == bits) {
    last_ = seen;
    return seen.row;
  }
  const std::uint64_t row = find_or_add_row(p);
  // Only a row within the tolerance of p answers p again; it does so for
  // good, as rows only join the end of the creation order.
  if (std::isfinite(p) && tolerance_ > 0) last_ = seen = Seen{bits, row};
  return row;
}

std::uint64_t RowGrouper::find_or_add_row(float p) {
  const auto close = [&](float r) { return std::fabs(p - r) < tolerance_; };
  std::uint64_t best = UINT64_MAX;
  if (!std::isnan(p)) {
    // Matches form one run in value order around p (the distance is
    // monotone on each side); walk it both ways.
    const auto at = by_value_.lower_bound(p);
    for (auto it = at; it != by_value_.end() && close(it->first); ++it) best = std::min(best, it->second);
    for (auto it = at; it != by_value_.begin();) {
      --it;
      if (!close(it->first)) break;
      best = std::min(best, it->second);
    }
  }
  if (best != UINT64_MAX) return best;
  const std::uint64_t row = rows_++;
  if (std::isfinite(p)) by_value_.emplace(p, row);
  return row;
}

}  // namespace pdf_kolim
