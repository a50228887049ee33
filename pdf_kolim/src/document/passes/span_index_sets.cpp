#include "document/passes/span_index_sets.h"

#include <algorithm>
#include <array>
#include <bit>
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

// What keying a list learnt of it: whether the keys came in order, and
// the bits in which any two of them differ.
struct KeyedList {
  bool sorted;
  std::uint64_t differing;
};

// The descending top rank over the x rank, so that integers compare as the
// floats do. Keys beside their index, for the listed entries only: a short
// list of a long page costs its own length.
template <typename Item>
KeyedList key_positions(std::span<const Item> items, std::span<const std::size_t> indices, std::vector<Keyed>& keyed) {
  keyed.clear();
  keyed.reserve(indices.size());
  bool sorted = true;
  std::uint64_t any = 0, every = ~std::uint64_t{0};
  for (const std::size_t i : indices) {
    const Rect& b = box_of(spans::at_position(items, i));
    const std::uint64_t key = std::uint64_t{~platform::f32_nan_greatest_rank(b.y + b.height)} << 32 |
                              platform::f32_nan_greatest_rank(b.x);
    sorted = sorted && (keyed.empty() || keyed.back().key <= key);
    any |= key;
    every &= key;
    keyed.push_back({key, i});
  }
  return {sorted, any ^ every};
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

// A key bound with at least `wanted` (> 0) keys at or below it, and how
// many are: found a digit at a time from the highest bit in which keys
// differ (`differing`, or more bits), each digit counted over the keys that
// share the digits above it, and taken once its bucket holds no more than
// `wanted` keys. The front it marks may run past `wanted`, which the order
// allows; on most pages one count over the keys finds it, where a
// selection would move them all about.
struct FrontBound {
  std::uint64_t key;
  std::size_t count;
};

FrontBound front_bound(std::span<const Keyed> keyed, std::size_t wanted, std::uint64_t differing) {
  if (differing == 0) return {keyed.front().key, keyed.size()};
  constexpr std::uint64_t kDigit = kRadixBuckets - 1;
  const auto high_bit = static_cast<unsigned>(63 - std::countl_zero(differing));
  std::vector<std::uint64_t> shared;  // keys under `prefix`, once fewer than all
  bool all = true;
  // The digits taken and their bits; the bits above the first digit are
  // the same in every key.
  std::uint64_t fixed = high_bit == 63 ? 0 : ~std::uint64_t{0} << (high_bit + 1);
  std::uint64_t prefix = keyed.front().key & fixed;
  std::size_t below = 0;  // keys under a smaller prefix
  // The last digit may overlap the one before: bits every key left shares.
  for (unsigned shift = high_bit >= kRadixBits ? high_bit + 1 - kRadixBits : 0;;
       shift = shift > kRadixBits ? shift - kRadixBits : 0) {
    std::array<std::size_t, kRadixBuckets> count{};
    if (all) {
      for (const Keyed& k : keyed) ++count[(k.key >> shift) & kDigit];
    } else {
      for (const std::uint64_t key : shared) ++count[(key >> shift) & kDigit];
    }
    std::uint64_t digit = 0;
    while (below + count[digit] < wanted) below += count[digit++];
    prefix |= digit << shift;
    fixed |= kDigit << shift;
    const std::size_t in_bucket = count[digit];
    if (in_bucket <= wanted || shift == 0) return {prefix | ~fixed, below + in_bucket};
    const auto under_prefix = [&](std::uint64_t key) { return (key & fixed) == prefix; };
    if (all && in_bucket < keyed.size()) {
      shared.reserve(in_bucket);
      for (const Keyed& k : keyed) {
        if (under_prefix(k.key)) shared.push_back(k.key);
      }
      all = false;
    } else if (!all && in_bucket < shared.size()) {
      std::erase_if(shared, [&](std::uint64_t key) { return !under_prefix(key); });
    }
  }
}

template <typename Item>
void sort_indices_by_position(std::vector<std::size_t>& indices, std::span<const Item> items) {
  std::vector<Keyed> keyed;
  if (key_positions(items, indices, keyed).sorted) return;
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
  const KeyedList keyed = key_positions(spans, std::span<const std::size_t>(order_), rest_);
  differing_ = keyed.differing;
  if (keyed.sorted) {
    settled_ = order_.size();
    rest_.clear();
  }
}

std::span<const std::size_t> PositionOrder::settled_through(std::size_t count) {
  const std::size_t n = order_.size();
  if (count > settled_ && settled_ < n) {
    std::vector<Keyed>& rest = rest_;
    // Asked for a small share of the rest: the entries with keys up to a
    // bound that at least the wanted ones lie under come first in the
    // order, and a stable split keeps both parts in list order, so sorting
    // the front settles it.
    const std::size_t wanted = count - settled_;
    if (wanted < rest.size() / 4) {
      const FrontBound bound = front_bound(rest, wanted, differing_);
      std::vector<Keyed> front;
      front.reserve(bound.count);
      std::size_t back = 0;
      for (const Keyed& k : rest) {
        if (k.key <= bound.key) front.push_back(k);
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
