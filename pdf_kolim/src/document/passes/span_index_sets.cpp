#include "document/passes/span_index_sets.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "document/spans/span_text.h"
#include "platform/float_order.h"

namespace pdf_kolim {

void sort_span_indices_by_position(std::vector<std::size_t>& indices, std::span<const TextSpan> spans) {
  // Keys beside their index, for the listed entries only: a short list of
  // a long page costs its own length.
  struct Keyed {
    float top, x;
    std::size_t index;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(indices.size());
  for (const std::size_t i : indices) {
    const Rect& b = spans::at_position(spans, i).bbox;
    keyed.push_back({b.y + b.height, b.x, i});
  }
  const auto before = [](const Keyed& a, const Keyed& b) {
    if (auto c = platform::compare_f32_nan_greatest(b.top, a.top); c != 0) return c < 0;
    return platform::compare_f32_nan_greatest(a.x, b.x) < 0;
  };
  if (std::is_sorted(keyed.begin(), keyed.end(), before)) return;
  std::stable_sort(keyed.begin(), keyed.end(), before);
  for (std::size_t k = 0; k < keyed.size(); ++k) indices[k] = keyed[k].index;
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
