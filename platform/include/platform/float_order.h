#pragma once
// A total order on single-precision floats in which NaN is one value of
// its own, after every number. Raw `<` on floats that may be NaN is not a
// strict weak order and breaks sorts; every float sort of the layout code
// goes through this.
#include <bit>
#include <cmath>
#include <compare>
#include <cstdint>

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

// An unsigned key in the order above: rank(a) < rank(b) exactly when
// compare_f32_nan_greatest(a, b) is less, so sorts can compare integers.
inline std::uint32_t f32_nan_greatest_rank(float v) {
  if (std::isnan(v)) return 0xFFFFFFFFu;
  auto u = std::bit_cast<std::uint32_t>(v);
  if (u == 0x80000000u) u = 0;  // -0.0 and 0.0 are one value
  // Negative values flip every bit, the others only the sign bit: one
  // mask from the sign, with no branch for either.
  return u ^ (static_cast<std::uint32_t>(static_cast<std::int32_t>(u) >> 31) | 0x80000000u);
}

// std::fmin and std::fmax as the C library computes them (a NaN yields the
// other value, equal values the second), inlined: they are library calls.
inline float f32_min_ignoring_nan(float a, float b) { return std::isnan(a) ? b : std::isnan(b) ? a : a < b ? a : b; }
inline float f32_max_ignoring_nan(float a, float b) { return std::isnan(a) ? b : std::isnan(b) ? a : a > b ? a : b; }

}  // namespace platform
