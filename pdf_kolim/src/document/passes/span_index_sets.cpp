#include "document/passes/span_index_sets.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "document/spans/span_text.h"
#include "platform/float_order.h"

namespace pdf_kolim {

void sort_span_indices_by_position(std::vector<std::size_t>& indices, std::span<const TextSpan> spans) {
  std::vector<std::pair<float, float>> keys(spans.size());  // only the listed entries are read
  for (const std::size_t i : indices) {
    const Rect& b = spans::at_position(spans, i).bbox;
    keys[i] = {b.y + b.height, b.x};
  }
  std::stable_sort(indices.begin(), indices.end(), [&](std::size_t a, std::size_t b) {
    if (auto c = platform::compare_f32_nan_greatest(keys[b].first, keys[a].first); c != 0) return c < 0;
    return platform::compare_f32_nan_greatest(keys[a].second, keys[b].second) < 0;
  });
}

float span_set_width(std::span<const TextSpan> spans, std::span<const std::size_t> indices) {
  if (indices.empty()) return 0.0f;
  float left = std::numeric_limits<float>::infinity();
  float right = -std::numeric_limits<float>::infinity();
  for (const std::size_t i : indices) {
    const Rect& b = spans::at_position(spans, i).bbox;
    left = std::fmin(left, b.x);
    right = std::fmax(right, b.x + b.width);
  }
  return std::fmax(right - left, 0.0f);  // NaN (inf - inf) gives 0
}

std::size_t count_distinct_line_tops(std::span<const TextSpan> spans, std::span<const std::size_t> indices) {
  std::vector<float> tops;
  tops.reserve(indices.size());
  for (const std::size_t i : indices) {
    const Rect& b = spans::at_position(spans, i).bbox;
    tops.push_back(b.y + b.height);
  }
  std::sort(tops.begin(), tops.end(), [](float a, float b) { return platform::compare_f32_nan_greatest(a, b) < 0; });
  std::size_t count = 0;
  float last = 0.0f;
  for (const float top : tops) {
    if (count > 0 && std::fabs(top - last) <= 2.0f) continue;
    last = top;
    ++count;
  }
  return count;
}

}  // namespace pdf_kolim
