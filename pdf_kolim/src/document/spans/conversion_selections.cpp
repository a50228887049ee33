#include "document/spans/conversion_selections.h"

#include <algorithm>
#include <cmath>

#include "document/spans/result_lists.h"
#include "document/spans/span_text.h"

namespace pdf_kolim {

namespace {

// The passing spans are found first, so the copies go into a list of the
// exact size and no span is moved by its growth.
template <typename Pred>
std::vector<TextSpan> copies_where(std::span<const TextSpan> spans, Pred pred) {
  std::vector<const TextSpan*> passing;
  for (std::size_t k = 0; k < spans.size(); ++k) {
    if (pred(spans[k])) spans::append_result(passing, &spans[k], spans.size() - k);
  }
  std::vector<TextSpan> out;
  out.reserve(passing.size());
  for (const TextSpan* s : passing) out.push_back(*s);
  return out;
}

}  // namespace

std::vector<TextSpan> spans_outside_regions(std::span<const TextSpan> spans, std::span<const Rect> regions,
                                            RegionMatch mode, float threshold) {
  return copies_where(spans, [&](const TextSpan& s) {
    for (const Rect& r : regions) {
      if (bbox_matches_region(s, r, mode, threshold)) return false;
    }
    return true;
  });
}

std::vector<TextSpan> spans_in_region(std::span<const TextSpan> spans, const Rect& region, RegionMatch mode,
                                      float threshold) {
  return copies_where(spans, [&](const TextSpan& s) { return bbox_matches_region(s, region, mode, threshold); });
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
  std::vector<std::size_t> out;
  for (std::size_t i = start; i < end; ++i) {
    const Rect& b = spans::at_position(spans, i).bbox;
    if (std::isfinite(b.x) && std::isfinite(b.y) && std::isfinite(b.width))
      spans::append_result(out, i, std::min(end, spans.size()) - i);
  }
  return out;
}

}  // namespace pdf_kolim
