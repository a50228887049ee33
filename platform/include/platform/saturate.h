#pragma once
// Floating-point to integer conversion that never invokes undefined
// behaviour: NaN gives 0, values past the target range give its limits,
// everything else is truncated toward zero.
#include <cmath>
#include <concepts>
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

}  // namespace platform
