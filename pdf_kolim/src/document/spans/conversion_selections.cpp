#include "document/spans/conversion_selections.h"

#include <algorithm>
#include <cmath>

#include "document/spans/result_lists.h"
#include "document/spans/span_text.h"

namespace pdf_kolim {

namespace {

// The passing spans are found first, so the copies go into a list of the
// exact size and no span is moved by its growth. A page's worth of spans
// is selected in one block, its pointers kept on the stack.
template <typename Pred>
std::vector<TextSpan> copies_where(std::span<const TextSpan> spans, Pred pred) {
  const auto pass = [&](std::size_t k) { return pred(spans[k]); };
  const auto pointer = [&](std::size_t k) { return &spans[k]; };
  std::vector<TextSpan> out;
  const auto copy = [&out](const TextSpan* const* first, std::size_t count) {
    out.reserve(out.size() + count);
    for (std::size_t i = 0; i < count; ++i) out.push_back(*first[i]);
  };
  if (spans.size() <= spans::kSelectionBlock) {
    spans::in_selection_blocks<const TextSpan*>(spans.size(), pass, pointer, copy);
    return out;
  }
  const std::vector<const TextSpan*> passing = spans::select_results<const TextSpan*>(spans.size(), pass, pointer);
  copy(passing.data(), passing.size());
  return out;
}

}  // namespace

std::vector<TextSpan> spans_outside_regions(std::span<const TextSpan> spans, std::span<const Rect> regions,
                                            RegionMatch mode, float threshold) {
  return copies_where(spans, [&](const TextSpan& s) {
    for (const Rect& r : regions) {
      if (box_matches_region(s.bbox, r, mode, threshold)) return false;
    }
    return true;
  });
}

std::vector<TextSpan> spans_in_region(std::span<const TextSpan> spans, const Rect& region, RegionMatch mode,
                                      float threshold) {
  return copies_where(spans, [&](const TextSpan& s) { return box_matches_region(s.bbox, region, mode, threshold); });
}

std::vector<TextSpan> rotated_spans(std::span<const TextSpan> spans) {
  return copies_where(spans, [](const TextSpan& s) { return s.rotation_degrees != 0.0f; });
}

std::vector<TextSpan> spans_in_vertical_band(std::span<const TextSpan> spans, float lower, float upper) {
  return copies_where(spans, [&](const TextSpan& s) {
    const float centre = s.bbox.y + s.bbox.height * 0.5f;
    return lower - 5.0f <= centre && centre <= upper + 5.0f;
  });
}

std::vector<TextSpan> spans_in_horizontal_range(std::span<const TextSpan> spans, float left, float right) {
  return copies_where(spans, [&](const TextSpan& s) {
    const float centre = s.bbox.x + s.bbox.width * 0.5f;
    return left <= centre && centre <= right;
  });
}

std::vector<std::size_t> finite_box_span_positions(std::span<const TextSpan> spans, std::size_t start,
                                                   std::size_t end) {
  if (start >= end) return {};
  // Nothing but the boxes is read, so a range past the list fails up front.
  if (end > spans.size()) spans::throw_position_outside_list();
  return spans::select_results<std::size_t>(
      end - start,
      [&](std::size_t k) {
        const Rect& b = spans[start + k].bbox;
        return std::isfinite(b.x) & std::isfinite(b.y) & std::isfinite(b.width);
      },
      [&](std::size_t k) { return start + k; });
}

}  // namespace pdf_kolim
