// Span bands and cell grids. Greedy clustering runs over positions in
// ascending order, where a band that a newer one was started beside can
// never take members again: a new band starts at least a tolerance above
// every older centre, and each later position lies above that. Only the
// newest band is therefore tried, keeping long pages linear.
#include "structure/span_bands.h"

#include <algorithm>
#include <bit>
#include <bitset>
#include <cmath>
#include <memory>
#include <numeric>
#include <optional>

#include "layout/sorting/order_checking_sorts.h"
#include "platform/float_order.h"
#include "platform/saturate.h"
#include "structure/band_lookup.h"

namespace pdf_kolim {
namespace {

using platform::compare_f32_nan_greatest;

float centre_x(const Rect& b) { return b.x + b.width * 0.5F; }
float centre_y(const Rect& b) { return b.y + b.height * 0.5F; }

// A least / greatest value never takes a NaN.
void widen(SpanBand& band, float v) {
  if (!std::isnan(v)) {
    if (std::isnan(band.min_centre) || v < band.min_centre) band.min_centre = v;
    if (std::isnan(band.max_centre) || v > band.max_centre) band.max_centre = v;
  }
}

// A count of list entries lies far below 2^63: as a signed number it
// converts in one step, to the same float as the unsigned conversion.
float count_value(std::uint64_t count) { return static_cast<float>(static_cast<std::int64_t>(count)); }

float running_mean(float v, std::size_t count_after, float old) {
  const float k = count_value(count_after);
  return v / k + ((k - 1.0F) / k) * old;
}

using Keyed = KeyedSpan;

// An unsigned image of a float that orders as the float does; both zeros
// map to one value, as they compare equal.
std::uint32_t order_bits(float f) {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(f == 0.0F ? 0.0F : f);
  return (bits & 0x80000000U) ? ~bits : (bits | 0x80000000U);
}

// The order of order_by_key by a comparison sort, for short lists.
std::vector<Keyed> sort_keys(const std::vector<float>& keys) {
  std::vector<Keyed> keyed, nan;
  keyed.reserve(keys.size());
  for (std::uint64_t i = 0; i < keys.size(); ++i) (std::isnan(keys[i]) ? nan : keyed).push_back({keys[i], i});
  std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    return a.key < b.key || (!(b.key < a.key) && a.index < b.index);
  });
  keyed.insert(keyed.end(), nan.begin(), nan.end());
  return keyed;
}

// Keys with their indices ordered by key ascending, NaN last, ties in index
// order (the order of a stable sort). Short lists take a comparison sort;
// longer ones a radix sort, stable by construction, over one word per key:
// the key's ordered image above its index. The four byte counts come from
// one pass, and a byte that is the same in every key (the top ones, on a
// page) is no pass at all.
std::vector<Keyed> order_by_key(std::vector<float> keys);

// The order of order_by_key through runs of neighbours with the same bits
// (the spans of one line share a centre): each run is ordered as one key,
// the runs stably by their first index, and spread back in place. Null when
// a sample of the first keys shows too few repeats to be worth it.
std::optional<std::vector<Keyed>> order_by_runs(const std::vector<float>& keys) {
  const auto repeat = [&](std::size_t i) {
    return std::bit_cast<std::uint32_t>(keys[i]) == std::bit_cast<std::uint32_t>(keys[i - 1]);
  };
  constexpr std::size_t kSample = 64;
  const std::size_t sample = std::min(keys.size(), kSample);
  std::size_t repeats = 0;
  for (std::size_t i = 1; i < sample; ++i) repeats += repeat(i);
  if (sample < 2 || 2 * repeats < sample) return std::nullopt;
  std::vector<float> run_keys;
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < keys.size(); ++i)
    if (i == 0 || !repeat(i)) {
      run_keys.push_back(keys[i]);
      starts.push_back(i);
    }
  starts.push_back(keys.size());
  // No two neighbouring run keys repeat: this call sorts them directly.
  const std::vector<Keyed> run_order = order_by_key(std::move(run_keys));
  std::vector<Keyed> keyed(keys.size());
  Keyed* out = keyed.data();
  for (const Keyed& run : run_order)
    for (std::size_t i = starts[run.index]; i < starts[run.index + 1]; ++i) *out++ = {keys[i], i};
  return keyed;
}

std::vector<Keyed> order_by_key(std::vector<float> keys) {
  if (auto by_runs = order_by_runs(keys)) return std::move(*by_runs);
  if (keys.size() < 128 || keys.size() > UINT32_MAX) return sort_keys(keys);
  // The words and the pass buffer share one allocation that no pass needs
  // cleared; counts fit 32 bits, as the keys do. The numbers are counted
  // as their words are made.
  const auto store = std::make_unique_for_overwrite<std::uint64_t[]>(2 * keys.size());
  std::uint64_t* words = store.get();
  std::uint64_t* buffer = words + keys.size();
  std::uint32_t counts[4][256] = {};
  std::size_t numbers = 0;
  for (std::uint64_t i = 0; i < keys.size(); ++i) {
    if (std::isnan(keys[i])) continue;
    const std::uint32_t b = order_bits(keys[i]);
    words[numbers++] = (std::uint64_t{b} << 32) | i;
    ++counts[0][b & 0xFF];
    ++counts[1][(b >> 8) & 0xFF];
    ++counts[2][(b >> 16) & 0xFF];
    ++counts[3][b >> 24];
  }
  if (numbers < 128) return sort_keys(keys);
  for (int d = 0; d < 4; ++d) {
    std::uint32_t* c = counts[d];
    const int shift = 32 + 8 * d;
    if (c[(words[0] >> shift) & 0xFF] == numbers) continue;  // one bucket: order unchanged
    std::uint32_t start = 0;
    for (std::size_t b = 0; b < 256; ++b) {
      const std::uint32_t count = c[b];
      c[b] = start;
      start += count;
    }
    for (std::size_t k = 0; k < numbers; ++k) {
      const std::uint64_t w = words[k];
      buffer[c[(w >> shift) & 0xFF]++] = w;
    }
    std::swap(words, buffer);
  }
  std::vector<Keyed> keyed(keys.size());
  Keyed* out = keyed.data();
  for (std::size_t k = 0; k < numbers; ++k) {
    const std::uint64_t i = words[k] & 0xFFFFFFFFU;
    *out++ = {keys[i], i};
  }
  if (numbers < keys.size())
    for (std::uint64_t i = 0; i < keys.size(); ++i)
      if (std::isnan(keys[i])) *out++ = {keys[i], i};
  return keyed;
}

template <class Key>
std::vector<Keyed> order_spans_by(std::span<const TextSpan> spans, Key key) {
  std::vector<float> keys;
  keys.reserve(spans.size());
  for (const TextSpan& s : spans) keys.push_back(key(s));
  return order_by_key(std::move(keys));
}

std::vector<BandRun> greedy_runs(std::span<const Keyed> order, float tolerance) {
  // A band's members are one run of the key order. Only the newest band
  // takes keys, so its position is kept in locals and the band is listed
  // when it closes.
  std::vector<BandRun> runs;
  std::size_t run_start = 0, count = 0;
  float centre = 0, least = 0, greatest = 0;
  const auto close_run = [&](std::size_t end) {
    if (count != 0) runs.push_back(BandRun{run_start, end - run_start, centre, least, greatest});
  };
  for (std::size_t k = 0; k < order.size(); ++k) {
    const float v = order[k].key;
    if (count != 0 && std::fabs(v - centre) < tolerance) {
      // Nothing lies within a tolerance of NaN: v and the band's first key,
      // so its least and greatest, are numbers, and widening needs no NaN
      // test.
      if (v < least) least = v;
      if (v > greatest) greatest = v;
      centre = running_mean(v, ++count, centre);
    } else {
      close_run(k);
      centre = least = greatest = v;
      run_start = k;
      count = 1;
    }
  }
  close_run(order.size());
  return runs;
}

// The comparison is a weak order: bands already in order (as greedy bands
// mostly come) stay as they are without a sort.
bool centre_before(float a, float b) { return compare_f32_nan_greatest(a, b) < 0; }

// Bands and runs alike: a stable sort by the same keys moves both the same.
template <typename Band>
void sort_by_centre(std::vector<Band>& bands) {
  const auto before = [](const Band& a, const Band& b) { return centre_before(a.centre, b.centre); };
  stable_sort_unless_sorted(bands.begin(), bands.end(), before);
}

// The centres of bands at these positions in sort_by_centre's order: a
// stable sort gives the same keys whether they sit in bands or alone.
void sort_centres(std::vector<float>& centres) {
  stable_sort_unless_sorted(centres.begin(), centres.end(), centre_before);
}

}  // namespace

std::size_t nearest_band(std::span<const SpanBand> bands, float position) {
  std::size_t best = 0;
  std::int32_t best_key = INT32_MAX;
  for (std::size_t k = 0; k < bands.size(); ++k) {
    const std::int32_t key = nearest_band_key(position, bands[k].centre);
    if (k == 0 || key < best_key) best = k, best_key = key;
  }
  return best;
}

bool columns_evenly_spaced(std::span<const SpanBand> bands) { return columns_evenly_spaced(band_centres(bands)); }

bool columns_evenly_spaced(std::vector<float> centres) {
  if (centres.size() < 5) return false;
  std::stable_sort(centres.begin(), centres.end(), [](float a, float b) { return compare_f32_nan_greatest(a, b) < 0; });
  std::vector<float> spacings;
  for (std::size_t i = 1; i < centres.size(); ++i) spacings.push_back(centres[i] - centres[i - 1]);
  std::vector<float> sorted = spacings;
  std::stable_sort(sorted.begin(), sorted.end(), [](float a, float b) { return compare_f32_nan_greatest(a, b) < 0; });
  const float m = sorted[sorted.size() / 2];
  if (std::isnan(m) || m <= 0) return false;
  std::size_t regular = 0;
  for (float s : spacings)
    if (s >= 0.6F * m && s <= 1.6F * m) ++regular;
  return 5 * regular >= 4 * spacings.size();
}

namespace {

// Rows: the first row within tolerance of the span's centre y.
void group_edge_rows(std::span<const TextSpan> spans, float row_tolerance, SpanEdgeOrder& out) {
  RowGrouper rows(row_tolerance);
  out.row_of.resize(spans.size());
  for (std::size_t i = 0; i < spans.size(); ++i) out.row_of[i] = rows.row_of(centre_y(spans[i].bbox));
  out.row_count = rows.row_count();
}

}  // namespace

SpanEdgeOrder order_span_edges(std::span<const TextSpan> spans, float row_tolerance) {
  SpanEdgeOrder out;
  group_edge_rows(spans, row_tolerance, out);
  // Edges by position; an edge's row is that of its span (index / 2).
  std::vector<float> edge_x;
  edge_x.reserve(2 * spans.size());
  for (const TextSpan& s : spans) {
    edge_x.push_back(s.bbox.x);
    edge_x.push_back(s.bbox.x + s.bbox.width);
  }
  const std::vector<Keyed> ordered = order_by_key(std::move(edge_x));
  out.edges.reserve(ordered.size());
  for (const Keyed& k : ordered) out.edges.push_back({k.key, k.index});
  return out;
}

SpanEdgeOrder order_span_edges(std::span<const TextSpan> spans, float row_tolerance,
                               std::span<const KeyedSpan> left_order) {
  if (left_order.size() != spans.size()) return order_span_edges(spans, row_tolerance);
  SpanEdgeOrder out;
  group_edge_rows(spans, row_tolerance, out);
  std::vector<float> right_x;
  right_x.reserve(spans.size());
  for (const TextSpan& s : spans) right_x.push_back(s.bbox.x + s.bbox.width);
  const std::vector<Keyed> right_order = order_by_key(std::move(right_x));
  // Both lists run ascending with NaN last and ties by span: a left edge
  // (2i) goes before a right edge (2j + 1) of equal position when i <= j.
  const auto numbers = [](std::span<const Keyed> o) {
    return static_cast<std::size_t>(
        std::partition_point(o.begin(), o.end(), [](const Keyed& k) { return !std::isnan(k.key); }) - o.begin());
  };
  const std::size_t left_numbers = numbers(left_order), right_numbers = numbers(right_order);
  // Every edge is written once into a list of its final length.
  out.edges.resize(2 * spans.size());
  SpanEdgeOrder::Edge* to = out.edges.data();
  const auto take_left = [&](std::size_t l) { *to++ = {left_order[l].key, 2 * left_order[l].index}; };
  const auto take_right = [&](std::size_t r) { *to++ = {right_order[r].key, 2 * right_order[r].index + 1}; };
  std::size_t l = 0, r = 0;
  while (l < left_numbers && r < right_numbers) {
    const Keyed& a = left_order[l];
    const Keyed& b = right_order[r];
    if (a.key < b.key || (!(b.key < a.key) && a.index <= b.index)) take_left(l++);
    else take_right(r++);
  }
  for (; l < left_numbers; ++l) take_left(l);
  for (; r < right_numbers; ++r) take_right(r);
  // NaN edges last, in edge order.
  while (l < left_order.size() && r < right_order.size()) {
    if (left_order[l].index <= right_order[r].index) take_left(l++);
    else take_right(r++);
  }
  for (; l < left_order.size(); ++l) take_left(l);
  for (; r < right_order.size(); ++r) take_right(r);
  return out;
}

std::vector<SpanBand> edge_supported_columns(std::span<const TextSpan> spans, float column_tolerance,
                                             float row_tolerance) {
  return edge_supported_columns(spans, column_tolerance, order_span_edges(spans, row_tolerance));
}

std::vector<float> supported_edge_positions(const SpanEdgeOrder& order, float column_tolerance) {
  const std::vector<std::uint64_t>& row_of = order.row_of;
  // Clusters count each row once: a row stamped with the newest cluster is
  // already counted, and only the newest cluster takes edges, so it is kept
  // in locals and only its position is listed, when it closes with rows
  // enough. Only the count of distinct rows is asked: no list is kept.
  std::vector<std::size_t> stamp(order.row_count, SIZE_MAX);
  std::vector<float> supported;
  std::size_t cluster = SIZE_MAX;  // the newest cluster's number
  float edge_x = 0;
  std::uint64_t member_count = 0;
  std::size_t rows = 0;
  for (const auto& [x, e] : order.edges) {
    const std::uint64_t row = row_of[e / 2];
    if (cluster != SIZE_MAX && std::fabs(x - edge_x) < column_tolerance) {
      const float k = count_value(member_count);
      edge_x = x / (k + 1.0F) + edge_x * (k / (k + 1.0F));
      ++member_count;
    } else {
      if (cluster != SIZE_MAX && rows > 2) supported.push_back(edge_x);
      ++cluster;
      edge_x = x;
      member_count = 1;
      rows = 0;
    }
    if (stamp[row] != cluster) {
      stamp[row] = cluster;
      ++rows;
    }
  }
  if (cluster != SIZE_MAX && rows > 2) supported.push_back(edge_x);
  std::stable_sort(supported.begin(), supported.end(),
                   [](float a, float b) { return compare_f32_nan_greatest(a, b) < 0; });
  std::vector<float> merged;
  for (float v : supported) {
    if (!merged.empty() && std::fabs(v - merged.back()) < column_tolerance)
      merged.back() = (v + merged.back()) * 0.5F;
    else
      merged.push_back(v);
  }
  return merged;
}

namespace {

// One band at each position, its member list empty.
std::vector<SpanBand> bands_at_positions(std::span<const float> positions) {
  std::vector<SpanBand> bands;
  bands.reserve(positions.size());
  for (float v : positions) bands.push_back(SpanBand{{}, v, v, v});
  return bands;
}

// The left edges of an edge order, in its order: for an order made for
// these spans, the spans' left-edge order.
std::vector<KeyedSpan> left_edges_of(const SpanEdgeOrder& order, std::size_t spans) {
  std::vector<KeyedSpan> left;
  left.reserve(spans);
  for (const SpanEdgeOrder::Edge& edge : order.edges)
    if (const std::uint64_t i = edge.edge / 2; edge.edge % 2 == 0 && i < spans) left.push_back({edge.x, i});
  return left;
}

// `left_order` where it lists every span once; else the spans' own
// left-edge order, made into `rebuilt` (an order of other spans would leave
// some out).
std::span<const KeyedSpan> usable_left_order(std::span<const TextSpan> spans, std::span<const KeyedSpan> left_order,
                                             std::vector<KeyedSpan>& rebuilt) {
  if (left_order.size() == spans.size()) return left_order;
  rebuilt = order_left_edges(spans);
  return rebuilt;
}

// Each span's left edge placed at its nearest band, `placed(i, k, x)`. The
// left-edge order lists every span once with its x, ascending: the band of
// each is found on from the last one's, without reading the span.
template <typename Placed>
void place_left_edges(std::span<const TextSpan> spans, std::span<const KeyedSpan> left_order,
                      std::span<const SpanBand> bands, Placed placed) {
  const NearestBandIndex index(bands);
  NearestBandSweep sweep(index);
  for (const KeyedSpan& edge : left_order)
    if (edge.index < spans.size()) placed(edge.index, sweep.nearest(edge.key), edge.key);
}

}  // namespace

std::vector<SpanBand> edge_bands_at(std::span<const TextSpan> spans, const SpanEdgeOrder& order,
                                    std::span<const float> positions) {
  if (positions.empty()) return {};
  return edge_bands_at(spans, std::span<const KeyedSpan>(left_edges_of(order, spans.size())), positions);
}

std::vector<SpanBand> edge_bands_at(std::span<const TextSpan> spans, std::span<const KeyedSpan> left_order,
                                    std::span<const float> positions) {
  if (positions.empty()) return {};
  std::vector<KeyedSpan> rebuilt;
  left_order = usable_left_order(spans, left_order, rebuilt);
  std::vector<SpanBand> bands = bands_at_positions(positions);
  // The extremes are those a pass in span order keeps. Each band's members
  // are counted first, so its list is allocated once.
  std::vector<std::size_t> counts(bands.size(), 0);
  std::vector<std::size_t> band_of(spans.size(), SIZE_MAX);
  place_left_edges(spans, left_order, bands, [&](std::uint64_t i, std::size_t k, float x) {
    band_of[i] = k;
    ++counts[k];
    widen(bands[k], x);
  });
  for (std::size_t k = 0; k < bands.size(); ++k) bands[k].span_indices.reserve(counts[k]);
  for (std::size_t i = 0; i < spans.size(); ++i)
    if (band_of[i] != SIZE_MAX) bands[band_of[i]].span_indices.push_back(i);
  std::erase_if(bands, [](const SpanBand& b) { return b.span_indices.empty(); });
  sort_by_centre(bands);
  return bands;
}

std::vector<float> edge_band_centres(std::span<const TextSpan> spans, const SpanEdgeOrder& order,
                                     std::span<const float> positions) {
  if (positions.empty()) return {};
  return edge_band_centres(spans, std::span<const KeyedSpan>(left_edges_of(order, spans.size())), positions);
}

std::vector<float> edge_band_centres(std::span<const TextSpan> spans, std::span<const KeyedSpan> left_order,
                                     std::span<const float> positions) {
  if (positions.empty()) return {};
  std::vector<KeyedSpan> rebuilt;
  left_order = usable_left_order(spans, left_order, rebuilt);
  const std::vector<SpanBand> bands = bands_at_positions(positions);
  std::vector<std::uint8_t> used(bands.size(), 0);
  place_left_edges(spans, left_order, bands, [&](std::uint64_t, std::size_t k, float) { used[k] = 1; });
  // A band's centre is its position, and the bands without members are
  // those edge_bands_at drops: the used positions are the centres.
  std::vector<float> centres;
  centres.reserve(bands.size());
  for (std::size_t k = 0; k < bands.size(); ++k)
    if (used[k]) centres.push_back(positions[k]);
  sort_centres(centres);
  return centres;
}

std::vector<SpanBand> edge_supported_columns(std::span<const TextSpan> spans, float column_tolerance,
                                             const SpanEdgeOrder& order) {
  return edge_bands_at(spans, order, supported_edge_positions(order, column_tolerance));
}

std::vector<float> band_centres(std::span<const SpanBand> bands) {
  std::vector<float> centres;
  centres.reserve(bands.size());
  for (const SpanBand& b : bands) centres.push_back(b.centre);
  return centres;
}

float adapted_merge_distance(std::span<const SpanBand> edges, float merge_distance) {
  return adapted_merge_distance(std::span<const float>(band_centres(edges)), merge_distance);
}

float adapted_merge_distance(std::span<const float> edges, float merge_distance) {
  float d = merge_distance;
  if (columns_evenly_spaced(std::vector<float>(edges.begin(), edges.end()))) {
    std::vector<float> diffs;
    for (std::size_t i = 1; i < edges.size(); ++i)
      if (const float g = edges[i] - edges[i - 1]; g > 0) diffs.push_back(g);
    if (!diffs.empty()) {
      std::sort(diffs.begin(), diffs.end());
      const float m = 0.6F * diffs[diffs.size() / 2];
      if (!std::isnan(m)) d = std::min(d, m);
    }
  }
  return d;
}

std::vector<KeyedSpan> order_left_edges(std::span<const TextSpan> spans) {
  return order_spans_by(spans, [](const TextSpan& s) { return s.bbox.x; });
}

std::vector<BandRun> left_edge_runs(std::span<const KeyedSpan> order, float column_tolerance) {
  std::vector<BandRun> runs = greedy_runs(order, column_tolerance);
  sort_by_centre(runs);
  return runs;
}

std::vector<SpanBand> bands_of_runs(std::span<const KeyedSpan> order, std::span<const BandRun> runs) {
  // One allocation per band, its indices copied at once.
  std::vector<SpanBand> bands;
  bands.reserve(runs.size());
  for (const BandRun& run : runs) {
    std::vector<std::uint64_t>& members =
        bands.emplace_back(SpanBand{{}, run.centre, run.min_centre, run.max_centre}).span_indices;
    members.reserve(run.count);
    for (std::size_t k = run.first; k < run.first + run.count; ++k) members.push_back(order[k].index);
  }
  return bands;
}

std::vector<SpanBand> left_edge_bands(std::span<const KeyedSpan> order, float column_tolerance) {
  return bands_of_runs(order, left_edge_runs(order, column_tolerance));
}

std::vector<SpanBand> left_edge_bands(std::span<const TextSpan> spans, float column_tolerance) {
  return left_edge_bands(order_left_edges(spans), column_tolerance);
}

std::vector<SpanBand> merge_column_bands(std::vector<SpanBand> bands, float merge_distance) {
  const float d = merge_distance;
  // Merging only ever joins bands: the list needs no more room than theirs.
  std::vector<SpanBand> out;
  out.reserve(bands.size());
  for (SpanBand& b : bands) {
    if (out.empty()) {
      out.push_back(std::move(b));
      continue;
    }
    SpanBand& a = out.back();
    if (std::fabs(b.centre - a.centre) >= d && a.max_centre < b.min_centre) {
      out.push_back(std::move(b));
      continue;
    }
    widen(a, b.min_centre);
    widen(a, b.max_centre);
    const float na = static_cast<float>(a.span_indices.size());
    const float nb = static_cast<float>(b.span_indices.size());
    a.centre = (nb / (na + nb)) * b.centre + a.centre * (na / (na + nb));
    a.span_indices.insert(a.span_indices.end(), b.span_indices.begin(), b.span_indices.end());
  }
  sort_by_centre(out);
  return out;
}

namespace {

// The left edges of neighbouring bands that some merge distance up to the
// greatest may join: a gap wider than that ends the group.
struct MergeGroup {
  float lo = 0;
  float hi = 0;
};

float nearest_in(const MergeGroup& g, float x) { return x < g.lo ? g.lo - x : (x > g.hi ? x - g.hi : 0.0F); }
float farthest_in(const MergeGroup& g, float x) { return std::max(std::fabs(x - g.lo), std::fabs(x - g.hi)); }

}  // namespace

bool members_split_by_every_merge(std::span<const TextSpan> spans, std::span<const SpanBand> bands,
                                  float merge_distance, std::span<const std::uint64_t> members) {
  std::vector<BandRun> runs;
  runs.reserve(bands.size());
  for (const SpanBand& b : bands) runs.push_back(BandRun{0, b.span_indices.size(), b.centre, b.min_centre, b.max_centre});
  return members_split_by_every_merge(spans, std::span<const BandRun>(runs), merge_distance, members);
}

bool members_split_by_every_merge(std::span<const TextSpan> spans, std::span<const BandRun> bands,
                                  float merge_distance, std::span<const std::uint64_t> members) {
  // Positions far beyond a page, or so many edges that the rounding of the
  // running means adds up, are not shown.
  constexpr float kLargest = 1.0e5F;
  constexpr std::size_t kMostEdges = std::size_t{1} << 16;
  if (members.empty() || bands.size() < 2 || !(std::fabs(merge_distance) <= kLargest)) return false;
  float largest = 0;
  const auto measured = [&](float v) {
    if (!(std::fabs(v) <= kLargest)) return false;  // NaN too
    largest = std::max(largest, std::fabs(v));
    return true;
  };
  std::size_t edges = 0;
  for (const BandRun& b : bands) {
    if (!measured(b.min_centre) || !measured(b.max_centre)) return false;
    edges += b.count;
  }
  if (edges > kMostEdges) return false;
  std::vector<float> xs;
  xs.reserve(members.size());
  for (const std::uint64_t i : members) {
    if (i >= spans.size() || !measured(centre_x(spans[i].bbox))) return false;
    xs.push_back(centre_x(spans[i].bbox));
  }
  // A running mean or merged centre strays from its members' range by at
  // most a few roundings of the largest position per edge taken in (about
  // eleven, against the sixteen allowed), and a distance as the key or the
  // test below reckons it by a few more: each comparison leaves one slack
  // for each centre it reads and one for the reckoning.
  const float slack = largest * static_cast<float>(edges + 2) * 0x1p-20F;
  const float apart = std::max(merge_distance, 0.0F) + 3.0F * slack;
  std::vector<MergeGroup> groups;
  for (const BandRun& b : bands) {
    if (groups.empty() || b.min_centre - groups.back().hi > apart) {
      groups.push_back({b.min_centre, b.max_centre});
      continue;
    }
    groups.back().lo = std::min(groups.back().lo, b.min_centre);
    groups.back().hi = std::max(groups.back().hi, b.max_centre);
  }
  // The test below pairs every group with every other for each member.
  constexpr std::size_t kMostPairings = std::size_t{1} << 16;
  if (groups.size() < 2 || groups.size() * groups.size() > kMostPairings / xs.size()) return false;
  // Nearest-band keys count thousandths of a point: a hundredth beyond the
  // roundings keeps the keys apart.
  const float margin = 3.0F * slack + 0.01F;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    bool shown = false;
    for (std::size_t m = 0; m < xs.size() && !shown; ++m) {
      const float near = nearest_in(groups[g], xs[m]);
      for (std::size_t o = 0; o < groups.size() && !shown; ++o)
        shown = o != g && farthest_in(groups[o], xs[m]) + margin < near;
    }
    if (!shown) return false;
  }
  return true;
}

std::vector<SpanBand> cluster_columns(std::span<const TextSpan> spans, float column_tolerance, float merge_distance,
                                      const TableDetectionConfig* config) {
  std::vector<SpanBand> bands = left_edge_bands(spans, column_tolerance);
  const float d = config ? adapted_merge_distance(
                               edge_supported_columns(spans, config->column_tolerance, config->row_tolerance),
                               merge_distance)
                         : merge_distance;
  return merge_column_bands(std::move(bands), d);
}

std::vector<KeyedSpan> order_row_centres(std::span<const TextSpan> spans) {
  return order_spans_by(spans, [](const TextSpan& s) { return centre_y(s.bbox); });
}

std::vector<SpanBand> cluster_rows(std::span<const TextSpan> spans, float row_tolerance) {
  return cluster_rows(order_row_centres(spans), row_tolerance);
}

std::vector<SpanBand> cluster_rows(std::span<const KeyedSpan> centre_order, float row_tolerance) {
  return bands_of_runs(centre_order, cluster_row_runs(centre_order, row_tolerance));
}

std::vector<BandRun> cluster_row_runs(std::span<const KeyedSpan> centre_order, float row_tolerance) {
  std::vector<BandRun> runs = greedy_runs(centre_order, row_tolerance);
  // Top first; a NaN centre sorts first. Greedy bands come bottom first:
  // with centres strictly rising and none NaN, no two tie, and the order
  // is that list reversed.
  const bool rising = std::adjacent_find(runs.begin(), runs.end(), [](const BandRun& a, const BandRun& b) {
                        return !(a.centre < b.centre);
                      }) == runs.end() &&
                      (runs.empty() || !std::isnan(runs.front().centre));
  if (rising) {
    std::reverse(runs.begin(), runs.end());
  } else {
    std::stable_sort(runs.begin(), runs.end(), [](const BandRun& a, const BandRun& b) {
      return compare_f32_nan_greatest(b.centre, a.centre) < 0;
    });
  }
  return runs;
}

std::vector<SpanBand> run_positions(std::span<const BandRun> runs) {
  std::vector<SpanBand> bands;
  bands.reserve(runs.size());
  for (const BandRun& run : runs) bands.push_back(SpanBand{{}, run.centre, run.min_centre, run.max_centre});
  return bands;
}

std::vector<std::size_t> nearest_rows(std::span<const TextSpan> spans, std::span<const SpanBand> row_bands) {
  std::vector<std::size_t> out(spans.size(), 0);
  if (row_bands.empty()) return out;
  const NearestBandIndex index(row_bands);
  NearestBandMemo nearest_row(index);
  for (std::size_t i = 0; i < spans.size(); ++i) out[i] = nearest_row.nearest(centre_y(spans[i].bbox));
  return out;
}

std::vector<std::size_t> nearest_rows(std::span<const TextSpan> spans, std::span<const SpanBand> row_bands,
                                      std::span<const KeyedSpan> centre_order) {
  if (centre_order.size() != spans.size()) return nearest_rows(spans, row_bands);
  std::vector<std::size_t> out(spans.size(), 0);
  if (row_bands.empty()) return out;
  const NearestBandIndex index(row_bands);
  NearestBandSweep nearest_row(index);
  // Each key is the span's centre: the position the plain lookup asks.
  for (const KeyedSpan& k : centre_order)
    if (k.index < spans.size()) out[k.index] = nearest_row.nearest(k.key);
  return out;
}

std::vector<std::uint64_t> nearest_row_zero_members(std::span<const TextSpan> spans,
                                                    std::span<const SpanBand> row_bands) {
  std::vector<std::uint64_t> members;
  const bool falling = row_bands.size() >= 2 &&
                       std::adjacent_find(row_bands.begin(), row_bands.end(), [](const SpanBand& a, const SpanBand& b) {
                         return !(a.centre > b.centre);
                       }) == row_bands.end();
  if (!falling) {
    const std::vector<std::size_t> row_of = nearest_rows(spans, row_bands);
    for (std::size_t i = 0; i < row_of.size(); ++i)
      if (row_of[i] == 0) members.push_back(i);
    return members;
  }
  // Band 1 is the nearest of the others to a position at or above its
  // centre, each lower one lying further off, and the key never falls with
  // the distance: band 0, first on ties, is the nearest exactly when it
  // keys no more than band 1. A position below band 1 that keys no more to
  // band 0 (only a tie can) is looked up.
  const float c0 = row_bands[0].centre, c1 = row_bands[1].centre;
  std::optional<NearestBandIndex> index;
  const auto in_band_zero = [&](float p) {
    if (nearest_band_key(p, c0) > nearest_band_key(p, c1)) return false;
    if (!(p >= c1)) {
      if (!index) index.emplace(row_bands);
      if (index->nearest(p) != 0) return false;
    }
    return true;
  };
  // The spans of one line share a centre, which decides alike for each:
  // the answer for the position asked last is kept by its bits.
  std::uint32_t last_bits = 0;
  bool asked = false, last = false;
  for (std::size_t i = 0; i < spans.size(); ++i) {
    const float p = centre_y(spans[i].bbox);
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(p);
    if (!asked || bits != last_bits) {
      last = in_band_zero(p);
      last_bits = bits;
      asked = true;
    }
    if (last) members.push_back(i);
  }
  return members;
}

namespace {

// Every span into the cell of its row and nearest column, each cell's list
// allocated once at its final size.
void fill_cells(CellGrid& grid, std::span<const TextSpan> spans, std::span<const SpanBand> column_bands,
                std::span<const std::size_t> row_of) {
  const std::size_t rows = grid.row_bands.size(), cols = column_bands.size();
  grid.cell_span_indices.assign(rows, std::vector<std::vector<std::uint64_t>>(cols));
  if (cols == 0 || rows == 0) return;
  const NearestBandIndex column_index(column_bands);
  NearestBandMemo nearest_column(column_index);
  std::vector<std::size_t> cell_of(spans.size());
  std::vector<std::uint32_t> counts(rows * cols, 0);
  for (std::size_t i = 0; i < spans.size(); ++i) {
    cell_of[i] = row_of[i] * cols + nearest_column.nearest(centre_x(spans[i].bbox));
    ++counts[cell_of[i]];
  }
  for (std::size_t r = 0; r < rows; ++r)
    for (std::size_t c = 0; c < cols; ++c)
      if (counts[r * cols + c] != 0) grid.cell_span_indices[r][c].reserve(counts[r * cols + c]);
  for (std::size_t i = 0; i < spans.size(); ++i)
    grid.cell_span_indices[cell_of[i] / cols][cell_of[i] % cols].push_back(i);
}

}  // namespace

CellGrid build_cell_grid(std::span<const TextSpan> spans, std::span<const SpanBand> column_bands,
                         std::span<const SpanBand> row_bands) {
  CellGrid grid;
  grid.column_bands.assign(column_bands.begin(), column_bands.end());
  grid.row_bands.assign(row_bands.begin(), row_bands.end());
  if (column_bands.empty() || row_bands.empty()) {
    fill_cells(grid, spans, column_bands, {});
    return grid;
  }
  fill_cells(grid, spans, column_bands, nearest_rows(spans, row_bands));
  return grid;
}

namespace {

// Band positions only: no reader of a grid looks at the bands' members,
// and copying them would cost a list per band.
std::vector<SpanBand> band_positions(std::span<const SpanBand> bands) {
  std::vector<SpanBand> out;
  out.reserve(bands.size());
  for (const SpanBand& b : bands) out.push_back(SpanBand{{}, b.centre, b.min_centre, b.max_centre});
  return out;
}

}  // namespace

CellGrid build_cell_grid(std::span<const TextSpan> spans, std::span<const SpanBand> column_bands,
                         std::span<const SpanBand> row_bands, std::span<const std::size_t> row_of) {
  CellGrid grid;
  grid.column_bands = band_positions(column_bands);
  grid.row_bands = band_positions(row_bands);
  fill_cells(grid, spans, column_bands, row_of);
  return grid;
}

namespace {

// The plausibility test over nested or flat cell lists (rows[i][j]).
template <class Cells>
bool cells_plausible(const Cells& rows, std::size_t cols, std::uint64_t min_filled_cells, float min_row_consistency) {
  if (rows.size() == 0) return false;
  std::vector<std::size_t> filled(rows.size(), 0);
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    for (std::size_t j = 0; j < std::min(cols, rows[i].size()); ++j)
      if (!rows[i][j].empty()) ++filled[i];
    total += filled[i];
  }
  if (total < min_filled_cells) return false;
  // How many rows share each filled count (counts never exceed the columns).
  std::vector<std::size_t> sharing(cols + 1, 0);
  for (std::size_t f : filled) ++sharing[f];
  std::size_t best = 0;
  for (std::size_t i = 1; i < rows.size(); ++i)
    if (sharing[filled[i]] >= sharing[filled[best]]) best = i;
  const std::size_t typical = filled[best];
  if (typical == 0) return false;
  const float share = static_cast<float>(sharing[typical]) / static_cast<float>(rows.size());
  if (share < min_row_consistency) return false;
  if (cols < 4 || cols > 128 || typical == 1) return true;
  std::vector<std::bitset<128>> sets;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (filled[i] != typical) continue;
    std::bitset<128> set;
    for (std::size_t j = 0; j < std::min(cols, rows[i].size()); ++j)
      if (!rows[i][j].empty()) set.set(j);
    if (set.count() >= 2) sets.push_back(set);
  }
  if (sets.size() < 4) return true;
  const std::size_t t = std::max<std::size_t>(2, static_cast<std::size_t>(std::ceil(0.2 * static_cast<double>(sets.size()))));
  // Connected components of columns linked by being filled in one row.
  std::vector<std::size_t> parent(cols);
  std::iota(parent.begin(), parent.end(), std::size_t{0});
  const auto find = [&](std::size_t x) {
    while (parent[x] != x) x = parent[x] = parent[parent[x]];
    return x;
  };
  for (const auto& set : sets) {
    std::size_t first = cols;
    for (std::size_t j = 0; j < cols; ++j)
      if (set.test(j)) {
        if (first == cols) first = j;
        else parent[find(j)] = find(first);
      }
  }
  std::vector<std::bitset<128>> groups(cols);
  for (std::size_t j = 0; j < cols; ++j) groups[find(j)].set(j);
  std::size_t significant = 0;
  for (std::size_t g = 0; g < cols; ++g) {
    if (groups[g].count() < 2) continue;
    std::size_t using_rows = 0;
    for (const auto& set : sets)
      if ((set & groups[g]).any()) ++using_rows;
    if (using_rows >= t) ++significant;
  }
  return significant < 2;
}

}  // namespace

bool CellGrid::is_plausible(std::uint64_t min_filled_cells, float min_row_consistency) const {
  return cells_plausible(cell_span_indices, column_bands.size(), min_filled_cells, min_row_consistency);
}

bool FlatCellGrid::is_plausible(std::uint64_t min_filled_cells, float min_row_consistency) const {
  return cells_plausible(cell_span_indices, column_bands.size(), min_filled_cells, min_row_consistency);
}

FlatCellLists::FlatCellLists(std::size_t rows, std::size_t cols, std::span<const std::size_t> cell_of)
    : rows_(rows), cols_(cols), starts_(rows * cols + 1, 0), members_(cell_of.size()) {
  // A counting sort of the spans by cell, stable: each list in span order.
  for (const std::size_t c : cell_of) ++starts_[c + 1];
  for (std::size_t k = 1; k < starts_.size(); ++k) starts_[k] += starts_[k - 1];
  std::vector<std::size_t> next(starts_.begin(), starts_.end() - 1);
  for (std::size_t i = 0; i < cell_of.size(); ++i) members_[next[cell_of[i]]++] = i;
}

FlatCellGrid build_flat_cell_grid(std::span<const TextSpan> spans, std::span<const SpanBand> column_bands,
                                  std::span<const SpanBand> row_bands, std::span<const std::size_t> row_of) {
  FlatCellGrid grid;
  grid.column_bands = band_positions(column_bands);
  grid.row_bands = band_positions(row_bands);
  const std::size_t rows = row_bands.size(), cols = column_bands.size();
  if (rows == 0 || cols == 0) {
    grid.cell_span_indices = FlatCellLists(rows, cols, {});
    return grid;
  }
  const NearestBandIndex column_index(column_bands);
  // Spans come in reading order: along a line their centres rise, and each
  // is placed on from the one before rather than by a search (the sweep
  // answers any order).
  NearestBandSweep nearest_column(column_index);
  std::vector<std::size_t> cell_of(spans.size());
  for (std::size_t i = 0; i < spans.size(); ++i)
    cell_of[i] = row_of[i] * cols + nearest_column.nearest(centre_x(spans[i].bbox));
  grid.cell_span_indices = FlatCellLists(rows, cols, cell_of);
  return grid;
}

void flat_row_cells(std::span<const TextSpan> spans, std::span<const SpanBand> column_bands,
                    std::span<const std::uint64_t> members, std::vector<std::vector<std::uint64_t>>& cells) {
  cells.resize(column_bands.size());
  for (auto& cell : cells) cell.clear();
  if (column_bands.empty()) return;
  // One row holds few spans: scanning the bands for each costs less than
  // building the index, whose answers are the scan's.
  constexpr std::size_t kRowScanLimit = 1024;
  if (members.size() * column_bands.size() <= kRowScanLimit) {
    for (const std::uint64_t i : members)
      if (i < spans.size()) cells[nearest_band(column_bands, centre_x(spans[i].bbox))].push_back(i);
    return;
  }
  const NearestBandIndex column_index(column_bands);
  NearestBandMemo nearest_column(column_index);
  for (const std::uint64_t i : members)
    if (i < spans.size()) cells[nearest_column.nearest(centre_x(spans[i].bbox))].push_back(i);
}

}  // namespace pdf_kolim
