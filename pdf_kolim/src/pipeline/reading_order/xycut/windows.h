#pragma once
// The densest window of a sorted list of positions: for each position p in
// turn, the positions within [p - tolerance, p + tolerance], both ends
// included; the first window with the greatest count wins.
#include <cstddef>
#include <optional>
#include <span>

namespace pdf_kolim::xycut {

struct Window {
  std::size_t count = 0;  // 0 when the list holds no number
  std::size_t begin = 0;  // the window is sorted[begin, end)
  std::size_t end = 0;
};

// `sorted` ascending with NaN last. Two bounds that only move forward.
Window densest_window(std::span<const float> sorted, float tolerance);

// At least densest_window(sorted positions, tolerance).count, from the
// positions in any order without sorting them: none when they are too
// spread out or too large to count by buckets, or not numbers.
std::optional<std::size_t> densest_window_bound(std::span<const float> positions, float tolerance);

// The mean of the window's positions, summed in list order.
float window_mean(std::span<const float> sorted, const Window& window);

}  // namespace pdf_kolim::xycut
