#pragma once
// Selections and projections over positions into a page's span list (and,
// for two of them, into the page text assembly's list of blocks). Each
// returns a new list in input order; positions come from the same list, so
// one past its end is an internal fault.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <unordered_set>
#include <vector>

#include "document/spans/span_text.h"
#include "layout/span_compare.h"
#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

// y / 3, rounded half away from zero, saturated (NaN gives 0). Inline:
// the row passes ask it of every span.
inline std::int32_t span_row_key(const TextSpan& span) { return row_band(span.bbox.y); }

// Positions in [start, end) whose span has non-blank text, finite x and a
// positive finite width.
std::vector<std::size_t> text_span_indices(std::span<const TextSpan> spans, std::size_t start, std::size_t end);
// Positions in [start, end) whose text starts (after white space) with one
// to three ASCII digits and "." or ")".
std::vector<std::size_t> numbered_marker_indices(std::span<const TextSpan> spans, std::size_t start,
                                                 std::size_t end);
// Positions in [start, end) of the blocks whose count is 0 / whose flag is
// false.
std::vector<std::size_t> zero_count_indices(std::size_t start, std::size_t end, std::span<const std::size_t> counts);
std::vector<std::size_t> unplaced_indices(std::size_t start, std::size_t end, const std::vector<bool>& placed);

// lo < y < hi.
std::vector<std::size_t> indices_in_y_band(std::span<const TextSpan> spans, std::span<const std::size_t> positions,
                                           float lo, float hi);
// |x - r| <= 6.
std::vector<std::size_t> indices_near_x(std::span<const TextSpan> spans, std::span<const std::size_t> positions,
                                        float r);
// lo < y < hi, row key not in `rows` (sorted ascending), position not in
// `taken`.
std::vector<std::size_t> fresh_row_indices(std::span<const TextSpan> spans, std::span<const std::size_t> positions,
                                           float lo, float hi, std::span<const std::int32_t> rows,
                                           const std::unordered_set<std::size_t>& taken);
// Left strip (`left`): x + width <= L + t; right strip: x >= R - t.
std::vector<std::size_t> margin_strip_indices(std::span<const TextSpan> spans, std::span<const std::size_t> positions,
                                              bool left, float left_edge, float right_edge, float tolerance);
std::vector<std::size_t> indices_not_in_set(std::span<const std::size_t> positions,
                                            const std::unordered_set<std::size_t>& set);

// More than one character once White_Space is trimmed from both ends.
bool holds_more_than_one_trimmed_char(std::string_view text);

// font_size of spans whose trimmed text has more than one character and
// whose font size is positive. Inline: the margin column asks it of every
// span, and two ends that are ASCII and not white space are two characters
// no trim takes away, whatever lies between them.
inline bool has_word_font_size(const TextSpan& span) {
  if (!(span.font_size > 0.0f)) return false;
  const std::string_view text = span.text;
  if (text.size() >= 2) {
    const auto first = static_cast<unsigned char>(text.front()), last = static_cast<unsigned char>(text.back());
    if (first < 0x80 && last < 0x80 && !spans::is_ascii_white_space(first) && !spans::is_ascii_white_space(last))
      return true;
  }
  return holds_more_than_one_trimmed_char(text);
}
std::vector<float> word_font_sizes(std::span<const TextSpan> spans, std::span<const std::size_t> positions);
// A height positive_heights keeps: finite and not 0. Inline: a pass that
// measures every span asks it alongside its other tests.
inline bool is_positive_height(float h) {
  // Two plain comparisons of |h|, which a NaN fails, instead of a finite
  // test and an inequality that must tell NaN apart.
  const float a = std::fabs(h);
  return (a > 0.0f) & (a < std::numeric_limits<float>::infinity());
}
// |height| where it is finite and not 0.
std::vector<float> positive_heights(std::span<const TextSpan> spans, std::span<const std::size_t> positions);
std::vector<float> top_edges_by_index(std::span<const TextSpan> spans, std::span<const std::size_t> positions);
std::vector<float> ys_by_index(std::span<const TextSpan> spans, std::span<const std::size_t> positions);
std::vector<float> xs_by_index(std::span<const TextSpan> spans, std::span<const std::size_t> positions);
// Sum of y (from -0) over the group's size; an empty group gives NaN.
std::vector<float> mean_y_per_group(std::span<const TextSpan> spans,
                                    std::span<const std::vector<std::size_t>> groups);
std::vector<const TextSpan*> span_refs_by_index(std::span<const TextSpan> spans,
                                                std::span<const std::size_t> positions);

// The elements at the first n positions (fewer when there are fewer).
template <typename T>
std::vector<const T*> first_refs_by_index(std::span<const T> items, std::span<const std::size_t> positions,
                                          std::size_t n) {
  std::vector<const T*> out;
  out.reserve(n < positions.size() ? n : positions.size());
  for (std::size_t k = 0; k < positions.size() && k < n; ++k) out.push_back(&spans::at_position(items, positions[k]));
  return out;
}

}  // namespace pdf_kolim
