#include "pipeline/reading_order/xycut/column_cut.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

#include "layout/span_compare.h"
#include "pipeline/reading_order/xycut/key_order.h"
#include "platform/default_init_allocator.h"
#include "platform/float_order.h"
#include "platform/log.h"
#include "platform/saturate.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pdf_kolim::xycut {

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
// Narrowest side that still counts as a column.
constexpr float kMinSideWidth = 60.0f;
// Regions at least this wide are not checked for room for two sides.
constexpr float kRoomyWidth = 4 * kMinSideWidth;
// Spans wider than this share of the region stay out of the profile.
constexpr float kWideShare = 0.55f;
// How far a straddler reaches past the split on either side.
constexpr float kStraddleMargin = 10.0f;
// Bands with this few entries are checked pair by pair.
constexpr std::size_t kPairwiseBand = 16;
// Spans are grouped by band through a table over the page's bands when
// they number at least this share of the bands: the table then costs no
// more than the sort it saves.
constexpr std::size_t kBandsPerSpan = 4;

bool groups_by_rank(std::size_t spans, std::uint32_t bands) { return spans * kBandsPerSpan >= bands; }

// A split that leaves less than two sides' widths of the region to its
// right (by the region's extent, roughly: the exact test follows).
bool near_right_edge(const RegionExtent& extent, float split) {
  return extent.x_min + extent.width - split < 2 * kMinSideWidth;
}

// The side test of the column cut's side pass for the right side alone:
// the spans whose x is not below the split, their least x and greatest
// right edge taken as that pass takes them.
bool right_side_too_narrow(const XYCutPage& page, std::span<const std::size_t> region, float split) {
  float least = kInf;
  float greatest = -kInf;
  for (const std::size_t i : region) {
    const float x = page.box(i).x;
    if (split > x) continue;
    least = least_of(least, x);
    greatest = greatest_of(greatest, page.right(i));
  }
  return greatest - least < kMinSideWidth;
}

// The one per-thread smoothing buffer, lent to one search at a time.
thread_local std::vector<float> t_smoothed;
thread_local bool t_smoothed_lent = false;

class LentScratch {
 public:
  LentScratch() {
    if (t_smoothed_lent) throw std::logic_error("narrow-gutter scratch borrowed twice");
    t_smoothed_lent = true;
  }
  ~LentScratch() { t_smoothed_lent = false; }
  LentScratch(const LentScratch&) = delete;
  LentScratch& operator=(const LentScratch&) = delete;
  std::vector<float>& get() { return t_smoothed; }
};

struct BandEntry {
  float start;
  float end;  // the clipped estimated text end
  bool has_letter;
  float font_size;
};

// t directly precedes r: it ends at most half a unit past r's start and at
// most 1.5 font sizes before it, and starts left of it.
bool precedes(const BandEntry& t, const BandEntry& r) {
  return r.start + 0.5f >= t.end && 1.5f * r.font_size >= r.start - t.end && r.start > t.start;
}

bool inside_gutter(const BandEntry& r, float gutter_left, float gutter_right) {
  return r.has_letter && gutter_left <= r.start && r.end <= gutter_right;
}

// The span's text would reach `reach` at the least width per character.
[[gnu::always_inline]] inline bool text_reaches(const XYCutPage& page, std::size_t i, float reach) {
  return clipped_text_end(page.box(i), page.font_size(i), std::max<std::uint64_t>(page.counts(i).chars, 1)) >= reach;
}

BandEntry band_entry(const XYCutPage& page, std::size_t i) {
  return BandEntry{page.box(i).x, page.text_end(i), page.counts(i).has_letter, page.font_size(i)};
}

bool band_is_bridged_pairwise(std::span<const BandEntry> band, float gutter_left, float gutter_right) {
  for (const BandEntry& r : band) {
    if (!inside_gutter(r, gutter_left, gutter_right)) continue;
    for (const BandEntry& t : band)
      if (precedes(t, r)) return true;
  }
  return false;
}

// The same answer from the band's entries sorted by end: for a finite
// start of r, the ends that precede it form one contiguous stretch (both
// tests are monotone in t.end), and a range minimum of starts tells
// whether one of them starts left of r.
bool band_is_bridged_sorted(std::span<const BandEntry> band, float gutter_left, float gutter_right) {
  std::vector<BandEntry> by_end;
  by_end.reserve(band.size());
  for (const BandEntry& e : band)
    if (!std::isnan(e.end)) by_end.push_back(e);  // a NaN end precedes nothing
  std::sort(by_end.begin(), by_end.end(), [](const BandEntry& a, const BandEntry& b) { return a.end < b.end; });
  const std::size_t m = by_end.size();
  // Sparse table of the least start (NaN: never left of anything).
  const std::size_t levels = m == 0 ? 1 : static_cast<std::size_t>(std::bit_width(m));
  std::vector<std::vector<float>> least(levels, std::vector<float>(m));
  for (std::size_t k = 0; k < m; ++k) least[0][k] = std::isnan(by_end[k].start) ? kInf : by_end[k].start;
  for (std::size_t l = 1; l < levels; ++l)
    for (std::size_t k = 0; k + (std::size_t{1} << l) <= m; ++k)
      least[l][k] = std::min(least[l - 1][k], least[l - 1][k + (std::size_t{1} << (l - 1))]);
  const auto least_start = [&](std::size_t a, std::size_t b) {
    const std::size_t l = static_cast<std::size_t>(std::bit_width(b - a)) - 1;
    return std::min(least[l][a], least[l][b - (std::size_t{1} << l)]);
  };

  for (const BandEntry& r : band) {
    if (!inside_gutter(r, gutter_left, gutter_right)) continue;
    if (std::isnan(r.font_size)) continue;  // the distance test never holds
    if (!std::isfinite(r.start)) {
      for (const BandEntry& t : band)
        if (precedes(t, r)) return true;
      continue;
    }
    const auto near = std::partition_point(by_end.begin(), by_end.end(), [&](const BandEntry& t) {
      return !(1.5f * r.font_size >= r.start - t.end);
    });
    const auto past = std::partition_point(near, by_end.end(), [&](const BandEntry& t) { return r.start + 0.5f >= t.end; });
    if (near == past) continue;
    const auto a = static_cast<std::size_t>(near - by_end.begin());
    const auto b = static_cast<std::size_t>(past - by_end.begin());
    if (r.start > least_start(a, b)) return true;
  }
  return false;
}

}  // namespace

namespace {

// Magnitudes up to this add up exactly in a float when every value is whole.
constexpr float kExactWhole = 16777216.0f;  // 2^24

// Prefix sums of whole-number cells whose magnitudes add up to at most
// 2^24: every sum of some of them is a whole number a float holds exactly,
// in any order. False (the prefix unfinished) for any other profile.
bool exact_prefix_sums(std::span<const float> profile, std::vector<std::int32_t>& prefix) {
  prefix.resize(profile.size() + 1);
  prefix[0] = 0;
  // Whole magnitudes of at most 2^24 each: an integer total is exact, and
  // the partial sums stop short of overflow once it passes 2^24.
  std::int64_t total = 0;
  std::size_t k = 0;
#if defined(__SSE2__)
  // Four cells at a time: whole and small (a NaN fails the first test, a
  // value past 2^31 the first too), their magnitudes summed per lane. Each
  // lane stays below 2^25 while the total is checked after every step: a
  // lane past 2^24 means the total is.
  {
    const __m128 limit = _mm_set1_ps(kExactWhole);
    const __m128 sign = _mm_set1_ps(-0.0f);
    const __m128i lane_limit = _mm_set1_epi32(static_cast<std::int32_t>(kExactWhole));
    __m128i lanes = _mm_setzero_si128();
    for (; k + 4 <= profile.size(); k += 4) {
      const __m128 v = _mm_loadu_ps(profile.data() + k);
      const __m128i whole = _mm_cvttps_epi32(v);
      const __m128 ok = _mm_and_ps(_mm_cmple_ps(_mm_andnot_ps(sign, v), limit), _mm_cmpeq_ps(_mm_cvtepi32_ps(whole), v));
      if (_mm_movemask_ps(ok) != 0xF) return false;
      // |whole| as (whole ^ s) - s with s the sign mask of each lane.
      const __m128i s = _mm_srai_epi32(whole, 31);
      lanes = _mm_add_epi32(lanes, _mm_sub_epi32(_mm_xor_si128(whole, s), s));
      if (_mm_movemask_epi8(_mm_cmpgt_epi32(lanes, lane_limit)) != 0) return false;
    }
    alignas(16) std::int32_t lane[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lane), lanes);
    total = std::int64_t{lane[0]} + lane[1] + lane[2] + lane[3];
    if (total > static_cast<std::int64_t>(kExactWhole)) return false;
  }
#endif
  for (; k < profile.size(); ++k) {
    const float v = profile[k];
    if (!(std::fabs(v) <= kExactWhole) || static_cast<float>(static_cast<std::int32_t>(v)) != v) return false;
    const auto whole = static_cast<std::int32_t>(v);
    total += whole < 0 ? -std::int64_t{whole} : whole;
    if (total > static_cast<std::int64_t>(kExactWhole)) return false;
  }
  // Every cell whole and the total small: the partial sums cannot overflow.
  for (std::size_t c = 0; c < profile.size(); ++c) prefix[c + 1] = prefix[c] + static_cast<std::int32_t>(profile[c]);
  return true;
}

// The integer prefix of the exact case, kept between calls.
thread_local std::vector<std::int32_t> t_prefix;

// The column cut's two sides while it checks them, kept between calls up
// to kKeptSides entries.
thread_local platform::UnsetVector<std::size_t> t_sides;
constexpr std::size_t kKeptSides = std::size_t{1} << 15;

}  // namespace

bool smooth_profile(std::span<const float> profile, std::uint64_t half, std::vector<float>& out) {
  const std::size_t size = profile.size();
  out.clear();
  out.resize(size);
  const auto window = [&](std::size_t j) {
    const std::size_t lo = half >= j ? 0 : j - static_cast<std::size_t>(half);
    const std::size_t hi = half >= size - 1 - j ? size - 1 : j + static_cast<std::size_t>(half);
    return std::pair(lo, hi);
  };
  if (size > 0 && exact_prefix_sums(profile, t_prefix)) {
    // Exact sums: every window sum is a whole number of magnitude 2^24 or
    // less, so the difference of two integer prefix sums gives the bits of
    // the plain sum (+0 for an empty one, as the plain sum starts at +0).
    const std::vector<std::int32_t>& prefix = t_prefix;
    const auto window_mean = [&](std::size_t j) {
      const auto [lo, hi] = window(j);
      return static_cast<float>(prefix[hi + 1] - prefix[lo]) / static_cast<float>(hi - lo + 1);
    };
    std::size_t j = 0;
#if defined(__SSE2__)
    // Windows clear of both ends, four at a time, one divisor for all.
    if (half < size) {
      const auto h = static_cast<std::size_t>(half);
      for (; j < h; ++j) out[j] = window_mean(j);
      const __m128 length = _mm_set1_ps(static_cast<float>(2 * h + 1));
      for (; j + 3 + h < size; j += 4) {
        const __m128i past = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prefix.data() + j + h + 1));
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prefix.data() + j - h));
        _mm_storeu_ps(out.data() + j, _mm_div_ps(_mm_cvtepi32_ps(_mm_sub_epi32(past, first)), length));
      }
    }
#endif
    for (; j < size; ++j) out[j] = window_mean(j);
    return true;
  }
  // Adding a zero never changes a sum that starts at +0 (it cannot become
  // -0), so a window may add its zero cells or leave them out: the same bits.
  std::size_t inner_begin = 0;
  std::size_t inner_end = 0;
#if defined(__SSE2__)
  // Windows clear of both ends, four at a time: lane L sums the cells of
  // window j + L in ascending order, as the loop below does, zeros
  // included. Every read lies inside the profile.
  if (half < size) {
    const auto h = static_cast<std::size_t>(half);
    inner_begin = h;
    inner_end = h;
    const __m128 length = _mm_set1_ps(static_cast<float>(2 * h + 1));
    for (std::size_t j = h; j + 3 + h < size; j += 4) {
      __m128 sum = _mm_setzero_ps();
      for (std::size_t k = j - h; k <= j + h; ++k) sum = _mm_add_ps(sum, _mm_loadu_ps(profile.data() + k));
      _mm_storeu_ps(out.data() + j, _mm_div_ps(sum, length));
      inner_end = j + 4;
    }
  }
#endif
  // Gutters and margins leave long runs of empty cells: the other windows
  // add their non-zero cells alone.
  std::vector<std::size_t> filled;
  for (std::size_t k = 0; k < size; ++k)
    if (profile[k] != 0.0f) filled.push_back(k);
  std::size_t first = 0;
  for (std::size_t j = 0; j < size; ++j) {
    if (j == inner_begin && inner_end > inner_begin) j = inner_end;
    if (j >= size) break;
    const auto [lo, hi] = window(j);
    while (first < filled.size() && filled[first] < lo) ++first;
    float sum = 0;
    for (std::size_t f = first; f < filled.size() && filled[f] <= hi; ++f) sum += profile[filled[f]];
    out[j] = sum / static_cast<float>(hi - lo + 1);
  }
  return false;
}

std::optional<float> find_narrow_gutter(std::span<const float> profile, std::uint64_t half, float min_gap,
                                        float x_min) {
  LentScratch scratch;
  std::vector<float>& s = scratch.get();
  // Exact sums leave no NaN, and without one the NaN-greatest order is the
  // plain one (equal values tie either way).
  const bool plain = smooth_profile(profile, half, s);
  const std::size_t size = s.size();
  if (size < 2) return std::nullopt;
  const std::size_t mid = size / 2;
  const auto peak_in = [&](std::size_t from, std::size_t to) {
    std::size_t best = from;
    if (plain) {
      for (std::size_t k = from + 1; k < to; ++k)
        if (s[k] >= s[best]) best = k;
      return best;
    }
    for (std::size_t k = from + 1; k < to; ++k)
      if (platform::compare_f32_nan_greatest(s[k], s[best]) >= 0) best = k;
    return best;
  };
  const std::size_t a = peak_in(0, mid);
  const std::size_t b = peak_in(mid, size);
  if (s[a] == 0.0f || s[b] == 0.0f) return std::nullopt;
  if (a + 1 >= b) return std::nullopt;
  std::size_t g = a + 1;
  if (plain) {
    for (std::size_t k = a + 2; k < b; ++k)
      if (s[k] < s[g]) g = k;
  } else {
    for (std::size_t k = a + 2; k < b; ++k)
      if (platform::compare_f32_nan_greatest(s[k], s[g]) < 0) g = k;
  }
  if (s[g] > 0.5f * min_of(s[a], s[b])) return std::nullopt;
  const auto margin = platform::saturating_cast<std::uint64_t>(min_gap);
  if (g < margin || margin > size - g) return std::nullopt;
  return static_cast<float>(g) + x_min;
}

std::size_t count_full_width_rowmates(const XYCutPage& page, std::span<const std::size_t> left,
                                      std::span<const std::size_t> right, float right_edge, float tolerance) {
  const float reach = right_edge - tolerance;
  std::size_t counted = 0;
  const auto count_if_reaching = [&](std::size_t i, bool rowmate) {
    if (rowmate && text_reaches(page, i, reach)) ++counted;
  };
  const std::uint32_t bands = page.band_count();
  if (groups_by_rank(left.size() + right.size(), bands)) {
    // Per band of the page: whether a right span lies in it, and the least
    // x of its left spans (NaN ignored, as below; NaN while none is known).
    std::vector<std::uint8_t> right_has(bands, 0);
    std::vector<float> least(bands, std::numeric_limits<float>::quiet_NaN());
    const std::uint32_t* const rank = page.band_ranks().data();
    for (const std::size_t i : right) right_has[rank[i]] = 1;
    for (const std::size_t i : left) {
      float& l = least[rank[i]];
      l = min_of(l, page.box(i).x);
    }
    for (const std::size_t i : left) {
      const std::uint32_t r = rank[i];
      count_if_reaching(i, right_has[r] != 0 || page.box(i).x > least[r]);
    }
    return counted;
  }
  std::vector<std::int32_t> right_bands;
  right_bands.reserve(right.size());
  for (const std::size_t i : right) right_bands.push_back(page.row_band_of(i));
  std::sort(right_bands.begin(), right_bands.end());
  // Least x of the left spans of each band: a span stands right of another
  // span of its band exactly when it stands right of that least x.
  std::vector<std::pair<std::int32_t, float>> left_least;
  left_least.reserve(left.size());
  for (const std::size_t i : left) left_least.emplace_back(page.row_band_of(i), page.box(i).x);
  std::sort(left_least.begin(), left_least.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  {
    std::size_t out = 0;
    for (std::size_t k = 0; k < left_least.size(); ++k) {
      if (out > 0 && left_least[out - 1].first == left_least[k].first) {
        left_least[out - 1].second = min_of(left_least[out - 1].second, left_least[k].second);
      } else {
        left_least[out++] = left_least[k];
      }
    }
    left_least.resize(out);
  }
  for (const std::size_t i : left) {
    const std::int32_t band = page.row_band_of(i);
    bool rowmate = std::binary_search(right_bands.begin(), right_bands.end(), band);
    if (!rowmate) {
      const auto it = std::lower_bound(left_least.begin(), left_least.end(), band,
                                       [](const auto& e, std::int32_t key) { return e.first < key; });
      rowmate = page.box(i).x > it->second;
    }
    count_if_reaching(i, rowmate);
  }
  return counted;
}

namespace {

// What one entry says of its band: lettered text left or right of the
// split, and a lettered entry inside the gutter, without which nothing in
// the band can be bridged.
constexpr std::uint8_t kLetteredLeft = 1;
constexpr std::uint8_t kLetteredRight = 2;
constexpr std::uint8_t kInsideGutter = 4;
constexpr std::uint8_t kTwoSided = kLetteredLeft | kLetteredRight;

std::uint8_t band_marks(const BandEntry& e, float split, float gutter_left, float gutter_right) {
  if (!e.has_letter) return 0;
  return static_cast<std::uint8_t>((e.start < split ? kLetteredLeft : 0) | (e.start >= split ? kLetteredRight : 0) |
                                   (inside_gutter(e, gutter_left, gutter_right) ? kInsideGutter : 0));
}

// The bands of `entries` (band ranks in `rank_of`) counted: two-sided ones,
// and those a gutter word bridges.
GutterBridges tally_bands(std::span<const BandEntry> entries, std::span<const std::uint32_t> rank_of, float split,
                          float gutter_left, float gutter_right) {
  // The entries laid out by band, region order inside each, in one pass
  // that also marks each band: each band is then a stretch of the one list.
  const std::size_t m = entries.size();
  const Positions by_band = positions_by_key(rank_of);
  std::vector<BandEntry> grouped(m);
  GutterBridges result;
  for (std::size_t k = 0; k < m;) {
    const std::uint32_t rank = rank_of[by_band[k]];
    const std::size_t begin = k;
    std::uint8_t marks = 0;
    for (; k < m && rank_of[by_band[k]] == rank; ++k) {
      const BandEntry& b = grouped[k] = entries[by_band[k]];
      marks |= band_marks(b, split, gutter_left, gutter_right);
    }
    if ((marks & kTwoSided) != kTwoSided) continue;
    ++result.two_sided;
    if ((marks & kInsideGutter) == 0) continue;
    const std::span<const BandEntry> band(grouped.data() + begin, k - begin);
    const bool bridged = band.size() <= kPairwiseBand ? band_is_bridged_pairwise(band, gutter_left, gutter_right)
                                                      : band_is_bridged_sorted(band, gutter_left, gutter_right);
    if (bridged) ++result.bridged;
  }
  return result;
}

}  // namespace

GutterBridges count_gutter_bridges(const XYCutPage& page, std::span<const std::size_t> region,
                                   std::span<const std::uint8_t> straddler, float split, float gutter_left,
                                   float gutter_right) {
  std::vector<BandEntry> entries;
  std::vector<std::uint32_t> rank_of;
  const std::uint32_t bands = page.band_count();
  if (!groups_by_rank(region.size(), bands)) {
    entries.reserve(region.size());
    rank_of.reserve(region.size());
    for (std::size_t k = 0; k < region.size(); ++k) {
      if (straddler[k] != 0) continue;
      rank_of.push_back(page.band_rank(region[k]));
      entries.push_back(band_entry(page, region[k]));
    }
    return tally_bands(entries, rank_of, split, gutter_left, gutter_right);
  }
  // The bands marked through a table over the page's bands first: only
  // two-sided bands with a word inside the gutter need their entries
  // grouped, and most pages have none.
  std::vector<std::uint8_t> marks(bands, 0);
  const std::uint32_t* const rank = page.band_ranks().data();
  for (std::size_t k = 0; k < region.size(); ++k) {
    if (straddler[k] != 0) continue;
    marks[rank[region[k]]] |= band_marks(band_entry(page, region[k]), split, gutter_left, gutter_right);
  }
  GutterBridges result;
  bool any_open = false;
  for (const std::uint8_t m : marks) {
    if ((m & kTwoSided) != kTwoSided) continue;
    ++result.two_sided;
    any_open = any_open || (m & kInsideGutter) != 0;
  }
  if (!any_open) return result;
  for (std::size_t k = 0; k < region.size(); ++k) {
    if (straddler[k] != 0) continue;
    const std::uint32_t band = rank[region[k]];
    if (marks[band] != (kTwoSided | kInsideGutter)) continue;
    rank_of.push_back(band);
    entries.push_back(band_entry(page, region[k]));
  }
  result.bridged = tally_bands(entries, rank_of, split, gutter_left, gutter_right).bridged;
  return result;
}

bool may_lack_room_for_columns(const RegionExtent& extent) { return extent.width < kRoomyWidth; }

bool no_room_for_columns(const XYCutPage& page, std::span<const std::size_t> region, const RegionExtent& extent) {
  // Wider regions nearly always have room, and the pass would be wasted.
  if (!may_lack_room_for_columns(extent) || cells_up(extent.width) > limits::MAX_PROJECTION_SIZE) return false;
  // A cut that keeps its sides needs a left span x_j whose right edge lies
  // a side's width past the region's left edge, and the right side starts
  // after x_j and ends by the region's right edge, a side's width further
  // on: so the region's right edge lies a side's width past the least x of
  // the spans reaching that far. An infinite edge decides nothing: the
  // running bounds of both edges tell one apart at the end (NaN passes
  // over all of them), with no test per span.
  const float left = extent.x_min;
  float least_x = kInf;
  float greatest_x = -kInf;
  float least_right = kInf;
  float right_edge = -kInf;
  float least_reaching = kInf;
  std::size_t k = 0;
#if defined(__SSE2__)
  // Four spans a step: minps(b, m) is b < m ? b : m, least_of(m, b), and
  // the lanes' bounds are the same bounds taken in another order, whose
  // only other outcome is a zero of the other sign, which no test below
  // tells apart.
  {
    const __m128 inf = _mm_set1_ps(kInf);
    const __m128 left4 = _mm_set1_ps(left);
    const __m128 side = _mm_set1_ps(kMinSideWidth);
    __m128 least_x4 = inf;
    __m128 greatest_x4 = _mm_set1_ps(-kInf);
    __m128 least_right4 = inf;
    __m128 right_edge4 = greatest_x4;
    __m128 least_reaching4 = inf;
    for (; k + 4 <= region.size(); k += 4) {
      const std::size_t* const at = region.data() + k;
      // Each x beside its text end and each right edge just before its
      // top, as the page lays them out: two loads a pair of spans, then
      // one shuffle for four.
      const auto pairs = [&](const auto& of) {
        return std::pair{two_pairs(of(at[0]), of(at[1])), two_pairs(of(at[2]), of(at[3]))};
      };
      const auto [ends01, ends23] = pairs([&](std::size_t i) { return page.text_end_and_x(i); });
      const auto [rights01, rights23] = pairs([&](std::size_t i) { return page.right_and_top(i); });
      const __m128 x = _mm_shuffle_ps(ends01, ends23, _MM_SHUFFLE(3, 1, 3, 1));
      const __m128 right = _mm_shuffle_ps(rights01, rights23, _MM_SHUFFLE(2, 0, 2, 0));
      least_x4 = _mm_min_ps(x, least_x4);
      greatest_x4 = _mm_max_ps(x, greatest_x4);
      least_right4 = _mm_min_ps(right, least_right4);
      right_edge4 = _mm_max_ps(right, right_edge4);
      const __m128 reaches = _mm_cmpge_ps(_mm_sub_ps(right, left4), side);
      least_reaching4 = _mm_min_ps(_mm_or_ps(_mm_and_ps(reaches, x), _mm_andnot_ps(reaches, inf)), least_reaching4);
    }
    alignas(16) float lanes[5][4];
    _mm_store_ps(lanes[0], least_x4);
    _mm_store_ps(lanes[1], greatest_x4);
    _mm_store_ps(lanes[2], least_right4);
    _mm_store_ps(lanes[3], right_edge4);
    _mm_store_ps(lanes[4], least_reaching4);
    for (std::size_t l = 0; l < 4; ++l) {
      least_x = least_of(least_x, lanes[0][l]);
      greatest_x = greatest_of(greatest_x, lanes[1][l]);
      least_right = least_of(least_right, lanes[2][l]);
      right_edge = greatest_of(right_edge, lanes[3][l]);
      least_reaching = least_of(least_reaching, lanes[4][l]);
    }
  }
#endif
  for (; k < region.size(); ++k) {
    const std::size_t i = region[k];
    const float x = page.box(i).x;
    const float right = page.right(i);
    least_x = least_of(least_x, x);
    greatest_x = greatest_of(greatest_x, x);
    least_right = least_of(least_right, right);
    right_edge = greatest_of(right_edge, right);
    if (right - left >= kMinSideWidth) least_reaching = least_of(least_reaching, x);
  }
  if (least_x == -kInf || greatest_x == kInf || least_right == -kInf || right_edge == kInf) return false;
  return !(right_edge - least_reaching >= kMinSideWidth);
}

RegionCut split_by_x(const XYCutPage& page, std::span<const std::size_t> region, float split) {
  RegionCut cut = split_region(page, region, [&](std::size_t i) { return page.box(i).x < split; });
  cut.split_x = split;
  return cut;
}

bool fill_column_profile(ProfileBuilder& builder, XYCutPage& page, std::span<const std::size_t> region, float x_min,
                         float wide) {
  const std::uint64_t size = builder.size();
  const auto range_of = [&](std::size_t i) {
    if (page.counts(i).non_blank < 2 || page.width(i) > wide) return ProfileBuilder::Range{0, 0, 0.0f};
    // Two characters or more here: the page's text end is this count's.
    // cells_up is 0 for NaN and anything at most 0: no clamp to 0 first.
    const CellPair ends = cells_up_pair(page.text_end_and_x(i), x_min);
    return ProfileBuilder::Range{ends.second, std::min(size, ends.first), page.height(i)};
  };
#if defined(__SSE2__)
  // range_of of four spans side by side, while their first cells lie below
  // 2^23 (NaN and values at most 0 are 0 cells), as cells_up_pair works
  // them out. A text end is clamped to the size before it is rounded up:
  // rounding up keeps the order, and a whole size below 2^23 is its own
  // cells, so that gives the clamped cells (a NaN end stays NaN, as minps
  // returns its second operand then). Larger sizes are worked out one by
  // one.
  const bool clamps = size < static_cast<std::uint64_t>(kWholeFloats);
  const __m128 cells = _mm_set1_ps(clamps ? static_cast<float>(size) : 0.0f);
  const auto block_of = [&](const std::size_t* at, ProfileBuilder::RangeBlock& block) {
    if (!clamps) return false;
    const FourSpans s = page.four(at);
    const __m128 base = _mm_set1_ps(x_min);
    const __m128 from = _mm_sub_ps(s.x, base);
    if (_mm_movemask_ps(_mm_cmpge_ps(from, _mm_set1_ps(kWholeFloats))) != 0) return false;
    const __m128i lo = cells_up_lanes(from);
    const __m128i hi = cells_up_lanes(_mm_min_ps(cells, _mm_sub_ps(s.text_end, base)));
    const __m128 left_out =
        _mm_or_ps(_mm_castsi128_ps(s.few_chars), _mm_cmpgt_ps(_mm_sub_ps(s.right, s.x), _mm_set1_ps(wide)));
    block = {lo, hi, _mm_sub_ps(s.top, s.y), _mm_andnot_si128(_mm_castps_si128(left_out), _mm_cmplt_epi32(lo, hi))};
    return true;
  };
#else
  const ProfileBuilder::NoBlocks block_of;
#endif
  return builder.fill_summed(page, region, range_of, block_of);
}

std::optional<RegionCut> xycut_horizontal_cut(const XYCutParameters& params, XYCutPage& page,
                                              std::span<const std::size_t> region) {
  if (region.empty()) return std::nullopt;
  return xycut_horizontal_cut(params, page, region, region_extent(page, region));
}

std::optional<RegionCut> xycut_horizontal_cut(const XYCutParameters& params, XYCutPage& page,
                                              std::span<const std::size_t> region, const RegionExtent& extent,
                                              ColumnRanges* inherited) {
  const std::size_t n = region.size();
  if (n == 0) return std::nullopt;
  const float x_min = extent.x_min;
  const float w = extent.width;
  const std::uint64_t size = cells_up(w);
  if (size > limits::MAX_PROJECTION_SIZE) {
    page.note_warning();
    LOG_WARN(kLogTarget,
             "XY-cut: horizontal projection width {} exceeds MAX_PROJECTION_SIZE {}, skipping region (degenerate CTM?)",
             size, limits::MAX_PROJECTION_SIZE);
    return std::nullopt;
  }

  // Text heights over the estimated text of each span; lines running across
  // most of the region are left out.
  const float wide = kWideShare * max_of(w, 1.0f);
  ProfileBuilder builder(size);
  // A part its parent handed its ranges to has them listed already, on
  // the same cells.
  const bool inherits = inherited != nullptr && std::bit_cast<std::uint32_t>(inherited->x_min) ==
                                                    std::bit_cast<std::uint32_t>(x_min) &&
                        inherited->size == size;
  const bool paid = inherits ? builder.fill_summed_from(page, std::move(inherited->listed))
                             : fill_column_profile(builder, page, region, x_min, wide);
  if (!paid) return std::nullopt;

  // Each side of a cut keeps at least two spans, so three spans or fewer are
  // never cut: only the budget charges below remain to be made.
  const bool too_few = n < 4;
  float split;
  float gutter_left;
  float gutter_right;
  if (const auto gap = builder.widest_gap(params.valley_ratio, params.min_gap)) {
    if (params.min_gap > gap->width || too_few) return std::nullopt;
    gutter_left = static_cast<float>(gap->start) + x_min;
    gutter_right = static_cast<float>(gap->end) + x_min;
    split = (gutter_left + gutter_right) * 0.5f;
  } else {
    if (size <= 2) return std::nullopt;
    const std::uint64_t half = std::max<std::uint64_t>(platform::saturating_cast<std::uint64_t>(params.min_gap), 3) / 2;
    const std::uint64_t window = half >= size ? size : std::min<std::uint64_t>(2 * half + 1, size);
    if (!page.charge(size * window) || too_few) return std::nullopt;
    const auto narrow = find_narrow_gutter(builder.cells(), half, params.min_gap, x_min);
    if (!narrow) return std::nullopt;
    split = *narrow;
    gutter_left = split - 0.5f * params.min_gap;
    gutter_right = split + 0.5f * params.min_gap;
  }

  // Both sides must be wide enough to be columns. A split near the
  // region's right edge leaves a right side at most as wide as the rest of
  // the region, and often too narrow: its bounds alone tell, in a pass
  // lighter than the one below.
  if (near_right_edge(extent, split) && right_side_too_narrow(page, region, split)) return std::nullopt;
  // Each side's bounds are kept apart from the other's, not in a list
  // indexed by side: each span's update then waited on the store of the
  // span before it. The right side's greatest edge and tallest box are the
  // label test's. The same pass lists the sides, counts straddlers and
  // finds a gutter word, which the bridge and height tests read: a
  // straddler is wider than the share of the whole width the profile
  // leaves out, as the sides' bounds span the region's.
  float least0 = kInf;
  float least1 = kInf;
  float greatest0 = -kInf;
  float greatest1 = -kInf;
  float tallest = 0;
  // The left spans' right edges summed: NaN when one is NaN, whose text
  // end is not bounded by the left side's greatest edge, or when edges of
  // both infinities meet. Either only turns the shortcuts below off, which
  // the tests they spare decide the same way, and a sum costs a span one
  // addition where a flag took a test and an or.
  float right_sum = 0.0f;
  float widest0 = -kInf;
  std::size_t straddlers = 0;
  // The last straddler's region position: the height test leaves out a
  // lone one.
  std::size_t lone_straddler = n;
  bool gutter_word = false;
  // The sides are listed in the thread's lists, and copied out only when
  // the cut holds: most cuts that get this far fail on the sides' widths.
  if (t_sides.size() < 2 * n) t_sides.resize(2 * n);
  // A large page's lists are let go once cut, not kept for the thread's life.
  struct ReleaseLarge {
    ~ReleaseLarge() {
      if (t_sides.size() > kKeptSides) t_sides = {};
    }
  } release_large;
  std::size_t* const left_begin = t_sides.data();
  std::size_t* const right_begin = left_begin + n;
  std::size_t* left = left_begin;
  std::size_t* right_part = right_begin;
  const auto straddles_split = [&](std::size_t i, float x) {
    return page.width(i) > wide && x < split - kStraddleMargin && page.text_end(i) > split + kStraddleMargin;
  };
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t i = region[k];
    const Rect& b = page.box(i);
    const float x = b.x;
    const float right = page.right(i);
    // A gutter word's tests in the order that most often fails first on
    // its side: left spans mostly start left of the gutter, right ones
    // mostly end past it.
    if (split > x) {
      *left++ = i;
      least0 = least_of(least0, x);
      greatest0 = greatest_of(greatest0, right);
      right_sum += right;
      widest0 = greatest_of(widest0, page.width(i));
      const bool straddles = straddles_split(i, x);
      straddlers += straddles;
      if (straddles) lone_straddler = k;
      // inside_gutter() of the span's band entry, its tests reordered.
      gutter_word |= !straddles && gutter_left <= x && page.text_end(i) <= gutter_right && page.counts(i).has_letter;
    } else {
      // No straddler starts here: it starts a margin left of the split.
      *right_part++ = i;
      least1 = least_of(least1, x);
      greatest1 = greatest_of(greatest1, right);
      tallest = greatest_of(tallest, std::fabs(b.height));
      // inside_gutter() of the span's band entry, its tests reordered.
      gutter_word |= page.text_end(i) <= gutter_right && gutter_left <= x && page.counts(i).has_letter;
    }
  }
  if (greatest1 - least1 < kMinSideWidth || greatest0 - least0 < kMinSideWidth) return std::nullopt;
  const bool unbounded_end = std::isnan(right_sum);
  const std::span<const std::size_t> first(left_begin, left);
  const std::span<const std::size_t> second(right_begin, right_part);
  const std::size_t least_side = std::max<std::size_t>(n / 10, 2);
  if (first.size() < least_side || second.size() < least_side) return std::nullopt;
  // A label column runs across to the right column's edge when its text
  // reaches within a line's height of it.
  const float right_edge = greatest1;
  const float tolerance = max_of(tallest, 10.0f);
  const float reach = right_edge - tolerance;

  // Bands bridged across the gutter by a word inside it are prose lines
  // running through, straddlers left out: most cuts have no such word, and
  // neither mark straddlers nor group their bands.
  if (gutter_word) {
    platform::UnsetVector<std::uint8_t> straddler(n);  // written for every span, so not cleared first
    for (std::size_t k = 0; k < n; ++k) straddler[k] = straddles_split(region[k], page.box(region[k]).x);
    const GutterBridges bridges = count_gutter_bridges(page, region, straddler, split, gutter_left, gutter_right);
    if (bridges.bridged >= 2 && 2 * bridges.bridged >= bridges.two_sided) return std::nullopt;
  }

  // Straddlers need both sides, of like heights, leaving out a lone one (a
  // title over both columns). Without one the heights decide nothing and
  // are not measured.
  if (straddlers > 0) {
    std::size_t counted0 = 0;
    std::size_t counted1 = 0;
    float top0 = -kInf;
    float top1 = -kInf;
    float bottom0 = kInf;
    float bottom1 = kInf;
    const std::size_t left_out = straddlers == 1 ? lone_straddler : n;
    for (std::size_t k = 0; k < n; ++k) {
      if (k == left_out) continue;
      const Rect& b = page.box(region[k]);
      const float upper = b.y + std::fabs(b.height);
      if (split > b.x) {
        ++counted0;
        top0 = greatest_of(top0, upper);
        bottom0 = least_of(bottom0, b.y);
      } else {
        ++counted1;
        top1 = greatest_of(top1, upper);
        bottom1 = least_of(bottom1, b.y);
      }
    }
    if (counted0 == 0 || counted1 == 0) return std::nullopt;
    const float shorter = min_of(top0 - bottom0, top1 - bottom1);
    const float whole = max_of(top0, top1) - min_of(bottom0, bottom1);
    if (!(shorter >= 0.5f * max_of(whole, 1.0f))) return std::nullopt;
  }

  // A label column whose labels run across to the right column's edge.
  // Rowmates are among the left spans whose text reaches the edge: when
  // too few reach it, as in most cuts, the bands are not grouped. A text
  // end lies at or left of its span's right edge, so when every left edge
  // is a number and the greatest falls short, none reaches.
  const auto labels_run_across = [&](std::size_t rowmates) {
    return rowmates >= 3 && static_cast<float>(rowmates) >= 0.1f * static_cast<float>(first.size());
  };
  if (unbounded_end || greatest0 >= reach) {
    std::size_t reaching = 0;
    for (const std::size_t i : first) reaching += text_reaches(page, i, reach);
    if (labels_run_across(reaching) &&
        labels_run_across(count_full_width_rowmates(page, first, second, right_edge, tolerance)))
      return std::nullopt;
  }
  RegionCut cut;
  cut.first.assign(first.begin(), first.end());
  cut.second.assign(second.begin(), second.end());
  // The sides' bounds are each part's extent as region_extent takes it:
  // the same spans in the same order.
  cut.extents.emplace(RegionExtent{least0, greatest0 - least0}, RegionExtent{least1, greatest1 - least1});
  cut.split_x = split;
  // The left part's profile is this one's first cells when it starts
  // where the region does (its cells fall where these do), none of its
  // spans is wider than its own share of its width (it leaves out what
  // this one left out, no more), every text end of it is bounded by its
  // right edge (its ranges end inside its cells), and the right part
  // starts past that edge (none of its ranges starts there): then its
  // ranges are the listed ones that start inside its cells, in region
  // order.
  const float part_width = greatest0 - least0;
  if (std::bit_cast<std::uint32_t>(least0) == std::bit_cast<std::uint32_t>(x_min) && !unbounded_end &&
      !(widest0 > kWideShare * max_of(part_width, 1.0f)) && least1 >= greatest0) {
    const std::uint64_t part_size = cells_up(part_width);
    if (auto listed = builder.take_listed(part_size)) cut.first_columns.emplace(least0, part_size, std::move(*listed));
  }
  return cut;
}

}  // namespace pdf_kolim::xycut
