#pragma once
// Floating-point to integer conversion that never invokes undefined
// behaviour: NaN gives 0, values past the target range give its limits,
// everything else is truncated toward zero.
#include <cfloat>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>

namespace platform {

template <std::integral Int, std::floating_point F>
constexpr Int saturating_cast(F value) {
  if (std::isnan(value)) return 0;
  // The limits as F may round outward, so compare with >= / <= on them.
  constexpr F lo = static_cast<F>(std::numeric_limits<Int>::min());
  constexpr F hi = static_cast<F>(std::numeric_limits<Int>::max());
  if (value <= lo) return std::numeric_limits<Int>::min();
  if (value >= hi) return std::numeric_limits<Int>::max();
  return static_cast<Int>(value);
}

// From this magnitude up every float is a whole number.
inline constexpr float kWholeFloatsFrom = 8388608.0f;
// The largest float below a half: added with a value's sign before a
// truncation it rounds halves away from zero (see round_saturating_i32).
inline constexpr float kNearHalf = 0.49999997f;

// saturating_cast<std::int32_t>(std::round(value)), halves away from zero,
// without the library call for the values below 2^23 that layout keys
// round (above it every float is a whole number already).
static_assert(FLT_EVAL_METHOD == 0, "round_saturating_i32's near-half add must round in float");
inline std::int32_t round_saturating_i32(float value) {
  if (!(std::fabs(value) < kWholeFloatsFrom)) return saturating_cast<std::int32_t>(std::round(value));
  // The largest float below a half, added with the value's sign, carries
  // every value of a half or more past the next whole number and no other
  // (checked for every float, in round-to-nearest float arithmetic: a sum
  // held wider would not round its ties up), then truncates: one add where the fraction
  // taken and tested against both halves made a chain three times longer,
  // which every line key and row band waits on.
  return static_cast<std::int32_t>(value + std::copysign(kNearHalf, value));
}

// saturating_cast<std::int32_t>(std::floor(value)) without the library call
// below 2^23 likewise.
inline std::int32_t floor_saturating_i32(float value) {
  if (!(std::fabs(value) < kWholeFloatsFrom)) return saturating_cast<std::int32_t>(std::floor(value));
  const auto whole = static_cast<std::int32_t>(value);  // toward zero
  return static_cast<float>(whole) > value ? whole - 1 : whole;
}

}  // namespace platform
