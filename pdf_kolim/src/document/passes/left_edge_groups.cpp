#include "document/passes/left_edge_groups.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <numeric>
#include <type_traits>

#include "layout/rank_words.h"
#include "platform/float_order.h"
#include "platform/read_ahead.h"

namespace pdf_kolim {

EdgeGroups left_edge_groups(std::span<const float> xs) {
  EdgeGroups out;
  std::vector<std::size_t>& order = out.order;
  order.resize(xs.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  if (xs.size() <= UINT32_MAX) {
    // The x rank over the index: distinct integers, so any sort gives the
    // stable order and needs no buffer; radix passes cost less on a long
    // list.
    std::vector<std::uint64_t> keyed(xs.size());
    for (std::size_t i = 0; i < xs.size(); ++i)
      keyed[i] = std::uint64_t{platform::f32_nan_greatest_rank(xs[i])} << 32 | i;
    if (keyed.size() >= kRadixSortFrom) radix_sort_rank_words(keyed);
    else std::sort(keyed.begin(), keyed.end());
    for (std::size_t k = 0; k < keyed.size(); ++k) order[k] = static_cast<std::size_t>(keyed[k] & UINT32_MAX);
  } else {
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return platform::compare_f32_nan_greatest(xs[a], xs[b]) < 0;
    });
  }
  std::size_t start = 0;
  for (std::size_t k = 1; k <= order.size(); ++k) {
    // A NaN step never starts a group.
    if (k == order.size() || xs[order[k]] - xs[order[k - 1]] > kLeftEdgeStep) {
      out.groups.push_back(std::span<const std::size_t>(order).subspan(start, k - start));
      start = k;
    }
  }
  return out;
}

namespace {

// `x_of(item)` the left edge of each item.
template <typename Item, typename XOf>
std::optional<std::vector<std::size_t>> counted_group_sizes(std::span<const Item> items, XOf x_of, float step,
                                                            std::size_t max_distinct) {
  // Edges of one rank are one value (NaNs aside, whose steps never start a
  // group, and -0 with 0, whose steps to any other value are the same), so
  // the steps between the distinct values in rank order start the groups
  // the sorted list would: a group's size is the count of its values.
  // A slot holds a rank, which gives back the value it ranks (a NaN or a
  // zero of either sign for those, whose steps are the same), and its
  // count: eight bytes, so that the table cleared first is half as long.
  struct Slot {
    std::uint32_t rank = 0;
    std::uint32_t count = 0;  // 0: empty
  };
  // A count that could pass its slot's width leaves the sizes to the sort.
  if (items.size() > UINT32_MAX) return std::nullopt;
  // Open addressing at most half full: a power of two of at least twice
  // the values the walk may meet.
  const std::size_t wanted = std::min(items.size(), max_distinct);
  const std::size_t slots = std::bit_ceil(2 * wanted + 2);
  const int shift = 64 - std::countr_zero(slots);
  std::vector<Slot> table(slots);
  std::size_t distinct = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // Span records lie far apart: the walk asks for those ahead of it.
    if constexpr (std::is_same_v<Item, TextSpan>) platform::read_ahead<&TextSpan::bbox>(items, i);
    const float x = x_of(items[i]);
    const std::uint32_t rank = platform::f32_nan_greatest_rank(x);
    std::size_t h = static_cast<std::size_t>((std::uint64_t{rank} * 0x9E3779B97F4A7C15ull) >> shift);
    while (table[h].count != 0 && table[h].rank != rank) h = (h + 1) & (slots - 1);
    Slot& slot = table[h];
    if (slot.count == 0) {
      if (++distinct > max_distinct) return std::nullopt;
      slot.rank = rank;
    }
    ++slot.count;
  }
  std::erase_if(table, [](const Slot& s) { return s.count == 0; });
  std::sort(table.begin(), table.end(), [](const Slot& a, const Slot& b) { return a.rank < b.rank; });
  std::vector<std::size_t> sizes;
  const auto x_at = [&](std::size_t k) { return platform::f32_from_rank(table[k].rank); };
  for (std::size_t k = 0; k < table.size(); ++k) {
    if (k == 0 || x_at(k) - x_at(k - 1) > step) sizes.push_back(0);
    sizes.back() += table[k].count;
  }
  return sizes;
}

}  // namespace

std::optional<std::vector<std::size_t>> counted_left_edge_group_sizes(std::span<const float> xs,
                                                                      std::size_t max_distinct) {
  return counted_group_sizes(xs, [](float x) { return x; }, kLeftEdgeStep, max_distinct);
}

std::optional<std::vector<std::size_t>> counted_group_sizes_by_step(std::span<const float> xs, float step,
                                                                    std::size_t max_distinct) {
  return counted_group_sizes(xs, [](float x) { return x; }, step, max_distinct);
}

std::optional<std::vector<std::size_t>> counted_left_edge_group_sizes(std::span<const TextSpan> spans,
                                                                      std::size_t max_distinct) {
  return counted_group_sizes(spans, [](const TextSpan& s) { return s.bbox.x; }, kLeftEdgeStep, max_distinct);
}

}  // namespace pdf_kolim
