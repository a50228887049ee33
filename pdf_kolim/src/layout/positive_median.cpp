#include "layout/positive_median.h"

#include <algorithm>
#include <cstddef>

namespace pdf_kolim {

float upper_median_of_positive(std::span<float> values) {
  const std::size_t n = values.size();
  const std::size_t mid = n / 2;
  // The first value, the first other one, and how many of the list are the
  // first: a third value ends the count.
  const float a = values[0];
  float b = a;
  std::size_t k = 1, as = 1;
  while (k < n && values[k] == a) ++k;
  as = k;
  if (k < n) {
    b = values[k++];
    for (; k < n; ++k) {
      const float v = values[k];
      if (v == a) ++as;
      else if (v != b) break;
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
