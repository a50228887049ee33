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

// The region test with its mode settled once per call, outside the span
// loop: `with_mode(test)` is called with the test for `mode` (any value
// past the named ones takes the minimum-overlap road, as the test does).
template <typename WithMode>
decltype(auto) with_region_test(RegionMatch mode, float threshold, WithMode with_mode) {
  switch (mode) {
    case RegionMatch::Intersects:
      return with_mode([threshold](const Rect& b, const Rect& r) [[gnu::always_inline]] {
        return box_matches_region(b, r, RegionMatch::Intersects, threshold);
      });
    case RegionMatch::Contained:
      return with_mode([threshold](const Rect& b, const Rect& r) [[gnu::always_inline]] {
        return box_matches_region(b, r, RegionMatch::Contained, threshold);
      });
    default:
      return with_mode([mode, threshold](const Rect& b, const Rect& r) [[gnu::always_inline]] {
        return box_matches_region(b, r, mode, threshold);
      });
  }
}

}  // namespace

std::vector<TextSpan> spans_outside_regions(std::span<const TextSpan> spans, std::span<const Rect> regions,
                                            RegionMatch mode, float threshold) {
  return with_region_test(mode, threshold, [&](auto matches) {
    return copies_where(spans, [&](const TextSpan& s) [[gnu::always_inline]] {
      for (const Rect& r : regions) {
        if (matches(s.bbox, r)) return false;
      }
      return true;
    });
  });
}

std::vector<TextSpan> spans_in_region(std::span<const TextSpan> spans, const Rect& region, RegionMatch mode,
                                      float threshold) {
  return with_region_test(mode, threshold, [&](auto matches) {
    return copies_where(spans, [&](const TextSpan& s) [[gnu::always_inline]] { return matches(s.bbox, region); });
  });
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
