#include "pipeline/reading_order/xycut/leaf_order.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "layout/line_keys.h"
#include "layout/sorting/short_stable_sort.h"
#include "layout/span_compare.h"
#include "platform/float_order.h"

namespace pdf_kolim::xycut {

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

// The least and greatest of some values, as running bounds, each taken in
// one instruction on the value as it is loaded. A NaN is kept only until a
// number follows it: a line that may hold one (key 0) has its y checked
// one by one as its band closes.
struct Bounds {
  float least = kInf;
  float greatest = -kInf;

  void take(float v) {
    least = least < v ? least : v;
    greatest = greatest > v ? greatest : v;
  }
};

// Each span's top, for a band whose spans' heights differ.
[[gnu::noinline]] Bounds each_top(const SpanPlacements& placements, const std::size_t* first, const std::size_t* last) {
  Bounds tops;
  for (const std::size_t* i = first; i != last; ++i) tops.take(placements[*i].bbox.y + effective_height(placements[*i]));
  return tops;
}

// A band's tops: its bottoms `y` raised by the height its spans share
// (adding one number keeps their order), when `other_heights` holds no
// other height's bits, else each span's.
[[gnu::always_inline]] inline Bounds band_tops(const SpanPlacements& placements, const Bounds& y,
                                               std::uint32_t height_bits, std::uint32_t other_heights,
                                               const std::size_t* first, const std::size_t* last) {
  const auto height = std::bit_cast<float>(height_bits);
  if (other_heights == 0 && positive_finite(height)) [[likely]]
    return {y.least + height, y.greatest + height};
  return each_top(placements, first, last);
}

// The spans from `first` to `middle`, in x order, and those from there to
// `last`, a line in strict x order, merged by x, the first run's before the
// line's at equal x (their lines lie higher). False, with nothing moved, for a second
// run too long to hold aside.
[[gnu::noinline]] bool merge_lines(const XYCutPage& page, std::size_t* first, std::size_t* middle, std::size_t* last) {
  constexpr std::size_t kHeld = 64;
  std::size_t held[kHeld];
  const auto count = static_cast<std::size_t>(last - middle);
  if (count > kHeld) return false;
  // A line is a few spans: a call to copy them costs more than the copy.
  for (std::size_t k = 0; k < count; ++k) held[k] = middle[k];
  std::size_t* left = middle;
  std::size_t* right = held + count;
  std::size_t* to = last;
  while (right != held) {
    if (left != first && page.x_rank(left[-1]) > page.x_rank(right[-1])) {
      *--to = *--left;
    } else {
      *--to = *--right;
    }
  }
  return true;
}

// Whether every span of a band lies in it: each y finite (told by its
// line's key but for `unsure_y`), and of the band's own (told by the
// key but for `unsure_band`; bands ascend with y, so the least and the
// greatest y tell).
[[gnu::noinline]] bool lies_in_band(const SpanPlacements& placements, std::int32_t band, const Bounds& y,
                                    bool unsure_y, const std::size_t* first, const std::size_t* last) {
  if (unsure_y)
    for (const std::size_t* i = first; i != last; ++i)
      if (!std::isfinite(placements[*i].bbox.y)) return false;
  return row_band(y.least) == band && row_band(y.greatest) == band;
}

// Higher y first, equal x and y in list order: as the line-key sort puts
// its ties in order once its words are sorted (-0 and +0 one y).
[[gnu::noinline]] void sort_band(const SpanPlacements& placements, std::size_t* first, std::size_t* last) {
  stable_sort_short_by_key(first, first + 1, last, [placements](std::size_t i) {
    const SpanPlacement& p = placements[i];
    return std::uint64_t{p.x_rank} << 32 | ~platform::f32_rank_not_nan(p.bbox.y);
  });
}

// A key that is a multiple of 3 tells the band of each y of its line:
// y lies within half a unit of it, and y / 3 within a sixth (and the
// division's error, under 2^22, within a twelfth) of key / 3. Only a key
// of 0 may hold NaN, and only a saturated one an infinity.
bool key_tells_band(std::int32_t key) { return key != 0 && key % 3 == 0 && key > -(1 << 22) && key < (1 << 22); }

// A placement's height, font size, angle and x rank, which lie side by
// side, read as one.
using Lanes = std::uint32_t __attribute__((vector_size(4 * sizeof(std::uint32_t))));
static_assert(offsetof(SpanPlacement, bbox) + offsetof(Rect, height) + sizeof(float) ==
                      offsetof(SpanPlacement, font_size) &&
                  offsetof(SpanPlacement, rotation_degrees) == offsetof(SpanPlacement, font_size) + sizeof(float) &&
                  offsetof(SpanPlacement, x_rank) == offsetof(SpanPlacement, rotation_degrees) + sizeof(float),
              "a placement's height, size, angle and rank are read as one");
Lanes lanes_of(const SpanPlacement& p) {
  Lanes v;
  std::memcpy(&v, &p.bbox.height, sizeof v);
  return v;
}

// What both orders need: a region of at most kBandedWalkMost spans, one
// at least, all of them the map's.
bool walkable(std::span<const std::size_t> region, const LineMap& lines) {
  const std::size_t n = region.size();
  return n != 0 && n <= kBandedWalkMost && lines.span_count() == n;
}

bool walked_order(const XYCutPage& page, std::span<const std::size_t> region, const LineMap& lines,
                  std::size_t* out);

// The walk below where each line's key tells its band, every span is
// upright, of its line's first span's height and with an x rank of its
// own, and the lines stand apart by what the keys and the lines' heights
// alone show: each y lies within half a unit of its key (a unit is taken,
// slack for the rounding of the bounds below), so a line's least
// bottom is at least its key less one and its least top at least that
// plus its height, its greatest at most the key plus one and that plus
// its height, and a float sum or difference of bounds bounds the walk's
// own. Keys that far apart lie in bands of their own, so each band's
// spans are its line's by x, as the walk places them, and the walk would
// take the same path. False, with the places undecided, where a line is
// not such: the walk decides. The caller's guard (n > 0 spans, all of
// them the map's) leaves at least one line.
bool plain_lines_order(const XYCutPage& page, std::span<const std::size_t> region, const LineMap& lines,
                       std::size_t* out) {
  std::size_t* placed = out;
  float above_y = kInf;
  float above_top = kInf;
  // Over all lines, told once at the end: the bits of heights other than
  // their line's first span's and of angles (but the sign), in lanes 0
  // and 2; and in lane 3 of the other, all ones where a span's x rank is
  // the one before's in its line.
  Lanes odd = {};
  Lanes ties = {};
  for (std::size_t k = lines.size(); k-- > 0;) {
    const std::int32_t key = lines.key(k);
    if (!key_tells_band(key)) return false;
    const std::span<const std::size_t> line = lines.line_by_x(k);
    const SpanPlacement& front = page.placement(line.front());
    const float height = front.bbox.height;
    if (!positive_finite(height)) return false;
    const auto low = static_cast<float>(key - 1);
    const auto high = static_cast<float>(key + 1);
    if (!(above_y - high > kLineJoinDistance && above_top - (high + height) > kLineJoinDistance)) return false;
    above_y = low;
    above_top = low + height;
    const Lanes like = {std::bit_cast<std::uint32_t>(height), 0, 0, 0};
    // The lanes before the first span's: no rank of theirs is its own.
    Lanes before = lanes_of(front) + Lanes{0, 0, 0, 1};
    for (const std::size_t i : line) {
      const Lanes lanes = lanes_of(page.placement(i));
      odd |= lanes ^ like;
      ties |= lanes == before;
      before = lanes;
      *placed++ = i;
    }
  }
  if ((odd[0] | odd[2] << 1 | ties[3]) != 0) return false;
  // The bands of the highest and lowest lines, and the band the walk's
  // line words are counted from.
  const std::int64_t highest_band = lines.key(lines.size() - 1) / 3;
  const std::int64_t lowest_band = lines.key(0) / 3;
  const std::int64_t first_band = row_band(page.box(region[0]).y);
  return highest_band - first_band <= kBandedBandsAbove && first_band - lowest_band <= kBandedBandsBelow;
}

}  // namespace

bool banded_order_from_lines(const XYCutPage& page, std::span<const std::size_t> region, const LineMap& lines,
                             std::size_t* out) {
  if (!walkable(region, lines)) return false;
  return plain_lines_order(page, region, lines, out) || walked_order(page, region, lines, out);
}

bool banded_order_plain(const XYCutPage& page, std::span<const std::size_t> region, const LineMap& lines,
                        std::size_t* out) {
  return walkable(region, lines) && plain_lines_order(page, region, lines, out);
}

bool banded_order_walked(const XYCutPage& page, std::span<const std::size_t> region, const LineMap& lines,
                         std::size_t* out) {
  return walkable(region, lines) && walked_order(page, region, lines, out);
}

namespace {

bool walked_order(const XYCutPage& page, std::span<const std::size_t> region, const LineMap& lines,
                  std::size_t* out) {
  const SpanPlacements placements = page.placements();
  std::size_t* placed = out;
  // The band the walk's line words are counted from.
  const std::int64_t first_band = row_band(page.box(region[0]).y);
  std::int32_t highest_band = 0;
  // The band being gathered: its first span's place, its bottoms, the
  // first span's height and the bits of other heights, and what is known
  // of it (kUnsureBand: some line's key does not tell its band; kUnsureY:
  // some line's y may be NaN or infinite; kUnsorted: its spans need a sort
  // by x and y, for a tie in x or a joining line too long to merge).
  constexpr std::uint32_t kUnsureBand = 1;
  constexpr std::uint32_t kUnsureY = 2;
  constexpr std::uint32_t kUnsorted = 4;
  std::int32_t band = 0;
  std::size_t* band_first = out;
  Bounds band_y;
  std::uint32_t height_bits = 0;
  std::uint32_t other_heights = 0;
  std::uint32_t known = 0;
  // The least bottom and top of the band above.
  float above_y = kInf;
  float above_top = kInf;
  // A band is closed once its lines are placed: it must stand apart from
  // the band above, each pair of their spans then lying further apart
  // still (a float difference only grows as its operands part; an
  // infinite top fails), and its spans must lie in it.
  const auto close_band = [&] [[gnu::always_inline]] () {
    const Bounds tops = band_tops(placements, band_y, height_bits, other_heights, band_first, placed);
    if (!(above_y - band_y.greatest > kLineJoinDistance && above_top - tops.greatest > kLineJoinDistance)) return false;
    if (known != 0) [[unlikely]] {
      if ((known & kUnsureBand) != 0 &&
          !lies_in_band(placements, band, band_y, (known & kUnsureY) != 0, band_first, placed))
        return false;
      if ((known & kUnsorted) != 0) sort_band(placements, band_first, placed);
    }
    above_y = band_y.least;
    above_top = tops.least;
    return true;
  };
  // Lines in descending key order: their spans' y descend with them, and
  // so do their bands.
  for (std::size_t k = lines.size(); k-- > 0;) {
    const std::span<const std::size_t> line = lines.line_by_x(k);
    if (line.empty()) [[unlikely]]
      continue;
    const SpanPlacement& front = placements[line.front()];
    // Where the key does not tell the band, the first span's band is taken
    // and the band's bounds checked as it closes.
    const std::int32_t key = lines.key(k);
    const bool key_tells = key_tells_band(key);
    const std::int32_t line_band = key_tells ? key / 3 : row_band(front.bbox.y);
    std::size_t* const line_first = placed;
    const bool joins = placed != out && line_band == band;
    if (!joins) {
      if (placed == out) {
        highest_band = line_band;
      } else if (!close_band()) {
        return false;
      }
      band = line_band;
      band_first = placed;
      band_y = {};
      height_bits = std::bit_cast<std::uint32_t>(front.bbox.height);
      other_heights = 0;
      known = 0;
    }
    if (!key_tells) [[unlikely]]
      known |= kUnsureBand | (key == 0 || key == std::numeric_limits<std::int32_t>::max() ||
                                      key == std::numeric_limits<std::int32_t>::min()
                                  ? kUnsureY
                                  : 0);
    // Angles' bits, other heights' and whether two spans tie in x.
    std::uint32_t turned = 0;
    std::uint32_t heights = other_heights;
    bool tie = false;
    std::uint32_t rank_before = front.x_rank + 1;
    Bounds y = band_y;
    for (const std::size_t i : line) {
      const SpanPlacement& p = placements[i];
      y.take(p.bbox.y);
      heights |= std::bit_cast<std::uint32_t>(p.bbox.height) ^ height_bits;
      turned |= std::bit_cast<std::uint32_t>(p.rotation_degrees);
      tie |= p.x_rank == rank_before;
      rank_before = p.x_rank;
      *placed++ = i;
    }
    // Upright: an angle of +0 or -0.
    if (turned << 1 != 0) return false;
    band_y = y;
    other_heights = heights;
    // A line joining a band is merged into it by x, unless a tie in x, or
    // a line too long to hold aside, leaves the band to be sorted by x and
    // y as it closes.
    if (tie) [[unlikely]]
      known |= kUnsorted;
    if (joins && (known & kUnsorted) == 0 && !merge_lines(page, band_first, line_first, placed))
      known |= kUnsorted;
  }
  if (!close_band()) return false;
  return highest_band - first_band <= kBandedBandsAbove && first_band - band <= kBandedBandsBelow;
}

}  // namespace

}  // namespace pdf_kolim::xycut
