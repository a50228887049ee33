#pragma once
// A total order on single-precision floats in which NaN is one value of
// its own, after every number. Raw `<` on floats that may be NaN is not a
// strict weak order and breaks sorts; every float sort of the layout code
// goes through this.
#include <bit>
#include <cmath>
#include <compare>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {

// Both NaN: equivalent; only `a` NaN: greater; only `b` NaN: less; else the
// numeric comparison (so -0.0 and 0.0 are equivalent). Ascending by v
// compares (v(a), v(b)) and puts NaN last; descending compares (v(b), v(a))
// and puts NaN first.
inline std::weak_ordering compare_f32_nan_greatest(float a, float b) {
  const bool a_nan = std::isnan(a);
  const bool b_nan = std::isnan(b);
  if (a_nan || b_nan) {
    if (a_nan == b_nan) return std::weak_ordering::equivalent;
    return a_nan ? std::weak_ordering::greater : std::weak_ordering::less;
  }
  if (a < b) return std::weak_ordering::less;
  if (b < a) return std::weak_ordering::greater;
  return std::weak_ordering::equivalent;
}

// The rank of a float's bits `u` (not NaN, not -0): negative values flip
// every bit, the others only the sign bit, one mask from the sign with no
// branch for either.
inline std::uint32_t f32_bits_rank(std::uint32_t u) {
  return u ^ (static_cast<std::uint32_t>(static_cast<std::int32_t>(u) >> 31) | 0x80000000u);
}

// compare_f32_nan_greatest(a, b) < 0, always inlined: sorts and walks read
// it per element, which g++ 12 otherwise may call out of line.
[[gnu::always_inline]] inline bool f32_less_nan_greatest(float a, float b) {
  return !std::isnan(a) && (std::isnan(b) || a < b);
}

// An unsigned key in the order above: rank(a) < rank(b) exactly when
// compare_f32_nan_greatest(a, b) is less, so sorts can compare integers.
// f32_nan_greatest_rank of a value known not to be NaN, without the test:
// adding +0 makes -0 +0.
inline std::uint32_t f32_rank_not_nan(float v) { return f32_bits_rank(std::bit_cast<std::uint32_t>(v + 0.0f)); }
// The float whose bits f32_bits_rank gives `rank`.
inline float f32_from_rank(std::uint32_t rank) {
  return std::bit_cast<float>(rank & 0x80000000u ? rank ^ 0x80000000u : ~rank);
}

inline std::uint32_t f32_nan_greatest_rank(float v) {
  if (std::isnan(v)) return 0xFFFFFFFFu;
  // -0.0 and 0.0 are one value: one addition instead of a test of the bits.
  return f32_rank_not_nan(v);
}

// std::fmin and std::fmax as the C library computes them (a NaN yields the
// other value, equal values the second), inlined: they are library calls.
inline float f32_min_ignoring_nan(float a, float b) { return std::isnan(a) ? b : std::isnan(b) ? a : a < b ? a : b; }
inline float f32_max_ignoring_nan(float a, float b) { return std::isnan(a) ? b : std::isnan(b) ? a : a > b ? a : b; }

// A box's running extent (least x and y, greatest right and top edge), each
// edge taken as f32_min_ignoring_nan and f32_max_ignoring_nan take it, bit
// for bit, the four in one step where SSE2 is there.
class F32BoxExtent {
 public:
  F32BoxExtent(float x0, float y0, float x1, float y1) {
#if defined(__SSE2__)
    // The greatest edges are kept negated: the least of the negations,
    // ties to the second alike, and a sign flip keeps any NaN's bits.
    lanes_ = _mm_xor_ps(_mm_setr_ps(x0, y0, x1, y1), kNegateHigh());
    nan_ = _mm_cmpunord_ps(lanes_, lanes_);
#else
    x0_ = x0, y0_ = y0, x1_ = x1, y1_ = y1;
#endif
  }
  void add(float x0, float y0, float x1, float y1) {
#if defined(__SSE2__)
    add_lanes(_mm_setr_ps(x0, y0, x1, y1));
#else
    x0_ = f32_min_ignoring_nan(x0_, x0), y0_ = f32_min_ignoring_nan(y0_, y0);
    x1_ = f32_max_ignoring_nan(x1_, x1), y1_ = f32_max_ignoring_nan(y1_, y1);
#endif
  }
  // The box of `xywh`, four floats side by side (x, y, width, height),
  // whose far edges are x + width and y + height: loaded at once rather
  // than gathered edge by edge.
  void add_box(const float* xywh) {
#if defined(__SSE2__)
    const __m128 v = _mm_loadu_ps(xywh);
    // Lanes 0 and 1 of the sum are x + width and y + height.
    const __m128 far = _mm_add_ps(v, _mm_movehl_ps(v, v));
    add_lanes(_mm_movelh_ps(v, far));
#else
    add(xywh[0], xywh[1], xywh[0] + xywh[2], xywh[1] + xywh[3]);
#endif
  }
  // add_box for a box with no NaN edge, into an extent started from edges
  // with none and taken by these adds alone: one least a box, without
  // add_lanes' steps for NaN. Whether a NaN edge was met, here or among the
  // starting edges, is kept (met_nan); then the extent is to be taken again
  // by add_box.
  void add_box_unless_nan(const float* xywh) {
#if defined(__SSE2__)
    const __m128 v = _mm_loadu_ps(xywh);
    const __m128 far = _mm_add_ps(v, _mm_movehl_ps(v, v));
    const __m128 edges = _mm_xor_ps(_mm_movelh_ps(v, far), kNegateHigh());
    nan_ = _mm_or_ps(nan_, _mm_cmpunord_ps(edges, edges));
    // minps keeps the second operand on a tie, as the helpers keep the
    // edge met.
    lanes_ = _mm_min_ps(lanes_, edges);
#else
    add_box(xywh);
#endif
  }
  bool met_nan() const {
#if defined(__SSE2__)
    return _mm_movemask_ps(nan_) != 0;
#else
    return false;
#endif
  }
  // x0, y0, x1, y1.
  void get(float& x0, float& y0, float& x1, float& y1) const {
#if defined(__SSE2__)
    alignas(16) float out[4];
    _mm_store_ps(out, _mm_xor_ps(lanes_, kNegateHigh()));
    x0 = out[0], y0 = out[1], x1 = out[2], y1 = out[3];
#else
    x0 = x0_, y0 = y0_, x1 = x1_, y1 = y1_;
#endif
  }

 private:
#if defined(__SSE2__)
  static __m128 kNegateHigh() { return _mm_setr_ps(0.0f, 0.0f, -0.0f, -0.0f); }
  __m128 nan_;  // NaN lanes among the starting edges and add_box_unless_nan's
  // x0, y0, x1, y1 in lanes 0 to 3.
  void add_lanes(__m128 edges) {
    const __m128 v = _mm_xor_ps(edges, kNegateHigh());
    // minps keeps the second operand unless the first is less: a NaN
    // edge met keeps the extent's, unless that is NaN too.
    const __m128 keep = _mm_and_ps(_mm_cmpunord_ps(v, v), _mm_cmpord_ps(lanes_, lanes_));
    lanes_ = _mm_min_ps(lanes_, _mm_or_ps(_mm_and_ps(keep, lanes_), _mm_andnot_ps(keep, v)));
  }
  __m128 lanes_;
#else
  float x0_, y0_, x1_, y1_;
#endif
};

}  // namespace platform
