#include "document/passes/span_index_sets.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "document/spans/span_text.h"
#include "layout/radix_pass.h"
#include "platform/float_order.h"

namespace pdf_kolim {

void sort_span_indices_by_position(std::vector<std::size_t>& indices, std::span<const TextSpan> spans) {
  // Keys beside their index, for the listed entries only: a short list of
  // a long page costs its own length. The key packs the descending top rank
  // over the x rank, so that integers compare as the floats do; the sort
  // keeps ties in list order.
  struct Keyed {
    std::uint64_t key;
    std::size_t index;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(indices.size());
  bool sorted = true;
  for (const std::size_t i : indices) {
    const Rect& b = spans::at_position(spans, i).bbox;
    const std::uint64_t key = std::uint64_t{~platform::f32_nan_greatest_rank(b.y + b.height)} << 32 |
                              platform::f32_nan_greatest_rank(b.x);
    sorted = sorted && (keyed.empty() || keyed.back().key <= key);
    keyed.push_back({key, i});
  }
  if (sorted) return;
  if (keyed.size() >= kRadixSortFrom) {
    std::vector<Keyed> scratch(keyed.size());
    for (unsigned shift = 0; shift < 64; shift += kRadixBits)
      radix_pass(keyed, scratch, [shift](const Keyed& k) { return (k.key >> shift) & (kRadixBuckets - 1); });
  } else {
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
  }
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
