#pragma once
// Counting routines over span positions shared by table detection and the
// reading-order cuts.
#include <cstddef>
#include <span>

namespace pdf_kolim {

// The largest of `start` and, for each position p of `positions`, the
// number of `references` (ascending) within [p - tolerance, p + tolerance],
// both ends included. Two bisections per position.
std::size_t densest_window_count(std::span<const float> positions, std::span<const float> references, float tolerance,
                                 std::size_t start);

}  // namespace pdf_kolim
