/*
 * Turns the spans collected between two full-width lines into column order. Each span goes to the
 * left or right list by its centre, spans hanging below the other column are moved to a tail, and
 * the three lists are then sorted separately and appended.
 */
#include "document/passes/column_region.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "layout/span_compare.h"
#include "platform/float_order.h"

namespace pdf_kolim {

namespace {

// A NaN y is ignored by fmin; if no y is a number the result is infinity.
float lowest_y(const std::vector<TextSpan>& spans) {
  float low = std::numeric_limits<float>::infinity();
  for (const TextSpan& s : spans) low = std::fmin(low, s.bbox.y);
  return low;
}

// Moves the spans with y < limit to the end of `tail` (a NaN y stays).
void move_below(std::vector<TextSpan>& spans, std::vector<TextSpan>& tail, float limit) {
  std::vector<TextSpan> kept;
  kept.reserve(spans.size());
  for (TextSpan& s : spans) (s.bbox.y < limit ? tail : kept).push_back(std::move(s));
  spans = std::move(kept);
}

void append_all(std::vector<TextSpan>& from, std::vector<TextSpan>& out) {
  sort_spans_in_band_order(from);
  for (TextSpan& s : from) out.push_back(std::move(s));
}

}  // namespace

void sort_spans_in_band_order(std::vector<TextSpan>& spans) {
  std::stable_sort(spans.begin(), spans.end(), [](const TextSpan& a, const TextSpan& b) {
    return compare_positions_reading_order(a.bbox.y, a.bbox.x, b.bbox.y, b.bbox.x) < 0;
  });
}

void flush_column_region(float split_x, std::vector<TextSpan>& pending, std::vector<TextSpan>& out) {
  if (pending.empty()) return;
  std::vector<float> heights;
  heights.reserve(pending.size());
  for (const TextSpan& s : pending) heights.push_back(s.bbox.height);
  std::sort(heights.begin(), heights.end(),
            [](float a, float b) { return platform::compare_f32_nan_greatest(a, b) < 0; });
  float h = heights[heights.size() / 2];
  // Written as a negation so that a NaN median becomes 1 too.
  if (!(h >= 1.0f)) h = 1.0f;
  std::vector<TextSpan> left;
  std::vector<TextSpan> right;
  std::vector<TextSpan> tail;
  for (TextSpan& s : pending) (s.bbox.x + s.bbox.width * 0.5f < split_x ? left : right).push_back(std::move(s));
  pending.clear();
  // The order matters, since the right column is measured against the left one already trimmed.
  // With h 10, left ys 700, 690, 100 and right ys 700, 500, the first limit is 490 and sends 100
  // to the tail; the second is then 680 and sends 500 there as well.
  if (right.size() >= 2) move_below(left, tail, lowest_y(right) - h);
  if (left.size() >= 2) move_below(right, tail, lowest_y(left) - h);
  append_all(left, out);
  append_all(right, out);
  append_all(tail, out);
}

}  // namespace pdf_kolim
