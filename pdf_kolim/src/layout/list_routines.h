#pragma once
// Small routines that pick, clone, reorder or split span lists (and other
// record lists) for the layout and document passes. Each keeps input order
// inside every list it returns.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

// The elements of `slots` moved out in the order `order` lists them. The
// order must be a permutation of the slot positions; anything else is an
// internal fault ("each index appears once"), never a read out of bounds.
template <typename T>
std::vector<T> apply_permutation(std::vector<T> slots, std::span<const std::size_t> order) {
  if (order.size() != slots.size()) throw std::logic_error("each index appears once");
  std::vector<bool> taken(slots.size(), false);
  std::vector<T> out;
  out.reserve(order.size());
  for (const std::size_t i : order) {
    if (i >= slots.size() || taken[i]) throw std::logic_error("each index appears once");
    taken[i] = true;
    out.push_back(std::move(slots[i]));
  }
  return out;
}

// Copies of the records at `indices`, in list order; an index past the end
// is an internal fault.
template <typename T>
std::vector<T> gather_clones(std::span<const T> items, std::span<const std::size_t> indices) {
  std::vector<T> out;
  out.reserve(indices.size());
  for (const std::size_t i : indices) {
    if (i >= items.size()) throw std::logic_error("gather_clones: index outside the list");
    out.push_back(items[i]);
  }
  return out;
}

// (the elements `pred` accepts, the others), each in input order.
template <typename T, typename Pred>
std::pair<std::vector<T>, std::vector<T>> split_by(std::vector<T> items, Pred pred) {
  std::pair<std::vector<T>, std::vector<T>> out;
  for (auto& item : items) {
    if (pred(std::as_const(item))) out.first.push_back(std::move(item));
    else out.second.push_back(std::move(item));
  }
  return out;
}

// (spans whose centre x + 0.5 * width lies strictly left of `split_x`, all
// others, NaN centres included).
std::pair<std::vector<TextSpan>, std::vector<TextSpan>> split_at_gutter(std::vector<TextSpan> spans, float split_x);

// (spans turned away from upright, NaN rotation included; upright spans,
// -0.0 included).
std::pair<std::vector<TextSpan>, std::vector<TextSpan>> split_rotated_spans(std::vector<TextSpan> spans);

// A font entry of kind 4 (a standard font) that is Symbol or ZapfDingbats:
// its first optional name says so, or its name does after the last '+'
// (a subset prefix, "ABCDEF+Symbol").
bool is_symbolic_standard_font(std::uint8_t kind, std::string_view name, std::optional<std::string_view> first_name);

}  // namespace pdf_kolim
