#pragma once
// What the XY-cut stages read of a page: the spans, their character counts
// worked out once, and the budget of projection cells one ordering may
// fill.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "layout/line_keys.h"
#include "pdf_kolim/limits.h"
#include "pdf_kolim/text_span.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pdf_kolim::xycut {

#if defined(__SSE2__)
// The two floats (or 32-bit values) at `p` in lanes 0 and 1, the others
// 0, loaded as one.
[[gnu::always_inline]] inline __m128 pair_lanes(const void* p) {
  return _mm_castsi128_ps(_mm_loadl_epi64(static_cast<const __m128i*>(p)));
}
// The two at `a` in lanes 0 and 1 and the two at `b` in lanes 2 and 3: two
// loads, where four lanes one by one take one and an insert each.
[[gnu::always_inline]] inline __m128 two_pairs(const void* a, const void* b) {
  return _mm_loadh_pi(pair_lanes(a), static_cast<const __m64*>(b));
}

// The facts of four spans, lane j span j's: what a column profile reads of
// each, gathered a block at a time.
struct FourSpans {
  __m128 text_end;
  __m128 x;
  __m128 right;
  __m128 top;
  __m128 y;
  // Lanes of all ones for spans of fewer than two non-blank characters.
  __m128i few_chars;
};
#endif

inline constexpr auto kLogTarget = "pdf_kolim::pipeline::reading_order::xycut";

struct TextCounts {
  std::uint64_t non_blank = 0;  // characters that are not White_Space
  std::uint64_t chars = 0;      // Unicode scalar values
  bool has_letter = false;      // an ASCII letter or an Alphabetic character
};
TextCounts count_text(std::string_view text);

// The least y and greatest top over a region, running bounds in region
// order from +inf and -inf that pass over NaN.
struct VerticalExtent {
  float y_min = 0;
  float y_max = 0;
};

inline float estimated_text_end(const Rect& b, float size, std::uint64_t count);

// The storage a thread lends its pages' facts.
struct FactsStore;

class XYCutPage {
 public:
  explicit XYCutPage(std::span<const TextSpan> spans,
                     std::uint64_t cell_budget = limits::kXYCutProjectionCellBudget);

  std::span<const TextSpan> spans() const { return spans_; }
  const TextSpan& span(std::size_t i) const { return spans_[i]; }
  TextCounts counts(std::size_t i) const {
    const Facts& f = facts_[i];
    return {f.non_blank, f.chars, f.has_letter};
  }
  // The span's box, font size and angle, copied side by side: the stages
  // read them pass after pass, and the spans themselves lie far apart.
  const Rect& box(std::size_t i) const { return facts_[i].placement.bbox; }
  float font_size(std::size_t i) const { return facts_[i].placement.font_size; }
  // The span's box, font size, angle and x rank as one.
  const SpanPlacement& placement(std::size_t i) const { return facts_[i].placement; }
  // Every span's box, font size, angle and x rank, for the line order of a
  // leaf.
  SpanPlacements placements() const {
    return {reinterpret_cast<const std::byte*>(facts_.get()) + offsetof(Facts, placement), sizeof(Facts)};
  }
  // line_key(y) with its sign bit flipped, so that keys order as unsigned.
  std::uint32_t line_key_bits(std::size_t i) const { return line_keys_[i]; }
  // The same for every span in page order, with their least and greatest:
  // the page's line map reads them as they stand.
  std::span<const std::uint32_t> page_line_key_bits() const { return {line_keys_, spans_.size()}; }
  std::uint32_t least_line_key_bits() const { return least_key_; }
  std::uint32_t greatest_line_key_bits() const { return greatest_key_; }
  // 0, 1, ..., n - 1: the page as a region, its spans in page order.
  std::span<const std::size_t> places() const { return {places_, spans_.size()}; }
  // Room for a list of places and a byte a span, in the page's storage, for
  // the partition's lists while it runs (one partition of the page at a
  // time): neither is cleared.
  std::size_t* place_room() { return place_room_; }
  std::span<std::uint8_t> byte_room() { return {byte_room_, spans_.size()}; }
  // The least x and the greatest right edge over the page in page order,
  // running bounds from +inf and -inf that pass over NaN.
  float least_x() const { return least_x_; }
  float greatest_right() const { return greatest_right_; }
  // The least y and the greatest top the same way.
  const VerticalExtent& vertical_extent() const { return vertical_extent_; }
  // platform::f32_nan_greatest_rank(x): x order as an integer.
  std::uint32_t x_rank(std::size_t i) const { return facts_[i].placement.x_rank; }
  // Edges and extents as the stages compute them: right = x + width,
  // top = y + height, width = right - x, height = top - y.
  float right(std::size_t i) const { return facts_[i].right; }
  float top(std::size_t i) const { return facts_[i].top; }
  float width(std::size_t i) const { return facts_[i].right - facts_[i].placement.bbox.x; }
  float height(std::size_t i) const { return facts_[i].top - facts_[i].placement.bbox.y; }
  // estimated_text_end and clipped_text_end of the span's non-blank
  // characters (at least one); the first is worked out when asked.
  float estimated_end(std::size_t i) const {
    const Facts& f = facts_[i];
    return estimated_text_end(f.placement.bbox, f.placement.font_size, std::max<std::uint64_t>(f.non_blank, 1));
  }
  float text_end(std::size_t i) const { return facts_[i].text_end; }
  // text_end and then x, and top and then y, side by side: a profile's
  // fill loads each pair as one (cells_up_pair).
  const float* text_end_and_x(std::size_t i) const { return &facts_[i].text_end; }
  const float* top_and_y(std::size_t i) const { return &facts_[i].top; }
  // The right edge and then the top, side by side, for loads of both.
  const float* right_and_top(std::size_t i) const { return &facts_[i].right; }
#if defined(__SSE2__)
  // The facts of spans at[0] to at[3], as a few loads of each span's: its
  // text end and x, its right edge, top and y, and its count.
  FourSpans four(const std::size_t* at) const {
    const Facts* const f0 = &facts_[at[0]];
    const Facts* const f1 = &facts_[at[1]];
    const Facts* const f2 = &facts_[at[2]];
    const Facts* const f3 = &facts_[at[3]];
    const __m128 ends01 = two_pairs(&f0->text_end, &f1->text_end);
    const __m128 ends23 = two_pairs(&f2->text_end, &f3->text_end);
    const __m128 q0 = _mm_loadu_ps(&f0->right);
    const __m128 q1 = _mm_loadu_ps(&f1->right);
    const __m128 q2 = _mm_loadu_ps(&f2->right);
    const __m128 q3 = _mm_loadu_ps(&f3->right);
    const __m128 rt01 = _mm_unpacklo_ps(q0, q1);
    const __m128 rt23 = _mm_unpacklo_ps(q2, q3);
    const __m128 y01 = _mm_unpackhi_ps(q0, q1);
    const __m128 y23 = _mm_unpackhi_ps(q2, q3);
    // A count below 2 has no bit of its low half set but the lowest, and
    // none of its high half.
    const __m128i below_two = _mm_set_epi32(-1, -2, -1, -2);
    const __m128i counts01 = _mm_castps_si128(two_pairs(&f0->non_blank, &f1->non_blank));
    const __m128i counts23 = _mm_castps_si128(two_pairs(&f2->non_blank, &f3->non_blank));
    const __m128 zero01 = _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(below_two, counts01), _mm_setzero_si128()));
    const __m128 zero23 = _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(below_two, counts23), _mm_setzero_si128()));
    const __m128 few = _mm_and_ps(_mm_shuffle_ps(zero01, zero23, _MM_SHUFFLE(2, 0, 2, 0)),
                                  _mm_shuffle_ps(zero01, zero23, _MM_SHUFFLE(3, 1, 3, 1)));
    return FourSpans{_mm_shuffle_ps(ends01, ends23, _MM_SHUFFLE(2, 0, 2, 0)),
                     _mm_shuffle_ps(ends01, ends23, _MM_SHUFFLE(3, 1, 3, 1)),
                     _mm_movelh_ps(rt01, rt23),
                     _mm_movehl_ps(rt23, rt01),
                     _mm_movelh_ps(y01, y23),
                     _mm_castps_si128(few)};
  }
#endif
  // row_band(y), worked out for every span the first time a column cut
  // asks: only column cuts read it, several times per span.
  std::int32_t row_band_of(std::size_t i) const {
    if (!bands_filled_) fill_row_bands();
    return row_bands_[i];
  }
  // The place of the span's row band among the page's distinct bands in
  // ascending order, and how many there are: the column cut groups a
  // region by band through these, without a sort, when the region is not
  // much smaller than the page's count of bands.
  std::uint32_t band_rank(std::size_t i) const {
    if (!bands_filled_) fill_row_bands();
    return band_ranks_[i];
  }
  // band_rank of every span: loops that store bytes read them through
  // this, as a byte store may alias the page's own lists and makes the
  // compiler reload them and test them for the first fill again.
  std::span<const std::uint32_t> band_ranks() const {
    if (!bands_filled_) fill_row_bands();
    return band_ranks_;
  }
  std::uint32_t band_count() const {
    if (!bands_filled_) fill_row_bands();
    return band_count_;
  }

  // Takes `cells` from the budget. When fewer are left the budget is spent
  // (one warning per page) and the caller builds nothing.
  bool charge(std::uint64_t cells);
  bool spent() const { return spent_; }
  // Cells the budget still holds.
  std::uint64_t budget_left() const { return spent_ ? 0 : left_; }
  // Set with every warning the cut logs of the page: an order reused
  // instead of cut again would not log it again.
  void note_warning() { warned_ = true; }
  bool warned() const { return warned_; }

 private:
  // The counts' fields one by one: as a TextCounts, its padding would
  // leave no room for the angle. The ends of each profile's range lie
  // side by side, so that its fill loads them as one pair: the text end
  // just before the box's x, and a copy of y just after the top (the
  // right edge stays beside the top: both are worked out as one pair).
  // The estimated end, read only for overlapping boxes, is worked out
  // when asked, which leaves room for the copy.
  struct Facts {
    float text_end;
    SpanPlacement placement;
    float right;
    float top;
    float y;
    bool has_letter;
    std::uint64_t non_blank;
    std::uint64_t chars;
  };
  // Every stage indexes the facts span by span: a power-of-two entry is
  // found with one shift, where 60 or 72 bytes take two or three steps.
  static_assert(sizeof(Facts) == 64, "keep a span's facts 64 bytes: derive a new one from them, or widen to 128");
  static_assert(offsetof(Facts, placement) + offsetof(SpanPlacement, bbox) + offsetof(Rect, x) ==
                    offsetof(Facts, text_end) + sizeof(float),
                "the column cut loads the text end and x as one pair");
  static_assert(offsetof(Facts, y) == offsetof(Facts, top) + sizeof(float),
                "the band cut loads the top and y as one pair");
  static_assert(offsetof(Facts, top) == offsetof(Facts, right) + sizeof(float) &&
                    offsetof(Facts, y) == offsetof(Facts, top) + sizeof(float) &&
                    offsetof(Facts, has_letter) == offsetof(Facts, y) + sizeof(float),
                "four() loads the right edge, top and y as one, with the flags after them");
  static_assert(offsetof(Facts, non_blank) >= offsetof(Facts, right) + 4 * sizeof(float),
                "the constructor stores the right edge, top, y and letter flag as one, the flag's padding zeroed");
  // Raw storage: the constructor writes every field of every entry, and
  // the members' default values would cost a clearing pass first. The
  // block a thread keeps between pages, taken whole, or a new one: a
  // page's lists are sized alike page after page.
  struct ReleaseFacts {
    std::size_t room;  // the block's bytes; value-initialised in an empty owner
    void operator()(Facts* facts) const;
  };
  std::span<const TextSpan> spans_;
  std::unique_ptr<Facts[], ReleaseFacts> facts_;
  // In the facts' storage, after them: the places, the line keys, and
  // room for the row bands and their keys, filled when first asked, and
  // for the partition's lists.
  std::size_t* places_ = nullptr;
  std::uint32_t* line_keys_ = nullptr;
  std::uint32_t least_key_ = 0;
  std::uint32_t greatest_key_ = 0;
  float least_x_ = 0;
  float greatest_right_ = 0;
  VerticalExtent vertical_extent_;
  void fill_line_keys();
  std::int32_t* row_bands_ = nullptr;
  std::uint32_t* band_keys_ = nullptr;
  std::size_t* place_room_ = nullptr;
  std::uint8_t* byte_room_ = nullptr;
  mutable bool bands_filled_ = false;
  mutable std::vector<std::uint32_t> band_ranks_;
  mutable std::uint32_t band_count_ = 0;
  void fill_row_bands() const;
  std::uint64_t budget_;
  std::uint64_t left_;
  bool spent_ = false;
  bool warned_ = false;
};

// A running least or greatest taken on by `b`, NaN ignored: b when it is
// less (greater), else the running value. A NaN b fails the comparison,
// so a running value that starts as a number stays one, and for it this
// is min_of (max_of) without its test of the running value.
inline float least_of(float least, float b) { return b < least ? b : least; }
inline float greatest_of(float greatest, float b) { return b > greatest ? b : greatest; }

// The minimum and maximum of two floats, a NaN operand ignored (inline:
// the library calls cost more than the comparisons).
inline float min_of(float a, float b) {
  if (std::isnan(a) && !std::isnan(b)) return b;
  return least_of(a, b);
}
inline float max_of(float a, float b) {
  if (std::isnan(a) && !std::isnan(b)) return b;
  return greatest_of(a, b);
}

// Where `count` characters of a span with box `b` and font size `size`
// would end at the least assumed width per character (0.45 of the font
// size, at least 2.5 units).
inline float estimated_text_end(const Rect& b, float size, std::uint64_t count) {
  // max_of(0.45 x size, 2.5): a running greatest from 2.5, a number.
  // Counts are far below 2^63: converted as signed, one instruction where
  // the unsigned conversion tests the top bit first.
  return b.x + static_cast<float>(static_cast<std::int64_t>(count)) * greatest_of(2.5f, 0.45f * size);
}
inline float estimated_text_end(const TextSpan& span, std::uint64_t count) {
  return estimated_text_end(span.bbox, span.font_size, count);
}
// The same, never past the span's right edge.
inline float clipped_text_end(const Rect& b, float size, std::uint64_t count) {
  return min_of(estimated_text_end(b, size, count), b.x + b.width);
}
inline float clipped_text_end(const TextSpan& span, std::uint64_t count) {
  return clipped_text_end(span.bbox, span.font_size, count);
}

}  // namespace pdf_kolim::xycut
