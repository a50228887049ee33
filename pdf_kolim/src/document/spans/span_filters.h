#pragma once
// In-place filters over a page's span list. Each makes one forward pass:
// survivors keep their order and move down over the removed spans, which
// are destroyed; nothing moves before the first removal.
#include <cmath>
#include <cstddef>
#include <span>
#include <unordered_set>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

// Removes every span that overlaps a rectangle (all four edge tests strict,
// so touching edges and shared corners do not count). A NaN coordinate
// overlaps nothing, so such a span stays: erasing headers is not redaction.
void remove_spans_in_rects(std::vector<TextSpan>& spans, std::span<const Rect> rects);

// Keeps only the spans that overlap the region (strict; NaN is removed).
void retain_spans_in_rect(std::vector<TextSpan>& spans, float min_x, float max_x, float min_y, float max_y);

// Removes the spans marked as artifacts.
void drop_artifact_spans(std::vector<TextSpan>& spans);

// Finite x, y, width, height and font size: what drop_nonfinite_spans
// keeps. Inline: a pass that reads every span asks it beside its own tests.
// v - v is +0 for a finite v and NaN for any other, so the sum of the five
// differences is 0 exactly when all five are finite: one test, not five.
// With SSE2 the box's four floats are taken in one load.
inline bool has_finite_geometry(const TextSpan& span) {
  const Rect& b = span.bbox;
#if defined(__SSE2__)
  static_assert(sizeof(Rect) == 4 * sizeof(float), "a box is four floats side by side");
  const __m128 box = _mm_loadu_ps(&b.x);
  const __m128 size = _mm_set_ss(span.font_size);  // the other lanes 0
  const __m128 sum = _mm_add_ps(_mm_sub_ps(box, box), _mm_sub_ps(size, size));
  return _mm_movemask_ps(_mm_cmpunord_ps(sum, sum)) == 0;
#else
  return ((b.x - b.x) + (b.y - b.y)) + ((b.width - b.width) + (b.height - b.height)) +
             (span.font_size - span.font_size) ==
         0.0f;
#endif
}

// Removes spans with a non-finite x, y, width, height or font size.
void drop_nonfinite_spans(std::vector<TextSpan>& spans);

// `position` numbers the spans from its value on (advanced once per span);
// removes those whose number is in `positions`.
void remove_spans_by_index(std::vector<TextSpan>& spans, const std::unordered_set<std::size_t>& positions,
                           std::size_t& position);

// As remove_spans_by_index with a flag per number; a number past the end of
// `flags` keeps its span.
void remove_flagged_spans(std::vector<TextSpan>& spans, const std::vector<bool>& flags, std::size_t& position);

// Keeps the spans whose rotation is 0 (-0 included; NaN is removed).
void keep_upright_spans(std::vector<TextSpan>& spans);

// Removes spans whose text has no byte (a space is not empty).
void drop_empty_spans(std::vector<TextSpan>& spans);

// Moves the spans with y < a - b, in order, to the end of `below`; NaN y
// stays.
void move_spans_below(std::vector<TextSpan>& spans, std::vector<TextSpan>& below, float a, float b);

}  // namespace pdf_kolim
