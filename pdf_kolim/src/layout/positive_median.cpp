#include "layout/positive_median.h"

#include <algorithm>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pdf_kolim {

float upper_median_of_positive(std::span<float> values) {
  const std::size_t n = values.size();
  const std::size_t mid = n / 2;
  const float* v = values.data();
  // The first value, the first other one, and how many of the list are the
  // first: a third value ends the count. Four values at a time while a
  // block holds no third one (the values compare equal exactly when they
  // are one value, none being NaN); a block that does is left to the walk
  // one value at a time, which stops at it.
  const float a = v[0];
  float b = a;
  std::size_t k = 1, as = 1;
#if defined(__SSE2__)
  const __m128 all_a = _mm_set1_ps(a);
  while (n - k >= 4 && _mm_movemask_ps(_mm_cmpeq_ps(_mm_loadu_ps(v + k), all_a)) == 0xF) k += 4;
#endif
  while (k < n && v[k] == a) ++k;
  as = k;
  if (k < n) {
    b = v[k++];
#if defined(__SSE2__)
    // How many of a block's four lanes are marked.
    constexpr unsigned char kMarked[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
    const __m128 all_b = _mm_set1_ps(b);
    while (n - k >= 4) {
      const __m128 block = _mm_loadu_ps(v + k);
      const int is_a = _mm_movemask_ps(_mm_cmpeq_ps(block, all_a));
      if ((is_a | _mm_movemask_ps(_mm_cmpeq_ps(block, all_b))) != 0xF) break;
      as += kMarked[is_a];
      k += 4;
    }
#endif
    for (; k < n; ++k) {
      if (v[k] == a) ++as;
      else if (v[k] != b) break;
    }
  }
  if (k == n) {
    // Sorted, the lesser value's copies come first.
    const bool a_first = a < b;
    const std::size_t first = a_first ? as : n - as;
    return mid < first ? (a_first ? a : b) : (a_first ? b : a);
  }
  const auto at = values.begin() + static_cast<std::ptrdiff_t>(mid);
  std::nth_element(values.begin(), at, values.end());
  return *at;
}

}  // namespace pdf_kolim
