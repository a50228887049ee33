#include "document/passes/span_index_sets.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "document/spans/span_text.h"
#include "layout/major_runs_sort.h"
#include "layout/radix_pass.h"
#include "platform/float_order.h"

namespace pdf_kolim {

namespace {

using Keyed = PositionOrder::Keyed;

const Rect& box_of(const TextSpan& s) { return s.bbox; }
const Rect& box_of(const Rect& b) { return b; }

// The descending top rank over the x rank, so that integers compare as the
// floats do. Keys beside their index, for the listed entries only: a short
// list of a long page costs its own length. Whether they came in order.
template <typename Item>
bool key_positions(std::span<const Item> items, std::span<const std::size_t> indices, std::vector<Keyed>& keyed) {
  keyed.clear();
  keyed.reserve(indices.size());
  bool sorted = true;
  for (const std::size_t i : indices) {
    const Rect& b = box_of(spans::at_position(items, i));
    const std::uint64_t key = std::uint64_t{~platform::f32_nan_greatest_rank(b.y + b.height)} << 32 |
                              platform::f32_nan_greatest_rank(b.x);
    sorted = sorted && (keyed.empty() || keyed.back().key <= key);
    keyed.push_back({key, i});
  }
  return sorted;
}

// Stable by key: ties keep list order.
void sort_keyed(std::vector<Keyed>& keyed) {
  if (keyed.size() >= kRadixSortFrom) {
    // The spans of one top mostly come left to right already.
    sort_by_major_then_minor_runs(
        keyed, 32, [](const Keyed& k) { return k.key >> 32; }, [](const Keyed& k) { return k.key; });
  } else {
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
  }
}

template <typename Item>
void sort_indices_by_position(std::vector<std::size_t>& indices, std::span<const Item> items) {
  std::vector<Keyed> keyed;
  if (key_positions(items, indices, keyed)) return;
  sort_keyed(keyed);
  for (std::size_t k = 0; k < keyed.size(); ++k) indices[k] = keyed[k].index;
}

}  // namespace

void sort_span_indices_by_position(std::vector<std::size_t>& indices, std::span<const TextSpan> spans) {
  sort_indices_by_position(indices, spans);
}

void sort_span_indices_by_position(std::vector<std::size_t>& indices, std::span<const Rect> boxes) {
  sort_indices_by_position(indices, boxes);
}

PositionOrder::PositionOrder(std::span<const TextSpan> spans, std::vector<std::size_t> indices)
    : order_(std::move(indices)) {
  if (key_positions(spans, std::span<const std::size_t>(order_), rest_)) {
    settled_ = order_.size();
    rest_.clear();
  }
}

std::span<const std::size_t> PositionOrder::settled_through(std::size_t count) {
  const std::size_t n = order_.size();
  if (count > settled_ && settled_ < n) {
    std::vector<Keyed>& rest = rest_;
    // Asked for a small share of the rest: the entries with keys up to the
    // count-th smallest come first in the order, and a stable split keeps
    // both parts in list order, so sorting the front settles it.
    const std::size_t wanted = count - settled_;
    if (wanted < rest.size() / 4) {
      std::vector<std::uint64_t> keys(rest.size());
      for (std::size_t k = 0; k < rest.size(); ++k) keys[k] = rest[k].key;
      const auto nth = keys.begin() + static_cast<std::ptrdiff_t>(wanted - 1);
      std::nth_element(keys.begin(), nth, keys.end());
      const std::uint64_t last = *nth;
      std::vector<Keyed> front;
      std::size_t back = 0;
      for (const Keyed& k : rest) {
        if (k.key <= last) front.push_back(k);
        else rest[back++] = k;
      }
      rest.resize(back);
      sort_keyed(front);
      for (const Keyed& k : front) order_[settled_++] = k.index;
    } else {
      sort_keyed(rest);
      for (const Keyed& k : rest) order_[settled_++] = k.index;
      rest.clear();
    }
  }
  return std::span<const std::size_t>(order_).first(settled_);
}

float span_set_width(std::span<const TextSpan> spans, std::span<const std::size_t> indices) {
  if (indices.empty()) return 0.0f;
  float left = std::numeric_limits<float>::infinity();
  float right = -std::numeric_limits<float>::infinity();
  for (const std::size_t i : indices) {
    const Rect& b = spans::at_position(spans, i).bbox;
    left = platform::f32_min_ignoring_nan(left, b.x);
    right = platform::f32_max_ignoring_nan(right, b.x + b.width);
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
