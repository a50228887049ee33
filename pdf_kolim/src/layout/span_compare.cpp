/*
 * Decides which of two page elements is read first, and orders vertically written pages by
 * columns. Both comparators build span order keys and compare those, so rotation class and row
 * band outrank x; the column ordering uses box centres, widths and tops alone.
 */
#include "layout/span_compare.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numeric>

#include "layout/list_routines.h"
#include "platform/saturate.h"

namespace pdf_kolim {

std::int32_t rotation_class(float angle) {
  if (angle == 0.0f) return 0;
  if (!std::isfinite(angle)) return std::numeric_limits<std::int32_t>::max();
  float h = std::fmod(angle, 360.0f);
  // fmod keeps the angle's sign: -90 becomes 270 and lands in class 3.
  if (h < 0.0f) h = h + 360.0f;
  if (std::fabs(h) <= 0.5f || std::fabs(h - 360.0f) <= 0.5f) return 0;
  if (std::fabs(h - 90.0f) <= 0.5f) return 1;
  if (std::fabs(h - 180.0f) <= 0.5f) return 2;
  if (std::fabs(h - 270.0f) <= 0.5f) return 3;
  return 4 + platform::saturating_cast<std::int32_t>(h);
}

std::weak_ordering compare_spans_reading_order(float rotation_a, float y_a, float x_a, float rotation_b, float y_b,
                                               float x_b) {
  return compare_span_order_keys(span_order_key(rotation_a, y_a, x_a), span_order_key(rotation_b, y_b, x_b));
}

std::weak_ordering compare_positions_reading_order(float y_a, float x_a, float y_b, float x_b) {
  // The span comparison without rotation, then y itself.
  if (auto c = compare_span_order_keys(span_order_key(0, y_a, x_a), span_order_key(0, y_b, x_b)); c != 0) return c;
  // Reached only within one band at equal x: y 10 and 9.5 both round to band 3, and 10 goes first.
  return compare_f32_nan_greatest(y_b, y_a);
}

std::vector<TextSpan> order_spans_in_groups(std::vector<TextSpan> spans) {
  const std::size_t n = spans.size();
  if (n < 2) return spans;

  // Column threshold: the (upper) median of the widths, at least 1.
  std::vector<float> widths(n);
  std::vector<float> centre(n);
  std::vector<float> top(n);
  for (std::size_t i = 0; i < n; ++i) {
    const Rect& b = spans[i].bbox;
    // A NaN among the widths would break the strict weak order nth_element needs.
    widths[i] = std::isnan(b.width) ? 1.0f : std::max(b.width, 1.0f);
    centre[i] = b.x + 0.5f * b.width;
    top[i] = b.y;
  }
  std::nth_element(widths.begin(), widths.begin() + static_cast<std::ptrdiff_t>(n / 2), widths.end());
  const float threshold = std::max(widths[n / 2], 1.0f);

  // Rightmost centre first (a NaN centre first).
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return compare_f32_nan_greatest(centre[b], centre[a]) < 0;
  });

  // A drop of more than the threshold (or a NaN step) opens the next column.
  std::vector<std::uint32_t> column(n, 0);
  std::uint32_t current = 0;
  // Steps run between neighbours, not from the column's first centre: with threshold 30, centres
  // 100, 75, 50, 10 give columns 0, 0, 0, 1, though the first three span 50.
  for (std::size_t k = 1; k < n; ++k) {
    const float step = centre[order[k - 1]] - centre[order[k]];
    if (std::isnan(step) || step > threshold) ++current;
    column[order[k]] = current;
  }

  // Equal tops within a column keep the first sort's order, rightmost centre first, then list
  // order.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (column[a] != column[b]) return column[a] < column[b];
    return compare_f32_nan_greatest(top[b], top[a]) < 0;
  });
  return apply_permutation(std::move(spans), order);
}

}  // namespace pdf_kolim
