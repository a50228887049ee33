#pragma once
// Measures and orders of a set of spans given by their positions in a
// page's span list: the position order (top down, then left to right), the
// width the set spans, and the number of distinct line tops in it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "document/passes/position_keys.h"
#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

// Stable: top edge (y + height) descending, a NaN top first; then x
// ascending, a NaN x last.
void sort_span_indices_by_position(std::vector<std::size_t>& indices, std::span<const TextSpan> spans);
// The same order over the spans' boxes alone, for a caller that keeps them
// in a list of their own.
void sort_span_indices_by_position(std::vector<std::size_t>& indices, std::span<const Rect> boxes);

// The same order, settled from the front as it is asked for: a reader that
// stops early sorts little more than what it read.
class PositionOrder {
 public:
  PositionOrder(std::span<const TextSpan> spans, std::vector<std::size_t> indices);
  // Every span of the list, in list order, with no index list to build.
  explicit PositionOrder(std::span<const TextSpan> spans);
  // The same with the keys of every span in list order taken over from a
  // pass that built them (key_span_positions(spans) would give the same).
  explicit PositionOrder(PositionKeys keys);
  std::size_t size() const { return keys_.keys().size(); }
  // The order with at least its first `count` entries (all of them past the
  // end) settled; the rest are not yet in place.
  std::span<const std::size_t> settled_through(std::size_t count);

  struct Keyed {
    std::uint64_t key;
    std::size_t index;
  };

 private:
  std::size_t index_at(std::size_t entry) const { return listed_.empty() ? entry : listed_[entry]; }
  // Takes what keying the entries learnt.
  void keyed();
  void settle_all_in_order();

  std::vector<std::size_t> listed_;  // the list's indices; empty when it is every span in order
  // One key per entry, in list order. The settled entries are those with
  // keys below `unsettled_from_`, which the order holds them in.
  PositionKeys keys_{0};
  std::uint64_t differing_ = 0;  // bits in which any two keys of the list differ
  std::uint64_t unsettled_from_ = 0;
  std::vector<std::size_t> order_;
};

// Largest right edge minus smallest x over the set (NaN values ignored), at
// least 0; 0 for an empty set.
float span_set_width(std::span<const TextSpan> spans, std::span<const std::size_t> indices);

// Top edges sorted ascending; a top within 2.0 of the last counted one does
// not count again (a NaN top always counts).
std::size_t count_distinct_line_tops(std::span<const TextSpan> spans, std::span<const std::size_t> indices);

}  // namespace pdf_kolim
