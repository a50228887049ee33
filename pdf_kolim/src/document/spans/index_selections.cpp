/*
 * Filters positions into a span list, or reads floats and pointers off the spans at given
 * positions. Selections over a range go through range_where, whose test receives the position
 * itself; most selections over a position list go through positions_where, which looks the span up
 * before the test. The plain float readers share project, which drops nothing. No state is kept
 * between calls, and results follow the order of the input positions.
 */
#include "document/spans/index_selections.h"

#include <algorithm>
#include <cmath>

#include "document/spans/column_gutter_inputs.h"
#include "document/spans/result_lists.h"
#include "document/spans/span_text.h"
#include "layout/span_compare.h"

namespace pdf_kolim {

using spans::at_position;

namespace {

// [start, end) clipped to nothing when reversed; an end past the list
// (`size` long) is a fault. The tests only read, so the fault is reported
// before the pass rather than where it would reach the end.
template <typename Pred>
std::vector<std::size_t> range_where(std::size_t start, std::size_t end, std::size_t size, Pred pred) {
  // An empty or reversed range returns before the bound check, so start 9 and end 9 on a list of 5
  // gives an empty result, not a fault. It also keeps the unsigned end - start below from
  // wrapping.
  if (start >= end) return {};
  if (end > size) spans::throw_position_outside_list();
  // The pass counts from 0, so both lambdas add start back: with start 4 and end 7, k = 0, 1, 2
  // stands for positions 4, 5, 6.
  return spans::select_results<std::size_t>(
      end - start, [&](std::size_t k) { return pred(start + k); }, [&](std::size_t k) { return start + k; });
}

template <typename Pred>
std::vector<std::size_t> positions_where(std::span<const TextSpan> spans, std::span<const std::size_t> positions,
                                         Pred pred) {
  // k is a place in `positions`, not in `spans`; the value handed back is the span position stored
  // there.
  return spans::select_results<std::size_t>(
      positions.size(), [&](std::size_t k) { return pred(at_position(spans, positions[k])); },
      [&](std::size_t k) { return positions[k]; });
}

template <typename Get>
std::vector<float> project(std::span<const TextSpan> spans, std::span<const std::size_t> positions, Get get) {
  std::vector<float> out(positions.size());
  float* const o = out.data();
  // Nothing is filtered, so out[k] belongs to positions[k] and callers can pair the two lists by
  // index.
  for (std::size_t k = 0; k < positions.size(); ++k) o[k] = get(at_position(spans, positions[k]));
  return out;
}

bool starts_with_numbered_marker(std::string_view text) {
  // A first byte that is ASCII, neither white space nor a digit, settles it
  // without the trim.
  if (!text.empty()) {
    // The cast matters where char is signed: a byte of 0x80 or more would turn negative and pass
    // as ASCII. Such a byte goes on to the trim, since it may begin a multi-byte white space.
    const auto first = static_cast<unsigned char>(text[0]);
    if (first < 0x80 && !spans::is_ascii_white_space(first) && !(first >= '0' && first <= '9')) return false;
  }
  text = platform::unicode::trim_white_space_start(text);
  // Counting stops at four digits, enough to tell three from too many: "123." stops at 3 and
  // passes, "1234." reaches 4 and is refused. Text that ends with its digits is refused too, which
  // keeps text[digits] within bounds.
  std::size_t digits = 0;
  while (digits < text.size() && digits < 4 && text[digits] >= '0' && text[digits] <= '9') ++digits;
  if (digits == 0 || digits > 3 || digits == text.size()) return false;
  return text[digits] == '.' || text[digits] == ')';
}

}  // namespace

// An ASCII text (most) is trimmed and counted in place.
bool holds_more_than_one_trimmed_char(std::string_view text) {
  if (spans::is_ascii_text(text)) {
    // In ASCII one byte is one character, so the byte distance is the count: " a " leaves start 1
    // and end 2, a length of 1, hence false. On all-blank text start meets end and the second loop
    // does not run.
    std::size_t start = 0, end = text.size();
    while (start < end && spans::is_ascii_white_space(static_cast<unsigned char>(text[start]))) ++start;
    while (end > start && spans::is_ascii_white_space(static_cast<unsigned char>(text[end - 1]))) --end;
    return end - start > 1;
  }
  return spans::char_count(platform::unicode::trim_white_space(text)) > 1;
}

std::vector<std::size_t> text_span_indices(std::span<const TextSpan> spans, std::size_t start, std::size_t end) {
  return range_where(start, end, spans.size(), [&](std::size_t i) { return is_measurable_span(spans[i]); });
}

std::vector<std::size_t> numbered_marker_indices(std::span<const TextSpan> spans, std::size_t start,
                                                 std::size_t end) {
  return range_where(start, end, spans.size(), [&](std::size_t i) { return starts_with_numbered_marker(spans[i].text); });
}

std::vector<std::size_t> zero_count_indices(std::size_t start, std::size_t end, std::span<const std::size_t> counts) {
  // The length of `counts` itself bounds `end`, as no span list is involved here.
  return range_where(start, end, counts.size(), [&](std::size_t i) { return counts[i] == 0; });
}

std::vector<std::size_t> unplaced_indices(std::size_t start, std::size_t end, const std::vector<bool>& placed) {
  return range_where(start, end, placed.size(), [&](std::size_t i) { return !placed[i]; });
}

std::vector<std::size_t> indices_in_y_band(std::span<const TextSpan> spans, std::span<const std::size_t> positions,
                                           float lo, float hi) {
  // Both bounds are strict, so a span exactly on lo or hi is left out; a NaN y fails as well.
  return positions_where(spans, positions, [&](const TextSpan& s) { return lo < s.bbox.y && s.bbox.y < hi; });
}

std::vector<std::size_t> indices_near_x(std::span<const TextSpan> spans, std::span<const std::size_t> positions,
                                        float r) {
  // The limit is inclusive: r = 100 keeps x from 94 to 106.
  return positions_where(spans, positions, [&](const TextSpan& s) { return std::fabs(s.bbox.x - r) <= 6.0f; });
}

std::vector<std::size_t> fresh_row_indices(std::span<const TextSpan> spans, std::span<const std::size_t> positions,
                                           float lo, float hi, std::span<const std::int32_t> rows,
                                           const std::unordered_set<std::size_t>& taken) {
  return spans::select_results<std::size_t>(
      positions.size(),
      [&](std::size_t k) {
        const std::size_t i = positions[k];
        const TextSpan& s = at_position(spans, i);
        // The band test goes first, so the row key and both lookups are worked out just for spans
        // inside the band.
        if (!(lo < s.bbox.y && s.bbox.y < hi)) return false;
        // The binary search needs `rows` ascending, or a used row can be missed. A row covers
        // about 3 units of y: y = 100 gives key 33, so with 33 in `rows` the span is dropped even
        // if its position is not in `taken`.
        return !((!rows.empty() && std::binary_search(rows.begin(), rows.end(), span_row_key(s))) || (!taken.empty() && taken.contains(i)));
      },
      [&](std::size_t k) { return positions[k]; });
}

std::vector<std::size_t> margin_strip_indices(std::span<const TextSpan> spans, std::span<const std::size_t> positions,
                                              bool left, float left_edge, float right_edge, float tolerance) {
  return positions_where(spans, positions, [&](const TextSpan& s) {
    // The left strip tests the right end of the box, the right strip its left end, so the whole
    // width has to lie in the margin, give or take the tolerance. With left_edge 50 and tolerance
    // 2, x = 20 and width = 30 ends at 50 and is kept.
    return left ? s.bbox.x + s.bbox.width <= left_edge + tolerance : s.bbox.x >= right_edge - tolerance;
  });
}

std::vector<std::size_t> indices_not_in_set(std::span<const std::size_t> positions,
                                            const std::unordered_set<std::size_t>& set) {
  // With nothing to exclude, the list is copied whole, duplicates included, without a lookup per
  // position.
  if (set.empty()) return std::vector<std::size_t>(positions.begin(), positions.end());
  return spans::select_results<std::size_t>(
      positions.size(), [&](std::size_t k) { return !set.contains(positions[k]); },
      [&](std::size_t k) { return positions[k]; });
}

std::vector<float> word_font_sizes(std::span<const TextSpan> spans, std::span<const std::size_t> positions) {
  // The test resolves the position through at_position; the value lambda indexes `spans` directly
  // and relies on that test having seen the same k.
  return spans::select_results<float>(
      positions.size(), [&](std::size_t k) { return has_word_font_size(at_position(spans, positions[k])); },
      [&](std::size_t k) { return spans[positions[k]].font_size; });
}

std::vector<float> positive_heights(std::span<const TextSpan> spans, std::span<const std::size_t> positions) {
  // The test looks at |height|, so a height of -12 passes and must be made positive again here,
  // coming out as 12.
  return spans::select_results<float>(
      positions.size(), [&](std::size_t k) { return is_positive_height(at_position(spans, positions[k]).bbox.height); },
      [&](std::size_t k) { return std::fabs(spans[positions[k]].bbox.height); });
}

std::vector<float> top_edges_by_index(std::span<const TextSpan> spans, std::span<const std::size_t> positions) {
  return project(spans, positions, [](const TextSpan& s) { return s.bbox.y + s.bbox.height; });
}

std::vector<float> ys_by_index(std::span<const TextSpan> spans, std::span<const std::size_t> positions) {
  return project(spans, positions, [](const TextSpan& s) { return s.bbox.y; });
}

std::vector<float> xs_by_index(std::span<const TextSpan> spans, std::span<const std::size_t> positions) {
  return project(spans, positions, [](const TextSpan& s) { return s.bbox.x; });
}

std::vector<float> mean_y_per_group(std::span<const TextSpan> spans,
                                    std::span<const std::vector<std::size_t>> groups) {
  std::vector<float> out;
  out.reserve(groups.size());
  for (const auto& group : groups) {
    // Starting from -0 leaves a sum of only -0 values at -0; starting from +0 would turn it into
    // +0.
    float sum = -0.0f;
    for (const std::size_t i : group) sum += at_position(spans, i).bbox.y;
    // An empty group still gets its slot, so out[g] stays matched to groups[g]; callers have to
    // expect the NaN.
    out.push_back(sum / static_cast<float>(group.size()));
  }
  return out;
}

std::vector<const TextSpan*> span_refs_by_index(std::span<const TextSpan> spans,
                                                std::span<const std::size_t> positions) {
  std::vector<const TextSpan*> out;
  out.reserve(positions.size());
  // The pointers refer to the caller's spans, so they last only as long as that storage is neither
  // moved nor freed.
  for (const std::size_t i : positions) out.push_back(&at_position(spans, i));
  return out;
}

}  // namespace pdf_kolim
