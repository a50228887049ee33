#pragma once
// Projection profiles (one cell per unit of one axis), the widest-gap
// search both projection cuts share, and the cut across the vertical axis
// into an upper and a lower band.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "pipeline/reading_order/xycut/line_map.h"
#include "pipeline/reading_order/xycut/page.h"
#include "platform/default_init_allocator.h"
#include "platform/saturate.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pdf_kolim::xycut {

// 2^23: floats from here up are whole, and below it their whole part fits
// 32 bits both ways.
inline constexpr float kWholeFloats = platform::kWholeFloatsFrom;

// A cell count or cell number from a float: rounded up, NaN and negatives 0,
// saturated at the top. Inline: each profile asks twice per span.
inline std::uint64_t cells_up(float value) {
  // saturating_cast(ceil(value)) without the library call.
  if (!(value > 0.0f)) return 0;  // NaN, and values whose ceiling is at most 0
  if (value >= kWholeFloats) return platform::saturating_cast<std::uint64_t>(value);  // 2^23 and up: whole
  // Below 2^23 the whole part fits 32 bits both ways, whose conversions
  // are single instructions; the 64-bit unsigned ones are not.
  const auto whole = static_cast<std::int32_t>(value);
  const auto up = static_cast<std::uint64_t>(whole);
  return static_cast<float>(whole) < value ? up + 1 : up;
}

// cells_up(ends[0] - base) and cells_up(ends[1] - base) at once, for the
// two ends of a range side by side: loaded as one pair and worked out
// together, without a branch on either, unless one is 2^23 or more.
// `first` is the cells of ends[0], `second` those of ends[1].
struct CellPair {
  std::uint64_t first;
  std::uint64_t second;
};
#if defined(__SSE2__)
// The ceiling of each lane, as 32-bit lanes, for lanes from 0 to below
// kWholeFloats: the whole part, rounded up when it falls short.
[[gnu::always_inline]] inline __m128i ceil_lanes(__m128 v) {
  const __m128i whole = _mm_cvttps_epi32(v);
  return _mm_sub_epi32(whole, _mm_castps_si128(_mm_cmplt_ps(_mm_cvtepi32_ps(whole), v)));
}
// cells_up of each lane, as 32-bit lanes, for lanes below kWholeFloats:
// lanes at most 0 and NaN are masked to 0.
[[gnu::always_inline]] inline __m128i cells_up_lanes(__m128 v) {
  return _mm_and_si128(ceil_lanes(v), _mm_castps_si128(_mm_cmpgt_ps(v, _mm_setzero_ps())));
}
// A span's top and its y negated in lanes 0 and 1: the least y is then the
// greatest negated y, so one maximum a span takes both bounds,
// b > greatest ? b : greatest in each lane as greatest_of takes it (and
// least_of the least, its comparison negated with both sides).
[[gnu::always_inline]] inline __m128 top_and_negated_y(const XYCutPage& page, std::size_t i) {
  return _mm_xor_ps(pair_lanes(page.top_and_y(i)), _mm_castsi128_ps(_mm_setr_epi32(0, INT32_MIN, 0, 0)));
}
#endif
inline CellPair cells_up_pair(const float* ends, float base) {
#if defined(__SSE2__)
  const __m128 v = _mm_sub_ps(pair_lanes(ends), _mm_set1_ps(base));
  // Both lanes below 2^23 (NaN fails the test, and then is 0 either way).
  if ((_mm_movemask_ps(_mm_cmpge_ps(v, _mm_set1_ps(kWholeFloats))) & 3) != 0) [[unlikely]]
    return {cells_up(ends[0] - base), cells_up(ends[1] - base)};
  const __m128i up = cells_up_lanes(v);
  return {static_cast<std::uint32_t>(_mm_cvtsi128_si32(up)),
          static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(up, 1)))};
#else
  return {cells_up(ends[0] - base), cells_up(ends[1] - base)};
#endif
}

struct ProjectionGap {
  std::uint64_t start = 0;  // first gap cell
  std::uint64_t end = 0;    // one past the last gap cell
  float width = 0;          // end - start
};

struct ProfileScratch;

// Cells past the profile's last, there while the ranges are added: a
// range's last cells are added four at a time too.
inline constexpr std::size_t kCellPadding = 3;

// cell[k] += weight for k in [lo, hi): each cell takes one addition per
// range in range order, four cells at a time, the same sums. The last
// four may reach past hi, into the padding too: those cells take +0,
// which leaves every cell as it was, as none is ever -0 (each starts at
// +0, and a sum is -0 only when both terms are).
inline void add_to_cells(float* cell, std::uint64_t lo, std::uint64_t hi, float weight) {
  std::uint64_t k = lo;
#if defined(__SSE2__)
  const __m128 w = _mm_set1_ps(weight);
  // Eight cells a step while they last: the loop's own count and test
  // cost as much as the additions of four.
  for (; k + 8 <= hi; k += 8) {
    const __m128 low = _mm_add_ps(_mm_loadu_ps(cell + k), w);
    const __m128 high = _mm_add_ps(_mm_loadu_ps(cell + k + 4), w);
    _mm_storeu_ps(cell + k, low);
    _mm_storeu_ps(cell + k + 4, high);
  }
  if (k + 4 <= hi) {
    _mm_storeu_ps(cell + k, _mm_add_ps(_mm_loadu_ps(cell + k), w));
    k += 4;
  }
  if (k < hi) {
    const __m128i lane = _mm_set_epi32(3, 2, 1, 0);
    const __m128 inside = _mm_castsi128_ps(_mm_cmplt_epi32(lane, _mm_set1_epi32(static_cast<int>(hi - k))));
    _mm_storeu_ps(cell + k, _mm_add_ps(_mm_loadu_ps(cell + k), _mm_and_ps(w, inside)));
  }
#else
  for (; k < hi; ++k) cell[k] += weight;
#endif
}

// Adds `weight` to cells [lo, hi) of a profile of `size` cells, with
// lo < hi <= size. The ranges are collected first, so the budget is
// charged before any cell is built.
class ProfileBuilder {
 public:
  // `ranges` is how many ranges will at most be added (fill() needs none
  // announced).
  explicit ProfileBuilder(std::uint64_t size, std::size_t ranges = 0);
  ~ProfileBuilder();
  ProfileBuilder(const ProfileBuilder&) = delete;
  ProfileBuilder& operator=(const ProfileBuilder&) = delete;
  struct Range {
    std::uint64_t lo;
    std::uint64_t hi;
    float weight;
  };
#if defined(__SSE2__)
  // The ranges of four items, lane j item j's, as range_of would give
  // them: its cells in 32-bit lanes, and `listed` all ones in lanes whose
  // range is listed (lo < hi).
  struct RangeBlock {
    __m128i lo;
    __m128i hi;
    __m128 weight;
    __m128i listed;
  };
#else
  struct RangeBlock {};
#endif
  // A block function that works out no block.
  struct NoBlocks {
    bool operator()(const std::size_t*, RangeBlock&) const { return false; }
  };
  void add(std::uint64_t lo, std::uint64_t hi, float weight) {
    summed_.reset();  // the sums would miss the range
    if (lo < hi) {
      if (end_ == limit_) grow(1);
      *end_++ = {lo, hi, weight};
      cells_ += hi - lo;
    }
  }
  // add() of range_of(i) for each i of `items` in order (a Range with
  // lo >= hi adds nothing), without add()'s stores per range.
  template <typename RangeOf>
  void add_each(std::span<const std::size_t> items, RangeOf range_of) {
    summed_.reset();  // the sums would miss the ranges
    if (static_cast<std::size_t>(limit_ - end_) < items.size()) grow(items.size());
    list_ranges(items, range_of, [](const Range&) {});
  }
  // The profile's cells.
  std::uint64_t size() const { return size_; }
  // Takes the profile's cells from the page's budget; false when it cannot
  // pay for them, and then nothing is to be built.
  bool charge(XYCutPage& page) const { return page.charge(size_ + cells_); }
  // add_each() and charge() in one. Items too many for the run search
  // have their ranges added straight into the cells, so no list of them
  // is written and read back: the filling stops once the cells so far
  // pass what the page has left, as the whole charge then fails too.
  template <typename RangeOf>
  bool fill(XYCutPage& page, std::span<const std::size_t> items, RangeOf range_of) {
    if (items.size() <= kInlineRanges) {
      add_each(items, range_of);
      return charge(page);
    }
    const std::uint64_t left = page.budget_left();
    if (size_ > left) return page.charge(size_);
    std::vector<float>& profile = zeroed_cells();
    float* const cell = profile.data();
    const std::uint64_t room = left - size_;
    std::uint64_t cells = 0;
    for (const std::size_t i : items) {
      const Range r = range_of(i);
      if (r.lo < r.hi) {
        cells += r.hi - r.lo;
        if (cells > room) {
          listed_all_ = false;
          return page.charge(size_ + cells);
        }
        add_to_cells(cell, r.lo, r.hi, r.weight);
      }
    }
    // Added without a list.
    listed_all_ = false;
    cells_ = cells;
    finish_cells(profile);
    return page.charge(size_ + cells_);
  }
  // fill() for a profile whose ranges cover its cells many times over, on
  // a builder that holds no ranges yet: the ranges are listed and each
  // weight is added, as a double, at the cell its range starts at and taken
  // off at the cell past its end, in the same walk. widest_gap() then reads
  // the profile off the exact sums these give each cell, without building
  // it, where the weights allow: adding each range to every cell it covers
  // costs more than a pass over the cells.
  //
  // `block_of(at, block)`, when given, works out the ranges of the four
  // items at `at` side by side into `block`, or returns false when they
  // are to be worked out one by one: see RangeBlock.
  template <typename RangeOf, typename BlockOf = NoBlocks>
  bool fill_summed(XYCutPage& page, std::span<const std::size_t> items, RangeOf range_of, BlockOf block_of = {}) {
    // Items fewer than half the cells seldom cover them often enough to pay
    // for the passes over them.
    if (items.size() <= kInlineRanges || 2 * items.size() < size_ || end_ != ranges_ || size_ > page.budget_left())
      return fill(page, items, range_of);
    if (static_cast<std::size_t>(limit_ - ranges_) < items.size()) {
      ranges_ = end_ = range_storage(items.size());
      limit_ = ranges_ + items.size();
    }
    double* const sum = zeroed_sums();
    SummedWeights weights;
    list_summed(items, range_of, block_of, sum, weights);
    summed_ = weights;
    return charge(page);
  }
  // The cells a summed search found below its threshold, taken at
  // `valley_ratio` of the peak: bit j of word k is cell 64 k + j.
  struct BelowCells {
    static constexpr std::size_t kWords = 16;
    std::array<std::uint64_t, kWords> words;
    float valley_ratio = 0;
    std::uint64_t size = 0;  // the cells of the part they were judged for
    // Handed to a part: the first cell its ranges cover and the cell past
    // the last (the size and 0 when they cover none).
    std::uint64_t first = 0;
    std::uint64_t past = 0;
  };
  // Every range added, in order, handed over with its storage, while no
  // filling has added ranges without listing them: the builder is done
  // with them (its search has read them), and handing them on costs no copy.
  struct ListedRanges {
    std::unique_ptr<Range[]> storage;
    std::size_t count = 0;
    std::size_t capacity = 0;  // entries the storage holds
    // The search's cells below its threshold, when the part's cells (this
    // profile's first) hold the peak: see take_listed().
    std::optional<BelowCells> below;
    std::span<const Range> ranges() const { return {storage.get(), count}; }
    ListedRanges() = default;
    ListedRanges(ListedRanges&&) = default;
    ListedRanges& operator=(ListedRanges&&) = default;
    // Storage no part took goes back to the calling thread's buffers when
    // no builder holds them, they hold a shorter list, and it is no longer
    // than they keep.
    ~ListedRanges();
  };
  // The listed ranges, for a part whose profile is this one's first
  // `part_size` cells. When a summed search here answered and no cell past
  // the part's can match the greatest in it, the part's peak, and so its
  // threshold, are this one's, and its cells below it this one's below it:
  // those go along, and the part's search reads them instead of its cells.
  std::optional<ListedRanges> take_listed(std::uint64_t part_size);
  // fill_summed() of a region whose ranges are those of `ranges` that
  // start below the profile's size, in order: the ranges a parent listed,
  // of which only a part's lie there. They are kept in place, at the
  // front of their list, whose storage the builder takes over. Handed
  // cells below the threshold spare the sums.
  bool fill_summed_from(XYCutPage& page, ListedRanges&& ranges);
  // The profile, built on the first call.
  const std::vector<float>& cells() const;
  // find_widest_gap(cells(), ...). The profile of a few ranges is read as
  // the runs of equal cells between their ends, without building it: a
  // region of a few spans across the page would fill a page of cells. One
  // filled by fill_summed() is read off its sums where the weights allow.
  // One handed its parent's cells below the threshold, at the same ratio,
  // reads their runs.
  std::optional<ProjectionGap> widest_gap(float valley_ratio, float min_gap) const;

 private:
  // The least and greatest bits of the weights fill_summed() added.
  struct SummedWeights {
    std::uint32_t least_bits = 0xFFFFFFFFu;
    std::uint32_t greatest_bits = 0;
    // The range's weight added at its first cell and taken off past its
    // last, and its bits taken in.
    void add(const Range& r, double* sum) {
      const auto bits = std::bit_cast<std::uint32_t>(r.weight);
      least_bits = std::min(least_bits, bits);
      greatest_bits = std::max(greatest_bits, bits);
      const auto w = static_cast<double>(r.weight);
      sum[r.lo] += w;
      sum[r.hi] -= w;
    }
  };
  // Lists range_of(i) for each i of `items` in order (one with lo >= hi
  // is left out) into room already made, and hands each listed range to
  // `listed`, in one loop that keeps the list's end and the cell count in
  // registers: stores of both per range, or a call in the loop, would
  // have the page's lists reloaded per span.
  template <typename RangeOf, typename Listed>
  void list_ranges(std::span<const std::size_t> items, RangeOf range_of, Listed listed) {
    Range* end = end_;
    std::uint64_t cells = cells_;
    for (const std::size_t i : items) {
      const Range r = range_of(i);
      if (r.lo < r.hi) {
        end->lo = r.lo;
        end->hi = r.hi;
        end->weight = r.weight;
        ++end;
        cells += r.hi - r.lo;
        listed(r);
      }
    }
    end_ = end;
    cells_ = cells;
  }
  // list_ranges() with each listed range's weight added to `sum` at its
  // first cell and taken off past its last, and its bits taken into
  // `weights`, four items at a time where `block_of` works them out.
  template <typename RangeOf, typename BlockOf>
  void list_summed(std::span<const std::size_t> items, RangeOf range_of, [[maybe_unused]] BlockOf block_of, double* sum,
                   SummedWeights& weights) {
    Range* end = end_;
    std::uint64_t cells = cells_;
    const auto take = [&](const Range& r) {
      if (r.lo < r.hi) {
        *end++ = r;
        cells += r.hi - r.lo;
        weights.add(r, sum);
      }
    };
    std::size_t k = 0;
#if defined(__SSE2__)
    // Weights above 0 and at most FLT_MAX order as their bits do: the
    // least and greatest of the listed lanes' are taken as floats. Any
    // other weight listed fails the summed search's test of the bits, and
    // shows in the lanes too: a least at most 0 (a weight at most 0), a
    // greatest past FLT_MAX (+inf), or a NaN sum of the listed weights
    // (a NaN weight, or infinities of both signs, which take one below 0).
    // Each lane's range is stored at the list's end, which moves on past
    // the listed ones; the cells are counted in 64-bit lanes.
    const __m128 none = _mm_set1_ps(std::numeric_limits<float>::infinity());
    const __m128i zero = _mm_setzero_si128();
    __m128 least = none;
    __m128 greatest = _mm_setzero_ps();
    __m128 total = _mm_setzero_ps();
    __m128i counted = zero;
    RangeBlock block;
    alignas(16) std::uint32_t lo[4];
    alignas(16) std::uint32_t hi[4];
    alignas(16) float weight[4];
    for (; k + 4 <= items.size(); k += 4) {
      if (!block_of(items.data() + k, block)) {
        for (std::size_t j = k; j < k + 4; ++j) take(range_of(items[j]));
        continue;
      }
      const __m128i in = block.listed;
      const __m128 listed_weight = _mm_and_ps(_mm_castsi128_ps(in), block.weight);
      least = _mm_min_ps(_mm_or_ps(listed_weight, _mm_andnot_ps(_mm_castsi128_ps(in), none)), least);
      greatest = _mm_max_ps(listed_weight, greatest);
      total = _mm_add_ps(total, listed_weight);
      // A listed lane's cells lie below 2^23.
      const __m128i span = _mm_and_si128(in, _mm_sub_epi32(block.hi, block.lo));
      counted = _mm_add_epi64(counted, _mm_add_epi64(_mm_unpacklo_epi32(span, zero), _mm_unpackhi_epi32(span, zero)));
      _mm_store_si128(reinterpret_cast<__m128i*>(lo), block.lo);
      _mm_store_si128(reinterpret_cast<__m128i*>(hi), block.hi);
      _mm_store_ps(weight, block.weight);
      const auto listed = static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(in)));
#pragma GCC unroll 4
      for (std::size_t j = 0; j < 4; ++j) {
        end->lo = lo[j];
        end->hi = hi[j];
        end->weight = weight[j];
        if ((listed >> j & 1) != 0) {
          const auto w = static_cast<double>(weight[j]);
          sum[lo[j]] += w;
          sum[hi[j]] -= w;
          ++end;
        }
      }
    }
    alignas(16) std::uint64_t count[2];
    _mm_store_si128(reinterpret_cast<__m128i*>(count), counted);
    cells += count[0] + count[1];
    alignas(16) float lanes[3][4];
    _mm_store_ps(lanes[0], least);
    _mm_store_ps(lanes[1], greatest);
    _mm_store_ps(lanes[2], total);
    bool odd = false;
    for (std::size_t j = 0; j < 4; ++j) odd = odd || !(lanes[0][j] > 0.0f) || std::isnan(lanes[2][j]);
    if (odd) {
      weights.greatest_bits = 0xFFFF'FFFFu;  // fails the test, as the odd weight's bits would
    } else {
      for (std::size_t j = 0; j < 4; ++j) {
        // A lane that listed nothing holds +inf, or +0 for the greatest.
        if (lanes[0][j] != std::numeric_limits<float>::infinity())
          weights.least_bits = std::min(weights.least_bits, std::bit_cast<std::uint32_t>(lanes[0][j]));
        weights.greatest_bits = std::max(weights.greatest_bits, std::bit_cast<std::uint32_t>(lanes[1][j]));
      }
    }
#endif
    for (; k < items.size(); ++k) take(range_of(items[k]));
    end_ = end;
    cells_ = cells;
  }
  // More ranges than were announced: kept, in a list twice the size or
  // with room for `more`, whichever is larger.
  void grow(std::size_t more);
  // The ranges of a small region fit in the builder itself: a cut of a
  // few spans takes no allocation for them.
  static constexpr std::size_t kInlineRanges = 32;
  // The calling thread's buffers for ranges and cells, held by one builder
  // at a time (the first made while none holds them) and handed back when
  // it goes: a page builds a profile per cut tried, and fresh buffers for
  // each cost a fair share of filling them.
  class Lease {
   public:
    Lease();
    ~Lease();
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    ProfileScratch* get() const { return scratch_; }

   private:
    ProfileScratch* scratch_ = nullptr;
  };
  // A list for `count` ranges: the thread's, when held, or the builder's own.
  Range* range_storage(std::size_t count);
  // The cells' storage, all +0 with the padding; and the cells filled in
  // it taken as the profile.
  std::vector<float>& zeroed_cells() const;
  void finish_cells(std::vector<float>& profile) const;
  Lease lease_;
  std::uint64_t size_;
  std::uint64_t cells_ = 0;
  Range inline_ranges_[kInlineRanges];
  std::unique_ptr<Range[]> heap_ranges_;
  // Entries heap_ranges_ holds, which limit_ need not reach: a list taken
  // over keeps its count as its limit.
  std::size_t heap_capacity_ = 0;
  // Pointers, not counts: stores into the ranges can not alias them.
  Range* ranges_ = inline_ranges_;
  Range* end_ = inline_ranges_;
  Range* limit_ = inline_ranges_ + kInlineRanges;
  // size_ + 1 sums, all +0: the thread's, when held, or the builder's own.
  double* zeroed_sums();
  // Until a search has read the sums, which it leaves cleared.
  mutable std::optional<SummedWeights> summed_;
  // The cells below the threshold: of this profile's own summed search,
  // whose rounded sums stay in the thread's cells (`searched_` with the
  // greatest of them and the share each cell's float sum lies within of
  // its own), or handed from a parent with the cells its ranges cover.
  mutable std::optional<BelowCells> below_;
  mutable bool searched_ = false;
  mutable float searched_greatest_ = 0;
  mutable double searched_share_ = 0;
  // Keeps the handed ranges that start below the size, in place and in
  // order, handing each to `kept`, and counts their cells.
  template <typename Kept>
  void keep_starting_inside(Range* list, Kept kept);
  std::unique_ptr<double[]> own_sums_;
  // The thread's sums hold entries of this builder's ranges, which must be
  // cleared before it lets them go.
  mutable bool sums_dirty_ = false;
  bool listed_all_ = true;
  mutable std::optional<std::vector<float>> cells_built_;
  mutable const std::vector<float>* built_ = nullptr;
};

// The widest interior run of cells below valley_ratio x peak, after runs
// closer than ceil(min_gap / 2) cells are merged; the later of equal runs.
std::optional<ProjectionGap> find_widest_gap(std::span<const float> profile, float valley_ratio, float min_gap);

// The column profile of a column cut's left part, as the cut's own
// profile lists it: the part starts where its parent does, so its spans'
// ranges fall on the same cells, and none of the right part's spans starts
// before the left part ends. Its ranges are the listed ones that start
// below `size`, the part's cells.
struct ColumnRanges {
  float x_min = 0;
  std::uint64_t size = 0;
  ProfileBuilder::ListedRanges listed;
};

// Two non-empty parts of a region, each in region order.
struct RegionCut {
  // Sized for the whole region and cut down once listed: not cleared
  // first, nor grown span by span.
  platform::UnsetVector<std::size_t> first;
  platform::UnsetVector<std::size_t> second;
  // region_extent of each part, when the cut worked them out on its way.
  std::optional<std::pair<RegionExtent, RegionExtent>> extents;
  // region_vertical_extent of each part, likewise.
  std::optional<std::pair<VerticalExtent, VerticalExtent>> heights;
  // When set, the first part is the spans whose x is below it (NaN never
  // is): a part's spans are then told apart by x alone.
  std::optional<float> split_x;
  // The first part's column profile ranges, when the cut's own profile
  // holds them: see ColumnRanges. The part's own cut takes them over.
  std::optional<ColumnRanges> first_columns;
};

// (the spans of `region` for which first(i) holds, the others), each in
// region order, with each part's extent taken on the way, as region_extent
// would take it, and with `kHeights` its vertical extent too, for a cut
// whose parts go on to band cuts. The lists are sized for the whole region
// and cut down after: no test of their room per span.
template <bool kHeights = false, typename First>
RegionCut split_region(const XYCutPage& page, std::span<const std::size_t> region, First first) {
  RegionCut cut;
  cut.first.resize(region.size());
  cut.second.resize(region.size());
  std::size_t* left = cut.first.data();
  std::size_t* right = cut.second.data();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  // Stored before the lists are cut down: bounds live across those calls
  // were kept on the stack through the loop too, each update a load and a
  // store the next one waited on.
  const auto finish = [&](float least0, float greatest0, float least1, float greatest1,
                          const std::pair<VerticalExtent, VerticalExtent>& heights) {
    cut.extents.emplace(RegionExtent{least0, greatest0 - least0}, RegionExtent{least1, greatest1 - least1});
    if constexpr (kHeights) cut.heights.emplace(heights);
    cut.first.resize(static_cast<std::size_t>(left - cut.first.data()));
    cut.second.resize(static_cast<std::size_t>(right - cut.second.data()));
  };
#if defined(__SSE2__)
  if constexpr (kHeights) {
    // Each part's four bounds as the lanes of one maximum per span: its
    // right edge, x, top and y, the x and y negated (top_and_negated_y).
    const __m128 negate_odd = _mm_castsi128_ps(_mm_setr_epi32(0, std::numeric_limits<std::int32_t>::min(), 0,
                                                              std::numeric_limits<std::int32_t>::min()));
    const auto bounds_of = [&](std::size_t i) {
      const __m128 right_x = _mm_unpacklo_ps(_mm_set_ss(page.right(i)), _mm_set_ss(page.box(i).x));
      return _mm_movelh_ps(_mm_xor_ps(right_x, negate_odd), top_and_negated_y(page, i));
    };
    __m128 bounds0 = _mm_set1_ps(-kInf);
    __m128 bounds1 = bounds0;
    for (const std::size_t i : region) {
      if (first(i)) {
        *left++ = i;
        bounds0 = _mm_max_ps(bounds_of(i), bounds0);
      } else {
        *right++ = i;
        bounds1 = _mm_max_ps(bounds_of(i), bounds1);
      }
    }
    alignas(16) float lanes[2][4];
    _mm_store_ps(lanes[0], _mm_xor_ps(bounds0, negate_odd));
    _mm_store_ps(lanes[1], _mm_xor_ps(bounds1, negate_odd));
    finish(lanes[0][1], lanes[0][0], lanes[1][1], lanes[1][0],
           {VerticalExtent{lanes[0][3], lanes[0][2]}, VerticalExtent{lanes[1][3], lanes[1][2]}});
    return cut;
  }
#endif
  // Each part's bounds apart from the other's, not in a list indexed by
  // part: each span's update would wait on the store of the one before.
  float least0 = kInf;
  float least1 = kInf;
  float greatest0 = -kInf;
  float greatest1 = -kInf;
  VerticalExtent heights0{kInf, -kInf};
  VerticalExtent heights1{kInf, -kInf};
  const auto take_height = [&](VerticalExtent& heights, std::size_t i) {
    if constexpr (kHeights) {
      heights.y_min = least_of(heights.y_min, page.box(i).y);
      heights.y_max = greatest_of(heights.y_max, page.top(i));
    }
  };
  for (const std::size_t i : region) {
    const float x = page.box(i).x;
    const float edge = page.right(i);
    if (first(i)) {
      *left++ = i;
      least0 = least_of(least0, x);
      greatest0 = greatest_of(greatest0, edge);
      take_height(heights0, i);
    } else {
      *right++ = i;
      least1 = least_of(least1, x);
      greatest1 = greatest_of(greatest1, edge);
      take_height(heights1, i);
    }
  }
  finish(least0, greatest0, least1, greatest1, {heights0, heights1});
  return cut;
}

// (spans whose bottom edge is at or above `split`, the others with NaN),
// with each part's heights.
RegionCut split_by_y(const XYCutPage& page, std::span<const std::size_t> region, float split);

// The region's VerticalExtent.
VerticalExtent region_vertical_extent(const XYCutPage& page, std::span<const std::size_t> region);
// The same for the region `lines` maps: the page's own bounds when that is
// the whole page, with no pass over it.
VerticalExtent region_vertical_extent(const XYCutPage& page, std::span<const std::size_t> region,
                                      const LineMap& lines);

// The region cut at the widest band with little text across it: upper part
// first. None when there is no band at least min_gap high or a part would
// hold fewer than a tenth of the spans.
std::optional<RegionCut> xycut_vertical_cut(XYCutPage& page, std::span<const std::size_t> region, float valley_ratio,
                                            float min_gap);
// The same with region_vertical_extent(page, region) given, and the
// region's line map when there is one: its lines tell most spans' side of
// a band without their positions.
std::optional<RegionCut> xycut_vertical_cut(XYCutPage& page, std::span<const std::size_t> region, float valley_ratio,
                                            float min_gap, const VerticalExtent& extent,
                                            const LineMap* lines = nullptr);

// The same for the region `lines` maps, its extent worked out here: where
// the lines prove there is no band, on their way.
std::optional<RegionCut> xycut_vertical_cut(XYCutPage& page, std::span<const std::size_t> region, float valley_ratio,
                                            float min_gap, const LineMap& lines);

// The cells the ranges of a band cut's profile cover (the spans of
// `lines`, the region's line map, from `y_min`, over `size` cells), when
// its lines show the profile has no band at least min_gap high: groups of
// lines (lines whose keys let them share cells go together) that cover
// none of one another's cells, whose cores (the cells all of a group's
// ranges cover) or reaches (the cells any of them covers, each holding
// the group's least weight at least) are too long to merge runs across
// and sure not to fall below the threshold, and between them no room for
// such a band. None when that does not follow, band or not.
std::optional<std::uint64_t> cells_of_bandless_lines(const XYCutPage& page, const LineMap& lines, float y_min,
                                                    std::uint64_t size, float valley_ratio, float min_gap);

// How many spans of `region` have a y at or above `split`; `lines`, when
// given, is the region's line map.
std::size_t count_at_or_above(const XYCutPage& page, std::span<const std::size_t> region, float split,
                              const LineMap* lines);

}  // namespace pdf_kolim::xycut
