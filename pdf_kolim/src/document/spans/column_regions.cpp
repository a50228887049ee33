/*
 * Orders spans, measures sets of them and writes out a two-column region as left column, right
 * column and tail. The index-based functions check each index through at_position, while the sorts
 * compare floats with a rule that gives NaN a fixed place, since a plain `<` would break the
 * ordering a sort relies on. flush_column_region moves the spans out of `pending`, lets each
 * column set a lower limit for the other, and sorts the parts separately before appending them.
 */
#include "document/spans/column_regions.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

#include "document/spans/span_text.h"
#include "layout/span_compare.h"
#include "platform/float_order.h"

namespace pdf_kolim {

using platform::compare_f32_nan_greatest;

namespace {

float top_edge(const TextSpan& s) { return s.bbox.y + s.bbox.height; }

void sort_band_order(std::vector<TextSpan>& spans) {
  std::stable_sort(spans.begin(), spans.end(), [](const TextSpan& a, const TextSpan& b) {
    return compare_positions_reading_order(a.bbox.y, a.bbox.x, b.bbox.y, b.bbox.x) < 0;
  });
}

// Smallest y of the column; +inf when it has no number.
float lowest_y(const std::vector<TextSpan>& column) {
  // fmin passes over NaN, so one bad y does not spoil the minimum.
  float low = std::numeric_limits<float>::infinity();
  for (const TextSpan& s : column) low = std::fmin(low, s.bbox.y);
  return low;
}

// Moves the spans with y < limit to `tail`, in order.
void move_below(std::vector<TextSpan>& column, std::vector<TextSpan>& tail, float limit) {
  // Negated so that a span with a NaN y stays in its column.
  auto keep = std::stable_partition(column.begin(), column.end(), [&](const TextSpan& s) { return !(s.bbox.y < limit); });
  std::move(keep, column.end(), std::back_inserter(tail));
  column.erase(keep, column.end());
}

}  // namespace

void sort_span_indices_by_position(std::vector<std::size_t>& indices, std::span<const TextSpan> spans) {
  // Checks every index up front, because the comparator reads `spans` unchecked; a bad index fails
  // before anything is reordered.
  for (const std::size_t i : indices) (void)spans::at_position(spans, i);
  std::stable_sort(indices.begin(), indices.end(), [&](std::size_t a, std::size_t b) {
    // The operands are swapped, which makes the order descending and brings NaN, the greatest, to
    // the front.
    if (auto c = compare_f32_nan_greatest(top_edge(spans[b]), top_edge(spans[a])); c != 0) return c < 0;
    return compare_f32_nan_greatest(spans[a].bbox.x, spans[b].bbox.x) < 0;
  });
}

void sort_spans_by_rows(std::vector<TextSpan>& spans) {
  std::stable_sort(spans.begin(), spans.end(), [](const TextSpan& a, const TextSpan& b) {
    // Comparing rounded bands keeps the order transitive, which a tolerance on y would not. So 101
    // and 103 share band 34, while 100 falls in band 33.
    if (auto c = row_band(b.bbox.y) <=> row_band(a.bbox.y); c != 0) return c < 0;
    return compare_f32_nan_greatest(a.bbox.x, b.bbox.x) < 0;
  });
}

float span_set_width(std::span<const TextSpan> spans, std::span<const std::size_t> indices) {
  if (indices.empty()) return 0.0f;
  // NaN stands for no edge yet: fmin and fmax replace it with the first number they meet.
  float left = std::numeric_limits<float>::quiet_NaN();
  float right = std::numeric_limits<float>::quiet_NaN();
  for (const std::size_t i : indices) {
    const TextSpan& s = spans::at_position(spans, i);
    left = std::fmin(left, s.bbox.x);
    right = std::fmax(right, s.bbox.x + s.bbox.width);
  }
  const float width = right - left;
  // A NaN width fails the comparison and also gives 0.
  return width > 0.0f ? width : 0.0f;
}

std::size_t count_distinct_line_tops(std::span<const TextSpan> spans, std::span<const std::size_t> indices) {
  std::vector<float> tops;
  tops.reserve(indices.size());
  for (const std::size_t i : indices) tops.push_back(top_edge(spans::at_position(spans, i)));
  std::sort(tops.begin(), tops.end(), [](float a, float b) { return compare_f32_nan_greatest(a, b) < 0; });
  std::size_t count = 0;
  float last = 0.0f;
  for (const float top : tops) {
    // Measured from the last counted top, not the previous one: 100, 101.5 and 103 count as two.
    // The test of `count` keeps a first top near 0 from matching the initial `last`. NaN tops each
    // count.
    if (count > 0 && std::fabs(top - last) <= 2.0f) continue;
    ++count;
    last = top;
  }
  return count;
}

void flush_column_region(float split_x, std::vector<TextSpan>& pending, std::vector<TextSpan>& out) {
  if (pending.empty()) return;
  std::vector<float> heights;
  heights.reserve(pending.size());
  for (const TextSpan& s : pending) heights.push_back(s.bbox.height);
  // The upper middle for an even count: of 8, 10, 12 and 14 it takes 12.
  const auto mid = heights.begin() + static_cast<std::ptrdiff_t>(heights.size() / 2);
  std::nth_element(heights.begin(), mid, heights.end(),
                   [](float a, float b) { return compare_f32_nan_greatest(a, b) < 0; });
  // Also turns a NaN median into 1.
  const float h = std::fmax(*mid, 1.0f);

  std::vector<TextSpan> left, right, tail;
  for (TextSpan& s : pending) {
    (s.bbox.x + s.bbox.width * 0.5f < split_x ? left : right).push_back(std::move(s));
  }
  pending.clear();
  // With the right column's lowest y at 200 and h at 12, left spans below 188 go to the tail.
  if (right.size() >= 2) move_below(left, tail, lowest_y(right) - h);
  // Runs on the left column as already cut, so spans sent to the tail neither count towards the
  // two nor lower this limit.
  if (left.size() >= 2) move_below(right, tail, lowest_y(left) - h);
  for (auto* part : {&left, &right, &tail}) {
    sort_band_order(*part);
    std::move(part->begin(), part->end(), std::back_inserter(out));
  }
}

}  // namespace pdf_kolim
