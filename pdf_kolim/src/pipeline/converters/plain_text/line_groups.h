#pragma once
// Lines rebuilt by position: every element joins the first line, in the
// order lines were opened, whose anchor (the y of its first member) lies
// within the element's half line; otherwise it opens a line of its own.
#include <cstddef>
#include <span>
#include <vector>

#include "pdf_kolim/reading_order.h"

namespace pdf_kolim {

struct LineGroup {
  float anchor = 0;
  std::vector<std::size_t> members;  // indices into the input, in input order
};

// The lines of elements at `ys` with half lines `halves` (same length), in
// the order they were opened. A sorted index of the anchors with the
// smallest opening number per range keeps this O(n log n) where a scan of
// every open line per element would be quadratic.
std::vector<LineGroup> group_lines(std::span<const float> ys, std::span<const float> halves);

// The elements at positions not marked in `reflowed` are put in line
// order: lines top down, each left to right; marked positions keep their
// element. Sequences of fewer than two elements stay as they are.
void order_by_lines(std::vector<const OrderedSpan*>& seq, const std::vector<bool>& reflowed);

// Half of max(font size, 1): how far from a line's y an element still
// counts as on it.
float half_line(const OrderedSpan& element);

}  // namespace pdf_kolim
