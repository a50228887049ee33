#include "pipeline/reading_order/xycut/projection.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <span>
#include <vector>

#include "platform/log.h"
#include "platform/saturate.h"
#include "platform/stack_or_heap.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pdf_kolim::xycut {

namespace {

// The greatest cell and 0, NaN ignored. Which lane meets a value first
// does not matter: only +0 and -0 tie with different bits, and neither
// replaces the +0 every lane starts from.
float profile_peak(std::span<const float> profile) {
  float peak = 0;
  std::size_t k = 0;
#if defined(__SSE2__)
  // maxps(v, m) is v > m ? v : m, the scalar test below. Four running
  // maxima over neighbouring groups of four cells, each stepping sixteen
  // cells: one alone waits on its own result.
  __m128 lanes = _mm_setzero_ps();
  __m128 lanes1 = _mm_setzero_ps();
  __m128 lanes2 = _mm_setzero_ps();
  __m128 lanes3 = _mm_setzero_ps();
  for (; k + 16 <= profile.size(); k += 16) {
    lanes = _mm_max_ps(_mm_loadu_ps(profile.data() + k), lanes);
    lanes1 = _mm_max_ps(_mm_loadu_ps(profile.data() + k + 4), lanes1);
    lanes2 = _mm_max_ps(_mm_loadu_ps(profile.data() + k + 8), lanes2);
    lanes3 = _mm_max_ps(_mm_loadu_ps(profile.data() + k + 12), lanes3);
  }
  for (; k + 4 <= profile.size(); k += 4) lanes = _mm_max_ps(_mm_loadu_ps(profile.data() + k), lanes);
  // Each is +0 or a greater number, never -0 or NaN: merged in any order
  // they give the same bits.
  lanes = _mm_max_ps(_mm_max_ps(lanes1, lanes), _mm_max_ps(lanes3, lanes2));
  alignas(16) float lane[4];
  _mm_store_ps(lane, lanes);
  for (const float v : lane)
    if (v > peak) peak = v;
#endif
  for (; k < profile.size(); ++k)
    if (profile[k] > peak) peak = profile[k];
  return peak;
}

// The widest-gap choice of find_widest_gap over the runs of cells below
// the threshold, handed in order.
class GapChoice {
 public:
  // `first` and `last`: the first and last cells above 0.
  GapChoice(std::size_t first, std::size_t last, std::uint64_t merge) : first_(first), last_(last), merge_(merge) {}

  // Runs merged with the one before while close to it; each finished one
  // competes for the widest, the later of equal widths winning.
  void run(std::size_t start, std::size_t end) {
    // Runs touching the outer margins of the text are not gutters.
    if (!(start > first_ && end <= last_ + 1)) return;
    // Runs come in order, each starting at or after the previous end.
    if (open_ && start - open_->end <= merge_) {
      open_->end = std::max<std::uint64_t>(open_->end, end);
    } else {
      if (open_) finish();
      open_ = ProjectionGap{start, end, 0};
    }
  }
  std::optional<ProjectionGap> widest() {
    if (open_) finish();
    return best_;
  }

 private:
  void finish() {
    // Cells of a profile held in memory number below 2^63: the signed
    // conversion gives the same floats in fewer steps than the unsigned.
    open_->width = static_cast<float>(static_cast<std::int64_t>(open_->end)) -
                   static_cast<float>(static_cast<std::int64_t>(open_->start));
    if (!best_ || open_->width >= best_->width) best_ = open_;
  }

  std::size_t first_;
  std::size_t last_;
  std::uint64_t merge_;
  std::optional<ProjectionGap> best_;
  std::optional<ProjectionGap> open_;
};

// The runs of cells below a threshold, told from their bits 64 cells at a
// time in order (bit j: cell base + j is below), handed to a gap choice:
// a profile of lines a few cells apart changes every few cells, and each
// change is found from the bits alone.
class BelowRuns {
 public:
  explicit BelowRuns(GapChoice& choice) : choice_(choice) {}
  void add(std::uint64_t bits, std::size_t base, std::size_t cells) {
    // Bit j: cell base + j tests otherwise than the cell before it.
    std::uint64_t changes = bits ^ (bits << 1 | static_cast<std::uint64_t>(below_));
    if (cells < 64) changes &= (std::uint64_t{1} << cells) - 1;
    for (; changes != 0; changes &= changes - 1) {
      const std::size_t cell = base + static_cast<std::size_t>(std::countr_zero(changes));
      if (below_) choice_.run(start_, cell);
      start_ = cell;
      below_ = !below_;
    }
  }
  // The run reaching the last cell, if any.
  void finish(std::size_t size) {
    if (below_) choice_.run(start_, size);
  }

 private:
  GapChoice& choice_;
  bool below_ = false;
  std::size_t start_ = 0;
};

// Stretches of cells whose float sum the summed search works out range by
// range, at most: past them the cells are built after all.
constexpr std::size_t kSummedLookups = 16;

using Range = ProfileBuilder::Range;

// The float sum of the weights over `cell`, from +0 in range order as
// cells() adds them, and the stretch of cells the same ranges cover.
struct StretchSum {
  float value = 0;
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
};
StretchSum stretch_sum(std::span<const Range> ranges, std::uint64_t cell, std::uint64_t size) {
  StretchSum s{0.0f, 0, size};
  for (const Range& r : ranges) {
    const bool started = r.lo <= cell;
    const bool ended = r.hi <= cell;
    s.begin = std::max(s.begin, ended ? r.hi : started ? r.lo : 0);
    s.end = std::min(s.end, started ? (ended ? size : r.hi) : r.lo);
    if (started && !ended) s.value += r.weight;
  }
  return s;
}

// Bits j of the `count` values at `cell` (at most 64) below each of the
// thresholds, one list of bits per threshold: sixteen cells a step, whose
// four masks are put together at fixed shifts before the one shift by j.
template <std::size_t N>
std::array<std::uint64_t, N> bits_under(const float* cell, std::size_t count, const std::array<float, N>& threshold) {
  std::array<std::uint64_t, N> bits{};
  std::size_t j = 0;
#if defined(__SSE2__)
  __m128 t[N];
  for (std::size_t m = 0; m < N; ++m) t[m] = _mm_set1_ps(threshold[m]);
  for (; j + 16 <= count; j += 16) {
    const __m128 v0 = _mm_loadu_ps(cell + j);
    const __m128 v1 = _mm_loadu_ps(cell + j + 4);
    const __m128 v2 = _mm_loadu_ps(cell + j + 8);
    const __m128 v3 = _mm_loadu_ps(cell + j + 12);
#pragma GCC unroll 4
    for (std::size_t m = 0; m < N; ++m) {
      const auto step = static_cast<std::uint64_t>(
          _mm_movemask_ps(_mm_cmplt_ps(v0, t[m])) | _mm_movemask_ps(_mm_cmplt_ps(v1, t[m])) << 4 |
          _mm_movemask_ps(_mm_cmplt_ps(v2, t[m])) << 8 | _mm_movemask_ps(_mm_cmplt_ps(v3, t[m])) << 12);
      bits[m] |= step << j;
    }
  }
  for (; j + 4 <= count; j += 4) {
    const __m128 v = _mm_loadu_ps(cell + j);
#pragma GCC unroll 4
    for (std::size_t m = 0; m < N; ++m)
      bits[m] |= static_cast<std::uint64_t>(_mm_movemask_ps(_mm_cmplt_ps(v, t[m]))) << j;
  }
#endif
  for (; j < count; ++j)
    for (std::size_t m = 0; m < N; ++m) bits[m] |= static_cast<std::uint64_t>(cell[j] < threshold[m]) << j;
  return bits;
}

// Bits j of the values below `under`, and of those below `from` that are
// not below `under`.
struct BitsBelow {
  std::uint64_t under = 0;
  std::uint64_t between = 0;
};
BitsBelow bits_below(const float* cell, std::size_t count, float under, float from) {
  const auto [below_under, below_from] = bits_under<2>(cell, count, {under, from});
  return {below_under, below_from & ~below_under};
}

// The entries `ranges` added to, back to +0.
void clear_sums(std::span<const Range> ranges, double* sum) {
  for (const Range& r : ranges) {
    sum[r.lo] = 0.0;
    sum[r.hi] = 0.0;
  }
}

// The greatest float at most `v`, and the least at least `v` (v finite, at
// most FLT_MAX in magnitude).
float float_at_most(double v) {
  const auto f = static_cast<float>(v);
  return static_cast<double>(f) > v ? std::nextafter(f, -std::numeric_limits<float>::infinity()) : f;
}
float float_at_least(double v) {
  const auto f = static_cast<float>(v);
  return static_cast<double>(f) < v ? std::nextafter(f, std::numeric_limits<float>::infinity()) : f;
}

// The unit roundoff of float arithmetic, and the share of their exact sum
// a float sum of `terms` terms of one sign, from +0 in any order, lies
// within (terms below 2^23): terms - 1 additions, each rounded within the
// unit of its result.
constexpr double kFloatUnit = 0x1p-24;
constexpr double float_sum_error(double terms) {
  return terms * kFloatUnit / (1.0 - terms * kFloatUnit);
}

// 2^e for a double's normal exponents (-1022 <= e <= 1023), built from its
// bits: the library's ldexp is a call.
constexpr double power_of_two(int e) { return std::bit_cast<double>(static_cast<std::uint64_t>(1023 + e) << 52); }

// A gap search's answer, when it could give one, and whether it went over
// the cells (an empty profile is answered without): then the greatest
// rounded sum, and the share of its rounded sum each cell's float sum lies
// within.
struct SummedGap {
  bool answered = false;
  std::optional<ProjectionGap> gap;
  bool searched = false;
  float greatest = 0;
  double share = 0;
};

// find_widest_gap over the cells of `ranges`, read off `sum`, their weights
// added as doubles at each range's first cell and taken off past its last
// (size + 1 entries), instead of the cells themselves. Weights above 0
// whose sums a double holds exactly give each cell's float sum within a
// known share of its exact sum; only cells whose sums lie too near the
// threshold to tell which side they fall on have their float sums worked
// out, and then the peak's, which the threshold is taken from. `rounded` is
// room for a float per cell, left holding each cell's rounded exact sum
// when searched;
// `below`, when given, room for a bit per cell, left holding the cells
// below the threshold when searched. Unanswered when the weights or
// the ratio do not allow it, or too many cells would be worked out. `sum`
// is left all +0 either way.
SummedGap summed_widest_gap(std::span<const Range> ranges, std::uint64_t size, std::uint32_t least_bits,
                            std::uint32_t greatest_bits, float valley_ratio, float min_gap, double* sum,
                            float* rounded, std::uint64_t* below) {
  if (ranges.empty()) return {true, std::nullopt};  // every cell 0: no peak
  // Zero, negative, infinite or NaN weights allow no bound, nor does a
  // ratio that is not above 0 or is above 1.
  if (least_bits == 0 || greatest_bits > 0x7F7FFFFFu || !(valley_ratio > 0.0f && valley_ratio <= 1.0f)) {
    clear_sums(ranges, sum);
    return {};
  }
  // Weights above 0 order as their bits do: every weight is a whole
  // multiple of the unit of the least one's exponent, 2^least.
  const int least = static_cast<int>(std::max<std::uint32_t>(least_bits >> 23, 1)) - 150;
  const auto count = static_cast<double>(ranges.size());
  // Every partial sum is a whole multiple of 2^least no larger than the
  // count times the greatest weight: exact in a double below 2^53 of them.
  // No float sum reaches infinity below 2^126.
  const double total = count * static_cast<double>(std::bit_cast<float>(greatest_bits));
  if (!(total <= power_of_two(52 + least)) || !(total <= 0x1p126) || count >= 1048576.0) {
    clear_sums(ranges, sum);
    return {};
  }
  // A float sum of k terms from +0 lies within (k - 1) u / (1 - (k - 1) u)
  // of the exact sum, times that sum (u = 2^-24), and the exact sum rounded
  // to a float within u of it: each cell's float sum lies within `share`
  // of the rounded sum, times that, widened for the rounding of the bounds
  // worked out from it.
  const double u = kFloatUnit;
  const double gamma = float_sum_error(count);
  const double share = (gamma + u) / (1.0 - u) * (1.0 + 1e-6) + 1e-15;

  // With every weight above 0, the first cell any range covers is the first
  // whose entry is not 0, and the cell past the last one the last such.
  std::uint64_t first = 0;
  while (sum[first] == 0.0) ++first;
  std::uint64_t past_last = size;
  while (sum[past_last] == 0.0) --past_last;
  // Each cell's exact sum, rounded to a float, four cells a step; the
  // greatest exact sum. The entries are cleared as they are read, for the
  // next search.
  std::fill(rounded, rounded + first, 0.0f);
  std::fill(rounded + past_last, rounded + size, 0.0f);
  double running = 0;
  double most = 0;
  std::uint64_t c = first;
#if defined(__SSE2__)
  // Four cells a step, then two: every partial sum of the entries, taken
  // in any order, is a whole multiple of 2^least below 2^(53 + least) (each
  // weight is added once and taken off once), so a group's sums added
  // among themselves first give the bits of the running sum cell by cell.
  // None is -0.
  {
    __m128d carried = _mm_setzero_pd();  // the running sum in both lanes
    __m128d greatest = _mm_setzero_pd();
    // The sums of a pair's entries up to each cell, the entries cleared.
    const auto within = [&](std::uint64_t cell) {
      const __m128d v = _mm_loadu_pd(sum + cell);
      _mm_storeu_pd(sum + cell, _mm_setzero_pd());
      return _mm_add_pd(v, _mm_castsi128_pd(_mm_slli_si128(_mm_castpd_si128(v), 8)));
    };
    const auto pair = [&](std::uint64_t cell) {
      const __m128d v = _mm_add_pd(within(cell), carried);
      carried = _mm_unpackhi_pd(v, v);
      greatest = _mm_max_pd(greatest, v);
      _mm_storel_pi(reinterpret_cast<__m64*>(rounded + cell), _mm_cvtpd_ps(v));
    };
    // The running sum waits on one addition a step of four, not on two
    // with a shuffle each.
    for (; c + 4 <= past_last; c += 4) {
      const __m128d low = within(c);
      const __m128d high = _mm_add_pd(within(c + 2), _mm_unpackhi_pd(low, low));
      const __m128d a = _mm_add_pd(low, carried);
      const __m128d b = _mm_add_pd(high, carried);
      carried = _mm_add_pd(carried, _mm_unpackhi_pd(high, high));
      greatest = _mm_max_pd(greatest, _mm_max_pd(a, b));
      _mm_storeu_ps(rounded + c, _mm_movelh_ps(_mm_cvtpd_ps(a), _mm_cvtpd_ps(b)));
    }
    for (; c + 2 <= past_last; c += 2) pair(c);
    running = _mm_cvtsd_f64(carried);
    most = std::max(_mm_cvtsd_f64(greatest), _mm_cvtsd_f64(_mm_unpackhi_pd(greatest, greatest)));
  }
#endif
  for (; c < past_last; ++c) {
    running += sum[c];
    sum[c] = 0.0;
    rounded[c] = static_cast<float>(running);
    most = std::max(most, running);
  }
  sum[past_last] = 0.0;

  std::size_t lookups = 0;
  StretchSum known;
  // The float sum of `cell`, looked up once per stretch.
  const auto float_sum = [&](std::uint64_t cell) -> std::optional<float> {
    if (!(known.begin <= cell && cell < known.end)) {
      if (++lookups > kSummedLookups) return std::nullopt;
      known = stretch_sum(ranges, cell, size);
    }
    return known.value;
  };
  // The runs of cells below the threshold, handed to a gap choice, 64 cells
  // at a time: cells whose rounded sum is below `under` are below it, those
  // from `from` on are not, and the others are looked up against
  // `threshold` when it is known.
  enum class Runs { kDone, kNeedThreshold, kTooMany };
  std::optional<ProjectionGap> gap;
  const auto search = [&](float under, float from, std::optional<float> threshold) {
    GapChoice choice(static_cast<std::size_t>(first), static_cast<std::size_t>(past_last - 1), cells_up(min_gap * 0.5f));
    BelowRuns runs(choice);
    for (std::uint64_t base = 0; base < size; base += 64) {
      const auto cells = static_cast<std::size_t>(std::min<std::uint64_t>(64, size - base));
      const BitsBelow tested = bits_below(rounded + base, cells, under, from);
      std::uint64_t bits = tested.under;
      std::uint64_t unsure = tested.between;
      if (unsure != 0 && !threshold) return Runs::kNeedThreshold;
      for (; unsure != 0; unsure &= unsure - 1) {
        const auto j = static_cast<std::size_t>(std::countr_zero(unsure));
        const auto value = float_sum(base + j);
        if (!value) return Runs::kTooMany;
        if (*value < *threshold) bits |= std::uint64_t{1} << j;
      }
      if (below != nullptr) below[base / 64] = bits;
      runs.add(bits, static_cast<std::size_t>(base), cells);
    }
    runs.finish(static_cast<std::size_t>(size));
    gap = choice.widest();
    return Runs::kDone;
  };
  // Cells clear of a threshold t by the share are on their side of it.
  const auto under = [&](double t) { return float_at_most(t / (1.0 + share) * (1.0 - 1e-15)); };
  const auto from = [&](double t) { return float_at_least(t / (1.0 - share) * (1.0 + 1e-15)); };
  // The peak's float sum lies within gamma of the greatest exact sum, and
  // the threshold, its float product with the ratio, within half a unit of
  // the last place more (and the least float above 0) of the ratio times it.
  const auto r = static_cast<double>(valley_ratio);
  constexpr double kTiny = 1.5e-45;  // above the least float, 2^-149
  const double t_least = std::max(0.0, r * most * (1.0 - gamma) * (1.0 - 2.0 * u) * (1.0 - 1e-15) - kTiny);
  const double t_most = r * most * (1.0 + gamma) * (1.0 + 2.0 * u) * (1.0 + 1e-15) + kTiny;
  // Rounding to floats keeps the order: the greatest rounded sum is the
  // greatest exact sum's.
  if (search(under(t_least), from(t_most), std::nullopt) == Runs::kDone)
    return {true, gap, true, static_cast<float>(most), share};
  // Some cell lies too near the threshold: the peak's float sum gives it.
  // The peak cell's exact sum is at least most x (1 - gamma) / (1 + gamma),
  // and its rounded sum within u of that.
  const float floor = float_at_most(most * (1.0 - 2.0 * gamma) * (1.0 - 2.0 * u) * (1.0 - 1e-15));
  float peak = 0;
  for (std::uint64_t cell = first; cell < past_last; ++cell) {
    if (!(rounded[cell] >= floor)) continue;
    const auto value = float_sum(cell);
    if (!value) return {};
    if (*value > peak) peak = *value;
    cell = known.end - 1;
  }
  const float threshold = valley_ratio * peak;
  const bool done = search(under(threshold), from(threshold), threshold) == Runs::kDone;
  return {done, gap, done, static_cast<float>(most), share};
}

// Profiles of at most this many ranges, and at least this many cells a
// range, are searched as runs of equal cells: fewer cells cost less to
// fill and scan than the ranges' ends to sort.
constexpr std::size_t kRunSearchedRanges = 32;
constexpr std::uint64_t kRunSearchedCellsPerRange = 32;
// A range end there is packed as its cell, whether the range starts there
// and its number: cells below 2^57.
constexpr unsigned kCellShift = 7;
constexpr std::uint64_t kStartsHere = 1u << 6;

}  // namespace

struct ProfileScratch {
  // Buffers grown past these are let go when handed back.
  static constexpr std::size_t kKeptRanges = std::size_t{1} << 14;
  static constexpr std::size_t kKeptCells = std::size_t{1} << 16;
  std::unique_ptr<ProfileBuilder::Range[]> ranges;
  std::size_t capacity = 0;
  std::vector<float> cells;
  // The sums of fill_summed(), all +0 between searches.
  std::vector<double> sums;
  bool held = false;
};

namespace {
thread_local ProfileScratch t_profile_scratch;
}  // namespace

ProfileBuilder::ListedRanges::~ListedRanges() {
  // Unless a builder holds the thread's buffers, or they hold a list as
  // long, or this one is longer than they keep: the next page's first
  // column cut then lists into it instead of a fresh one.
  ProfileScratch& scratch = t_profile_scratch;
  if (storage == nullptr || scratch.held || scratch.capacity >= capacity || capacity > ProfileScratch::kKeptRanges)
    return;
  scratch.ranges = std::move(storage);
  scratch.capacity = capacity;
}

ProfileBuilder::Lease::Lease() {
  if (t_profile_scratch.held) return;
  t_profile_scratch.held = true;
  scratch_ = &t_profile_scratch;
}

ProfileBuilder::Lease::~Lease() {
  if (scratch_ == nullptr) return;
  if (scratch_->capacity > ProfileScratch::kKeptRanges) {
    scratch_->ranges.reset();
    scratch_->capacity = 0;
  }
  if (scratch_->cells.capacity() > ProfileScratch::kKeptCells) scratch_->cells = std::vector<float>();
  if (scratch_->sums.capacity() > ProfileScratch::kKeptCells) scratch_->sums = std::vector<double>();
  scratch_->held = false;
}

ProfileBuilder::Range* ProfileBuilder::range_storage(std::size_t count) {
  ProfileScratch* const scratch = lease_.get();
  if (scratch == nullptr) {
    heap_ranges_ = std::make_unique_for_overwrite<Range[]>(count);
    heap_capacity_ = count;
    return heap_ranges_.get();
  }
  if (scratch->capacity < count) {
    scratch->ranges.reset();
    scratch->capacity = 0;
    scratch->ranges = std::make_unique_for_overwrite<Range[]>(count);
    scratch->capacity = count;
  }
  return scratch->ranges.get();
}

ProfileBuilder::ProfileBuilder(std::uint64_t size, std::size_t ranges) : size_(size) {
  if (ranges <= kInlineRanges) return;
  ranges_ = end_ = range_storage(ranges);
  limit_ = ranges_ + ranges;
}

void ProfileBuilder::grow(std::size_t more) {
  const std::size_t count = static_cast<std::size_t>(end_ - ranges_);
  const std::size_t capacity = std::max(2 * static_cast<std::size_t>(limit_ - ranges_), count + more);
  auto bigger = std::make_unique_for_overwrite<Range[]>(capacity);
  std::copy(ranges_, end_, bigger.get());
  if (ProfileScratch* const scratch = lease_.get()) {
    scratch->ranges = std::move(bigger);
    scratch->capacity = capacity;
    ranges_ = scratch->ranges.get();
  } else {
    heap_ranges_ = std::move(bigger);
    heap_capacity_ = capacity;
    ranges_ = heap_ranges_.get();
  }
  end_ = ranges_ + count;
  limit_ = ranges_ + capacity;
}

std::vector<float>& ProfileBuilder::zeroed_cells() const {
  ProfileScratch* const scratch = lease_.get();
  std::vector<float>& profile = scratch != nullptr ? scratch->cells : cells_built_.emplace();
  profile.assign(size_ + kCellPadding, 0.0f);
  return profile;
}

ProfileBuilder::~ProfileBuilder() {
  if (!sums_dirty_) return;
  double* const sum = lease_.get()->sums.data();
  // Only the listed ranges' entries were written, unless a walk was cut
  // short (it lists fewer ranges than it added) or an add() after it let
  // the sums go unread: then all entries go.
  if (summed_) {
    clear_sums(std::span<const Range>(ranges_, end_), sum);
  } else {
    std::fill(sum, sum + size_ + 1, 0.0);
  }
}

double* ProfileBuilder::zeroed_sums() {
  // The thread's sums are left clear by each search, or by the builder
  // that held them: only those past the ones there need clearing.
  if (ProfileScratch* const scratch = lease_.get()) {
    if (scratch->sums.size() < size_ + 1) scratch->sums.resize(size_ + 1);
    sums_dirty_ = true;
    return scratch->sums.data();
  }
  own_sums_ = std::make_unique<double[]>(size_ + 1);
  return own_sums_.get();
}

template <typename Kept>
void ProfileBuilder::keep_starting_inside(Range* list, Kept kept) {
  Range* end = list;
  std::uint64_t cells = 0;
  for (const Range* r = list; r != limit_; ++r) {
    if (r->lo >= size_) continue;
    cells += r->hi - r->lo;
    kept(*r);
    *end++ = *r;
  }
  end_ = end;
  cells_ = cells;
}

bool ProfileBuilder::fill_summed_from(XYCutPage& page, ListedRanges&& ranges) {
  summed_.reset();
  // fill() would charge the cells alone, and fail, as they are too many.
  if (size_ > page.budget_left()) return page.charge(size_);
  // A fresh builder: no ranges to keep. The list becomes the builder's,
  // the thread's when it holds the thread's buffers and has none as long.
  Range* const list = ranges.storage.get();
  // Its capacity is recorded whole, so that the lease's limit on what the
  // thread keeps holds for it too.
  if (ProfileScratch* const scratch = lease_.get(); scratch != nullptr && scratch->capacity < ranges.capacity) {
    scratch->ranges = std::move(ranges.storage);
    scratch->capacity = ranges.capacity;
  } else {
    heap_ranges_ = std::move(ranges.storage);
    heap_capacity_ = ranges.capacity;
  }
  ranges_ = list;
  limit_ = list + ranges.count;
  ranges.count = 0;  // taken: the list left reads as empty
  // Cells judged for a part of another size would mislead the search.
  if (ranges.below && ranges.below->size == size_) {
    // The search reads the handed cells between the first and last the
    // ranges cover, handed along with them.
    keep_starting_inside(list, [](const Range&) {});
    below_ = std::move(ranges.below);
    return charge(page);
  }
  double* const sum = zeroed_sums();
  SummedWeights weights;
  keep_starting_inside(list, [&](const Range& r) { weights.add(r, sum); });
  summed_ = weights;
  return charge(page);
}

std::optional<ProfileBuilder::ListedRanges> ProfileBuilder::take_listed(std::uint64_t part_size) {
  // Sums still to clear need the ranges.
  if (!listed_all_ || sums_dirty_) return std::nullopt;
  ListedRanges listed;
  listed.count = static_cast<std::size_t>(end_ - ranges_);
  ProfileScratch* const scratch = lease_.get();
  // The part's float sums are this profile's over its cells (the same
  // ranges in the same order cover each), each within the share of its
  // rounded sum: when every cell past them lies below the least the
  // greatest rounded sum may be, that one is the part's, and the peak in it.
  if (searched_ && part_size <= size_) {
    const double rest_peak = profile_peak(std::span<const float>(scratch->cells.data() + part_size, size_ - part_size));
    if (rest_peak * (1.0 + searched_share_) * (1.0 + 1e-12) <
        static_cast<double>(searched_greatest_) * (1.0 - searched_share_) * (1.0 - 1e-12)) {
      listed.below = below_;
      listed.below->size = part_size;
      // The part's ranges are the only ones on its cells, and with every
      // weight above 0 a cell is covered where its sum is: the first and
      // last such cells are the part's first and last covered.
      const float* const rounded = scratch->cells.data();
      std::uint64_t first = 0;
      while (first < part_size && !(rounded[first] > 0.0f)) ++first;
      std::uint64_t past = part_size;
      while (past > first && !(rounded[past - 1] > 0.0f)) --past;
      listed.below->first = first;
      listed.below->past = first < part_size ? past : 0;
    }
  }
  if (scratch != nullptr && ranges_ == scratch->ranges.get()) {
    listed.storage = std::move(scratch->ranges);
    listed.capacity = scratch->capacity;
    scratch->capacity = 0;
  } else if (ranges_ == heap_ranges_.get()) {
    listed.storage = std::move(heap_ranges_);
    listed.capacity = heap_capacity_;
    heap_capacity_ = 0;
  } else {
    listed.storage = std::make_unique_for_overwrite<Range[]>(listed.count);
    listed.capacity = listed.count;
    std::copy(ranges_, end_, listed.storage.get());
  }
  ranges_ = end_ = limit_ = inline_ranges_;
  return listed;
}

void ProfileBuilder::finish_cells(std::vector<float>& profile) const {
  profile.resize(size_);  // the padding dropped; no cell moves
  built_ = &profile;
}

const std::vector<float>& ProfileBuilder::cells() const {
  if (built_ == nullptr) {
    // The rounded sums are overwritten, and the cells are read from now on.
    searched_ = false;
    below_.reset();
    std::vector<float>& profile = zeroed_cells();
    for (const Range* r = ranges_; r != end_; ++r) add_to_cells(profile.data(), r->lo, r->hi, r->weight);
    finish_cells(profile);
  }
  return *built_;
}

std::optional<ProjectionGap> ProfileBuilder::widest_gap(float valley_ratio, float min_gap) const {
  const auto listed = static_cast<std::size_t>(end_ - ranges_);
  if (below_ && !searched_ && built_ == nullptr &&
      std::bit_cast<std::uint32_t>(below_->valley_ratio) == std::bit_cast<std::uint32_t>(valley_ratio)) {
    // Handed cells below the threshold: the runs of the summed search.
    // Not reached without ranges (the part holds the peak); keeps
    // past - 1 from wrapping.
    if (listed == 0) return std::nullopt;
    GapChoice choice(static_cast<std::size_t>(below_->first), static_cast<std::size_t>(below_->past - 1),
                     cells_up(min_gap * 0.5f));
    BelowRuns runs(choice);
    for (std::uint64_t base = 0; base < size_; base += 64)
      runs.add(below_->words[base / 64], static_cast<std::size_t>(base),
               static_cast<std::size_t>(std::min<std::uint64_t>(64, size_ - base)));
    runs.finish(static_cast<std::size_t>(size_));
    return choice.widest();
  }
  if (summed_ && built_ == nullptr) {
    ProfileScratch* const scratch = lease_.get();
    // The cells' storage holds the rounded sums: cells() would overwrite them.
    std::vector<float> own;
    std::vector<float>& rounded = scratch != nullptr ? scratch->cells : own;
    rounded.resize(size_);
    // The cells below the threshold are kept for a part when the rounded
    // sums stay for it and the bits fit.
    const bool keep = scratch != nullptr && size_ <= BelowCells::kWords * 64;
    const SummedGap summed = summed_widest_gap(
        std::span<const Range>(ranges_, listed), size_, summed_->least_bits, summed_->greatest_bits, valley_ratio,
        min_gap, scratch != nullptr ? scratch->sums.data() : own_sums_.get(), rounded.data(),
        keep ? below_.emplace().words.data() : nullptr);
    // The sums are spent: a search again reads the cells.
    sums_dirty_ = false;
    summed_.reset();
    searched_ = keep && summed.searched;
    if (searched_) {
      below_->valley_ratio = valley_ratio;
      searched_greatest_ = summed.greatest;
      searched_share_ = summed.share;
    } else {
      below_.reset();
    }
    if (summed.answered) return summed.gap;
  }
  if (built_ != nullptr || listed > kRunSearchedRanges || size_ < kRunSearchedCellsPerRange * listed ||
      size_ >> (64 - kCellShift) != 0)
    return find_widest_gap(cells(), valley_ratio, min_gap);
  if (listed == 0) return std::nullopt;  // every cell 0: no peak
  // The ranges' ends by cell.
  std::array<std::uint64_t, 2 * kRunSearchedRanges> ends;
  std::size_t count = 0;
  for (std::size_t j = 0; j < listed; ++j) {
    ends[count++] = ranges_[j].lo << kCellShift | kStartsHere | j;
    ends[count++] = ranges_[j].hi << kCellShift | j;
  }
  std::sort(ends.begin(), ends.begin() + static_cast<std::ptrdiff_t>(count));

  // Cells between two consecutive ends hold one value: +0 plus the weights
  // of the ranges covering them in range order, as cells() adds them.
  // Cells before the first end and after the last are 0, like any cell no
  // range covers.
  struct Run {
    std::uint64_t start;
    std::uint64_t end;
    float value;
  };
  std::array<Run, 2 * kRunSearchedRanges> runs;
  std::size_t run_count = 0;
  std::uint64_t covering = 0;  // bit j: range j covers the cells
  for (std::size_t k = 0; k < count;) {
    const std::uint64_t cell = ends[k] >> kCellShift;
    for (; k < count && ends[k] >> kCellShift == cell; ++k) {
      const std::uint64_t bit = std::uint64_t{1} << (ends[k] & 63);
      covering = ends[k] & kStartsHere ? covering | bit : covering & ~bit;
    }
    if (covering == 0 || k == count) continue;
    float value = 0;
    for (std::uint64_t m = covering; m != 0; m &= m - 1)
      value += ranges_[static_cast<std::size_t>(std::countr_zero(m))].weight;
    runs[run_count++] = {cell, ends[k] >> kCellShift, value};
  }

  // The peak, the first and last cells above 0, and the runs below the
  // threshold, read off the runs as find_widest_gap reads the cells.
  float peak = 0;
  for (std::size_t r = 0; r < run_count; ++r)
    if (runs[r].value > peak) peak = runs[r].value;
  if (peak == 0.0f) return std::nullopt;
  std::size_t first_run = 0;
  while (!(runs[first_run].value > 0.0f)) ++first_run;
  std::size_t last_run = run_count - 1;
  while (!(runs[last_run].value > 0.0f)) --last_run;
  const float threshold = valley_ratio * peak;
  GapChoice choice(static_cast<std::size_t>(runs[first_run].start), static_cast<std::size_t>(runs[last_run].end - 1),
                   cells_up(min_gap * 0.5f));
  // Cells no run covers are 0: below the threshold exactly when 0 is.
  const bool zero_below = 0.0f < threshold;
  std::uint64_t below_from = 0;
  bool below = false;
  std::uint64_t at = 0;
  const auto reach = [&](std::uint64_t end, bool cells_below) {
    if (cells_below && !below) below_from = at;
    if (!cells_below && below) choice.run(static_cast<std::size_t>(below_from), static_cast<std::size_t>(at));
    below = cells_below;
    at = end;
  };
  for (std::size_t r = 0; r < run_count; ++r) {
    if (runs[r].start > at) reach(runs[r].start, zero_below);
    reach(runs[r].end, runs[r].value < threshold);
  }
  if (size_ > at) reach(size_, zero_below);
  if (below) choice.run(static_cast<std::size_t>(below_from), static_cast<std::size_t>(at));
  return choice.widest();
}

std::optional<ProjectionGap> find_widest_gap(std::span<const float> profile, float valley_ratio, float min_gap) {
  if (profile.empty()) return std::nullopt;
  const float peak = profile_peak(profile);
  if (peak == 0.0f) return std::nullopt;
  std::size_t first = 0;
  while (!(profile[first] > 0.0f)) ++first;
  std::size_t last = profile.size() - 1;
  while (!(profile[last] > 0.0f)) --last;
  const float threshold = valley_ratio * peak;
  GapChoice choice(first, last, cells_up(min_gap * 0.5f));
  BelowRuns runs(choice);
  for (std::size_t base = 0; base < profile.size(); base += 64) {
    const std::size_t cells = std::min<std::size_t>(64, profile.size() - base);
    runs.add(bits_under<1>(profile.data() + base, cells, {threshold})[0], base, cells);
  }
  runs.finish(profile.size());
  return choice.widest();
}

RegionCut split_by_y(const XYCutPage& page, std::span<const std::size_t> region, float split) {
  return split_region<true>(page, region, [&](std::size_t i) { return page.box(i).y >= split; });
}

VerticalExtent region_vertical_extent(const XYCutPage& page, std::span<const std::size_t> region) {
#if defined(__SSE2__)
  // Both bounds by one maximum a span (top_and_negated_y).
  const auto bounds_of = [&](std::size_t i) { return top_and_negated_y(page, i); };
  // The spans at even and at odd places apart, so that neither maximum
  // waits on the other's.
  const __m128 none = _mm_set1_ps(-std::numeric_limits<float>::infinity());
  __m128 even = none;
  __m128 odd = none;
  std::size_t k = 0;
  for (; k + 2 <= region.size(); k += 2) {
    even = _mm_max_ps(bounds_of(region[k]), even);
    odd = _mm_max_ps(bounds_of(region[k + 1]), odd);
  }
  if (k < region.size()) even = _mm_max_ps(bounds_of(region[k]), even);
  // Equal bounds of other bits are +0 and -0, of which the first in region
  // order stands: then the spans are walked in order.
  const __m128i same_bits = _mm_cmpeq_epi32(_mm_castps_si128(even), _mm_castps_si128(odd));
  const __m128 tied = _mm_andnot_ps(_mm_castsi128_ps(same_bits), _mm_cmpeq_ps(even, odd));
  __m128 greatest = _mm_max_ps(even, odd);
  if ((_mm_movemask_ps(tied) & 3) != 0) [[unlikely]] {
    greatest = none;
    for (const std::size_t i : region) greatest = _mm_max_ps(bounds_of(i), greatest);
  }
  alignas(16) float lanes[4];
  _mm_store_ps(lanes, greatest);
  return {-lanes[1], lanes[0]};
#else
  float y_min = std::numeric_limits<float>::infinity();
  float y_max = -std::numeric_limits<float>::infinity();
  for (const std::size_t i : region) {
    y_min = least_of(y_min, page.box(i).y);
    y_max = greatest_of(y_max, page.top(i));
  }
  return {y_min, y_max};
#endif
}

VerticalExtent region_vertical_extent(const XYCutPage& page, std::span<const std::size_t> region,
                                      const LineMap& lines) {
  if (lines.of_page()) return page.vertical_extent();
  return region_vertical_extent(page, region);
}

std::optional<RegionCut> xycut_vertical_cut(XYCutPage& page, std::span<const std::size_t> region, float valley_ratio,
                                            float min_gap) {
  if (region.empty()) return std::nullopt;
  return xycut_vertical_cut(page, region, valley_ratio, min_gap, region_vertical_extent(page, region));
}

std::size_t count_at_or_above(const XYCutPage& page, std::span<const std::size_t> region, float split,
                              const LineMap* lines) {
  const auto count = [&](std::span<const std::size_t> spans) {
    std::size_t at_or_above = 0;
    for (const std::size_t i : spans) at_or_above += page.box(i).y >= split;
    return at_or_above;
  };
  if (lines == nullptr || !std::isfinite(split)) return count(region);
  // A key other than NaN's 0 and the saturated ones is its spans' y
  // rounded, halves away from zero: each y lies within half of it. So
  // every y of a key below `below` is below the split, and of a key from
  // `from` on at or above it. A saturated key bounds its spans on one side
  // only (the least key's y is at most it, the greatest's at least it):
  // the clamps keep `below` under the greatest key and `from` over the
  // least, so those lines are passed over or counted whole only on their
  // bounded side.
  constexpr auto kLeast = static_cast<double>(std::numeric_limits<std::int32_t>::min());
  constexpr auto kGreatest = static_cast<double>(std::numeric_limits<std::int32_t>::max());
  const auto s = static_cast<double>(split);
  const auto below = static_cast<std::int64_t>(std::clamp(std::ceil(s - 0.5), kLeast, kGreatest));
  const auto from = static_cast<std::int64_t>(std::clamp(std::ceil(s + 0.5), kLeast + 1.0, kGreatest + 1.0));
  // Lines come in ascending key order: those wholly below first.
  std::size_t k = 0;
  while (k < lines->size() && lines->key(k) < below) ++k;
  std::size_t at_or_above = 0;
  for (; k < lines->size(); ++k) {
    const std::int32_t key = lines->key(k);
    const auto line = lines->line_by_x(k);
    at_or_above += key >= from && key != 0 ? line.size() : count(line);
  }
  return at_or_above;
}

namespace {

// The proof's cells and the profile's size, the size worked out from the
// lines' greatest top when none is given (0 cells when none is proven).
struct BandlessCells {
  std::uint64_t cells;
  std::uint64_t size;
};

std::optional<BandlessCells> bandless_cells(const XYCutPage& page, const LineMap& lines, float y_min,
                                            std::optional<std::uint64_t> given_size, float valley_ratio,
                                            float min_gap) {
#if defined(__SSE2__)
  static_assert(limits::MAX_PROJECTION_SIZE < kWholeFloats, "cells fit a float's whole numbers");
  if ((given_size && *given_size > limits::MAX_PROJECTION_SIZE) || !(valley_ratio > 0.0f)) return std::nullopt;
  // Runs below the threshold this many cells apart or closer are merged.
  const std::uint64_t merge = cells_up(min_gap * 0.5f);
  // Cells below 2^24 convert exactly, so a gap of d cells is narrower than
  // min_gap, as the gap search tells it, when d is below this.
  const std::uint64_t wide = cells_up(min_gap);
  // Spans a region may hold: a group's cells then sum below 2^32.
  constexpr std::size_t kMostTerms = 40'000;
  static_assert(kMostTerms * limits::MAX_PROJECTION_SIZE < std::uint64_t{1} << 32, "a group's cells fit 32 bits");
  if (lines.span_count() > kMostTerms) return std::nullopt;
  // The float sum of any of a group's m weights, in any order, lies within
  // float_sum_error(m) of their exact sum, and so does the group's total
  // below: three times that bounds each from the other, with the rounding
  // of the bounds. That share grows faster than m, so m times its part of
  // the most terms' share covers it, and the region's spans times it covers
  // every group's.
  constexpr double kSharePerTerm = 3.0 * float_sum_error(kMostTerms) / kMostTerms;
  const double share = static_cast<double>(lines.span_count()) * kSharePerTerm;
  const double above = 1.0 + share;
  const double below = 1.0 - share;
  // A group's core (the cells all of its ranges cover) and the least float
  // sum its cells may hold; and its reach (the cells any of its ranges
  // covers, around the core), each of whose cells holds a weight of the
  // group at least, and so the least one. Either may bar runs from
  // merging across it, the reach first, where its cells are sure not to
  // fall below the threshold and it is longer than the merge distance.
  struct Core {
    std::uint32_t start;
    std::uint32_t end;
    std::uint32_t reach_start;
    std::uint32_t reach_end;
    double least;
    double least_weight;
  };
  // The cells a core bars runs across at a threshold of at least `bound`,
  // and the sum or weight it bars them by: its reach where that is sure
  // not to fall below, else its core, else none.
  struct Barred {
    std::uint64_t start;
    std::uint64_t end;
    double by;
  };
  const auto barred = [merge](const Core& core, double bound, Barred& bar) __attribute__((always_inline)) {
    const bool by_reach = core.least_weight >= bound && core.reach_end - core.reach_start > merge;
    if (!by_reach && !(core.end - core.start > merge && core.least >= bound)) return false;
    bar = by_reach ? Barred{core.reach_start, core.reach_end, core.least_weight}
                   : Barred{core.start, core.end, core.least};
    return true;
  };
  // On the stack for regions of up to a column of lines.
  platform::StackOrHeap<Core, 128> core_places(lines.size());
  Core* const cores = core_places.data();
  std::size_t core_count = 0;
  constexpr float kInf = std::numeric_limits<float>::infinity();
  const __m128 base = _mm_setr_ps(y_min, y_min, 0.0f, 0.0f);
  // Over the groups: lanes 0 and 1 (top and y less y_min) from 0 to the
  // cells, lane 2 (the weights) above 0.
  const __m128 least_allowed = _mm_setr_ps(0.0f, 0.0f, std::numeric_limits<float>::denorm_min(), -kInf);
  // The ratio rounded down by more than the threshold's product rounds.
  const double ratio_under = static_cast<double>(valley_ratio) * (1.0 - 0x1p-22);
  std::uint64_t cells = 0;
  std::uint64_t first = 0;     // the first cell a range covers
  std::uint64_t reach = 0;     // past the last cell the lines so far cover
  std::uint64_t core_end = 0;  // past the last core so far, or `first`
  bool covered = false;
  double most = 0;  // at least every cell's float sum, of the lines so far
  // The least of the sums and weights the cores so far were found to bar by.
  double weakest = std::numeric_limits<double>::infinity();
  // Lines in key order, taken in groups: a line whose key (its y rounded)
  // tells its least y may lie below the greatest top of the group before it
  // may share cells with that group, and joins it. Per group, lanes of the
  // fill's range ends (top and y less y_min) and weights: their least and
  // greatest, their sums (NaN and infinity stay in them; the weights' is
  // the group's total), the sums of the ends' cells, and the spans.
  struct Group {
    __m128 least = _mm_set1_ps(kInf);
    __m128 greatest = _mm_set1_ps(-kInf);
    __m128 sum = _mm_setzero_ps();
    __m128i ends = _mm_setzero_si128();
    std::size_t terms = 0;
  };
  Group group;
  // The groups' lanes, their least and greatest, and the sums' differences
  // from themselves (+0 while finite) or-ed: the groups are taken as they
  // come, and told apart from what the fill would not take at the end.
  __m128 all_least = _mm_set1_ps(kInf);
  __m128 all_greatest = _mm_set1_ps(-kInf);
  __m128 unfinite = _mm_setzero_ps();
  for (std::size_t k = 0; k <= lines.size(); ++k) {
    std::span<const std::size_t> spans;
    if (k < lines.size()) {
      spans = lines.line_by_x(k);
      if (spans.empty()) continue;
    }
    // Whether a group joins lines is a choice, not a bound: groups that
    // share cells after all are found out below.
    const bool joins = k < lines.size() && group.terms != 0 &&
                       static_cast<float>(lines.key(k)) - 0.5f - y_min < _mm_cvtss_f32(group.greatest);
    if (!joins && group.terms != 0) {
      // A NaN lane is in the sum, whichever extremes leave it out.
      all_least = _mm_min_ps(group.least, all_least);
      all_greatest = _mm_max_ps(group.greatest, all_greatest);
      unfinite = _mm_or_ps(unfinite, _mm_sub_ps(group.sum, group.sum));
      // The ends' cells are as monotone as the ends: the least top's cell
      // is the least range end, the greatest y's the greatest range start.
      alignas(16) std::uint32_t bounds[4];
      _mm_store_si128(reinterpret_cast<__m128i*>(bounds), ceil_lanes(_mm_movelh_ps(group.least, group.greatest)));
      const std::uint64_t hi_least = bounds[0];
      const std::uint64_t lo_least = bounds[1];
      const std::uint64_t hi_most = bounds[2];
      const std::uint64_t lo_most = bounds[3];
      // A core: every range of the group holds cells, which the fill adds.
      if (!(lo_most < hi_least)) return std::nullopt;
      // Groups whose cells follow one another's: a cell holds the sum of
      // some of one group's weights, at most.
      if (lo_least < reach) return std::nullopt;
      if (!covered) first = core_end = lo_least;
      covered = true;
      reach = hi_most;
      // The ranges' cells: the ends' cells summed, whose difference wraps
      // back below 2^32.
      cells += static_cast<std::uint32_t>(_mm_cvtsi128_si32(group.ends)) -
               static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(group.ends, 1)));
      const auto total = static_cast<double>(_mm_cvtss_f32(_mm_movehl_ps(group.sum, group.sum)));
      most = std::max(most, total * above);
      // `most` only grows, and the cores are tested at the end against the
      // ratio times its last value: cells a core does not bar at the ratio
      // (rounded down) times it now, it does not bar then either. A float
      // sum of weights above 0 is at least each of them.
      const auto least_weight = static_cast<double>(_mm_cvtss_f32(_mm_movehl_ps(group.least, group.least)));
      const double least_sum = std::max(total * below, least_weight);
      const Core core{static_cast<std::uint32_t>(lo_most),  static_cast<std::uint32_t>(hi_least),
                      static_cast<std::uint32_t>(lo_least), static_cast<std::uint32_t>(hi_most),
                      least_sum,                            least_weight};
      if (Barred bar; barred(core, ratio_under * most - 0x1p-149, bar)) {
        // No gap before a core is narrow unless the one since the core
        // before is, whichever of them bar the gaps.
        if (bar.start - core_end >= wide) return std::nullopt;
        cores[core_count++] = core;
        core_end = bar.end;
        weakest = std::min(weakest, bar.by);
      }
      group = Group{};
    }
    for (const std::size_t i : spans) {
      const __m128 pair = pair_lanes(page.top_and_y(i));
      const __m128 v = _mm_sub_ps(_mm_movelh_ps(pair, _mm_set1_ps(page.width(i))), base);
      group.least = _mm_min_ps(group.least, v);
      group.greatest = _mm_max_ps(group.greatest, v);
      group.sum = _mm_add_ps(group.sum, v);
      // cells_up of ends from 0 on, which the test of the group ensures.
      group.ends = _mm_add_epi32(group.ends, ceil_lanes(v));
    }
    group.terms += spans.size();
  }
  if (!covered) {  // every cell 0: no peak
    if (!given_size) return std::nullopt;
    return BandlessCells{cells, *given_size};
  }
  // Every sum finite, so every lane of every span; the ends from 0 to the
  // cells, so their cells those the fill takes, unclipped; the weights
  // above 0, which bound each cell's sum both ways. Until this holds, the
  // groups' bounds above may be any.
  const __m128 finite = _mm_cmpeq_ps(unfinite, _mm_setzero_ps());
  if ((_mm_movemask_ps(finite) & 7) != 7) return std::nullopt;
  // Every top finite, the greatest top less y_min is the greatest of the
  // tops less y_min, as the subtraction keeps their order.
  const std::uint64_t size = given_size ? *given_size : cells_up(_mm_cvtss_f32(all_greatest));
  if (size > limits::MAX_PROJECTION_SIZE) return std::nullopt;
  const __m128 greatest_allowed = _mm_setr_ps(static_cast<float>(size), static_cast<float>(size), kInf, kInf);
  const __m128 allowed =
      _mm_and_ps(_mm_cmple_ps(all_greatest, greatest_allowed), _mm_cmpge_ps(all_least, least_allowed));
  if ((_mm_movemask_ps(allowed) & 7) != 7) return std::nullopt;
  if (!(most <= static_cast<double>(std::numeric_limits<float>::max()))) return std::nullopt;
  // The peak is at most `most`, and so the threshold at most this.
  const float threshold = valley_ratio * float_at_least(most);
  // A core (or a reach) whose cells hold at least that bars the gaps: runs
  // below the threshold lie between such, or before the first or after
  // the last.
  const auto t = static_cast<double>(threshold);
  // Every core bars at the threshold what it barred when found: the gaps
  // between them were tested on the way.
  const BandlessCells proven{cells, size};
  if (weakest >= t) return reach - core_end >= wide ? std::nullopt : std::optional<BandlessCells>(proven);
  std::uint64_t from = first;
  for (std::size_t c = 0; c < core_count; ++c) {
    Barred bar;
    if (!barred(cores[c], t, bar)) continue;
    if (bar.start - from >= wide) return std::nullopt;
    from = bar.end;
  }
  if (reach - from >= wide) return std::nullopt;
  return proven;
#else
  return std::nullopt;
#endif
}

}  // namespace

std::optional<std::uint64_t> cells_of_bandless_lines(const XYCutPage& page, const LineMap& lines, float y_min,
                                                    std::uint64_t size, float valley_ratio, float min_gap) {
  const auto proven = bandless_cells(page, lines, y_min, size, valley_ratio, min_gap);
  if (!proven) return std::nullopt;
  return proven->cells;
}

namespace {

// xycut_vertical_cut with the extent given; `proof_tried`: the lines were
// already found not to prove the region bandless.
std::optional<RegionCut> vertical_cut(XYCutPage& page, std::span<const std::size_t> region, float valley_ratio,
                                      float min_gap, const VerticalExtent& extent, const LineMap* lines,
                                      bool proof_tried) {
  const std::size_t n = region.size();
  if (n == 0) return std::nullopt;
  const float y_min = extent.y_min;
  const float y_max = extent.y_max;
  const std::uint64_t size = cells_up(y_max - y_min);
  if (size > limits::MAX_PROJECTION_SIZE) {
    page.note_warning();
    LOG_WARN(kLogTarget,
             "XY-cut: vertical projection height {} exceeds MAX_PROJECTION_SIZE {}, skipping region (degenerate CTM?)",
             size, limits::MAX_PROJECTION_SIZE);
    return std::nullopt;
  }
  // Regions whose lines show there is no band pay for the profile as its
  // fill would, and build none.
  if (lines != nullptr && !proof_tried && lines->span_count() == n) {
    if (const auto proven = bandless_cells(page, *lines, y_min, size, valley_ratio, min_gap)) {
      page.charge(size + proven->cells);
      return std::nullopt;
    }
  }
  ProfileBuilder builder(size);
  const bool paid = builder.fill(page, region, [&](std::size_t i) {
    // cells_up is 0 for NaN and anything at most 0: no clamp to 0 first.
    const CellPair ends = cells_up_pair(page.top_and_y(i), y_min);
    // A cell holds the total width of text crossing that unit of height.
    return ProfileBuilder::Range{ends.second, std::min(size, ends.first), page.width(i)};
  });
  if (!paid) return std::nullopt;
  const auto gap = builder.widest_gap(valley_ratio, min_gap);
  if (!gap || min_gap > gap->width) return std::nullopt;
  const float split = (static_cast<float>(gap->start) + static_cast<float>(gap->end)) * 0.5f + y_min;
  // The parts are counted before they are listed: a band that leaves a
  // part too small then lists neither.
  const std::size_t upper = count_at_or_above(page, region, split, lines);
  const std::size_t lower = n - upper;
  const std::size_t least = n / 10;
  if (upper == 0 || lower == 0 || upper < least || lower < least) return std::nullopt;
  return split_by_y(page, region, split);
}

// The least y of the region `lines` maps, when its first line tells it
// without a pass over the rest: its key is the least, and keys keep the
// order of the y they round (NaN's 0 aside). A least y of 0 is left to the
// pass too, which takes the first zero of either sign in region order.
std::optional<float> least_y_of_first_line(const XYCutPage& page, const LineMap& lines) {
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const auto spans = lines.line_by_x(k);
    if (spans.empty()) continue;
    if (lines.key(k) == 0) return std::nullopt;
    float least = std::numeric_limits<float>::infinity();
    for (const std::size_t i : spans) least = least_of(least, page.box(i).y);
    if (least == 0.0f) return std::nullopt;
    return least;
  }
  return std::nullopt;
}

}  // namespace

std::optional<RegionCut> xycut_vertical_cut(XYCutPage& page, std::span<const std::size_t> region, float valley_ratio,
                                            float min_gap, const VerticalExtent& extent, const LineMap* lines) {
  return vertical_cut(page, region, valley_ratio, min_gap, extent, lines, false);
}

std::optional<RegionCut> xycut_vertical_cut(XYCutPage& page, std::span<const std::size_t> region, float valley_ratio,
                                            float min_gap, const LineMap& lines) {
  if (region.empty()) return std::nullopt;
  if (lines.of_page()) return vertical_cut(page, region, valley_ratio, min_gap, page.vertical_extent(), &lines, false);
  // Most regions the lines prove bandless need no pass for their extent:
  // the proof reads every top, and the least y is its first line's.
  bool proof_tried = false;
  if (lines.span_count() == region.size()) {
    if (const auto y_min = least_y_of_first_line(page, lines)) {
      if (const auto proven = bandless_cells(page, lines, *y_min, std::nullopt, valley_ratio, min_gap)) {
        page.charge(proven->size + proven->cells);
        return std::nullopt;
      }
      proof_tried = true;
    }
  }
  return vertical_cut(page, region, valley_ratio, min_gap, region_vertical_extent(page, region), &lines, proof_tried);
}

}  // namespace pdf_kolim::xycut
