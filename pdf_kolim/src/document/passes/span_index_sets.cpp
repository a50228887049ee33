#include "document/passes/span_index_sets.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <utility>

#include "document/spans/span_text.h"
#include "layout/sorting/major_runs_sort.h"
#include "layout/sorting/radix_pass.h"
#include "platform/float_order.h"

namespace pdf_kolim {

namespace {

using Keyed = PositionOrder::Keyed;

const Rect& box_of(const TextSpan& s) { return s.bbox; }
const Rect& box_of(const Rect& b) { return b; }

// Keys beside their index, for the listed entries only: a short list of a
// long page costs its own length.
template <typename Item>
KeyedList key_positions(std::span<const Item> items, std::span<const std::size_t> indices, std::vector<Keyed>& keyed) {
  keyed.clear();
  keyed.reserve(indices.size());
  KeyWatch watch;
  for (const std::size_t i : indices) {
    const std::uint64_t key = position_key(box_of(spans::at_position(items, i)));
    watch.add(key);
    keyed.push_back({key, i});
  }
  return watch.seen();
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

FrontBound front_bound(std::span<const std::uint64_t> keys, std::uint64_t lowest, std::size_t unsettled,
                       std::size_t wanted, std::uint64_t differing) {
  if (differing == 0) return {keys.front(), unsettled};
  constexpr std::uint64_t kDigit = kRadixBuckets - 1;
  const auto high_bit = static_cast<unsigned>(63 - std::countl_zero(differing));
  std::vector<std::uint64_t> shared;  // keys under `prefix`, once fewer than all
  bool all = true;
  // The digits taken and their bits; the bits above the first digit are
  // the same in every key.
  std::uint64_t fixed = high_bit == 63 ? 0 : ~std::uint64_t{0} << (high_bit + 1);
  std::uint64_t prefix = keys.front() & fixed;
  std::size_t below = 0;  // keys under a smaller prefix
  // The last digit may overlap the one before: bits every key left shares.
  for (unsigned shift = high_bit >= kRadixBits ? high_bit + 1 - kRadixBits : 0;;
       shift = shift > kRadixBits ? shift - kRadixBits : 0) {
    std::array<std::size_t, kRadixBuckets> count{};
    if (all && lowest == 0) {  // nothing settled yet, as most pages ask once
      for (const std::uint64_t key : keys) ++count[(key >> shift) & kDigit];
    } else if (all) {
      for (const std::uint64_t key : keys) count[(key >> shift) & kDigit] += key >= lowest;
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
    if (all && in_bucket < unsettled) {
      shared.reserve(in_bucket);
      for (const std::uint64_t key : keys) {
        if (key >= lowest && under_prefix(key)) shared.push_back(key);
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

void PositionOrder::keyed() {
  const KeyedList seen = keys_.seen();
  differing_ = seen.differing;
  if (seen.sorted) settle_all_in_order();
}

PositionOrder::PositionOrder(std::span<const TextSpan> spans, std::vector<std::size_t> indices)
    : listed_(std::move(indices)), keys_(listed_.size()) {
  PositionKeys::Writer writer = keys_.writer();
  for (const std::size_t i : listed_) writer.add(spans::at_position(spans, i).bbox);
  keys_.take(writer);
  keyed();
}

PositionOrder::PositionOrder(std::span<const TextSpan> spans) : PositionOrder(key_span_positions(spans)) {}

PositionOrder::PositionOrder(PositionKeys keys) : keys_(std::move(keys)) { keyed(); }

void PositionOrder::settle_all_in_order() {
  if (listed_.empty()) {
    order_.resize(size());
    std::iota(order_.begin(), order_.end(), std::size_t{0});
  } else {
    order_ = std::move(listed_);
  }
}

std::span<const std::size_t> PositionOrder::settled_through(std::size_t count) {
  const std::span<const std::uint64_t> keys = keys_.keys();
  const std::size_t n = keys.size();
  const std::size_t settled = order_.size();
  if (count > settled && settled < n) {
    // Asked for a small share of the rest: the entries with keys up to a
    // bound that at least the wanted ones lie under come first in the
    // order, and taking them in list order keeps ties as listed, so
    // sorting them settles the front.
    constexpr std::uint64_t kAll = std::numeric_limits<std::uint64_t>::max();
    const std::size_t unsettled = n - settled;
    const std::size_t wanted = count - settled;
    const FrontBound bound = wanted < unsettled / 4
                                 ? front_bound(keys, unsettled_from_, unsettled, wanted, differing_)
                                 : FrontBound{kAll, unsettled};
    std::vector<Keyed> front;
    front.reserve(bound.count);
    // Unsettled and within the bound, in one unsigned comparison.
    const std::uint64_t from = unsettled_from_, span = bound.key - from;
    for (std::size_t e = 0; e < n; ++e) {
      if (keys[e] - from <= span) front.push_back({keys[e], index_at(e)});
    }
    sort_keyed(front);
    if (order_.capacity() == 0) order_.reserve(n);
    for (const Keyed& k : front) order_.push_back(k.index);
    // The bound takes every key up to it, so past the greatest key all are settled.
    if (bound.key != kAll) unsettled_from_ = bound.key + 1;
  }
  return order_;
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
