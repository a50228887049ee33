#pragma once
// The word clustering's gap, 0.3 of the median glyph box width of a page,
// selected only when a cut asks for it. With no NaN width the median is one
// of the widths, so no less than the least: a step within 0.3 of that is
// within the gap, and a page whose glyphs abut never selects the median.
#include <algorithm>
#include <optional>
#include <span>

#include "layout/split_words.h"
#include "pdf_kolim/text_span.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pdf_kolim {

class WordGap {
 public:
  // `page` = cut_page_glyphs(spans).
  WordGap(std::span<const TextSpan> spans, const PageGlyphs& page)
      : spans_(spans), page_(page), bounded_(!page.any_nan_width), bound_(0.3f * page.least_width) {}

  float value();
  // Whether the clustering cuts a word at a step of `step` from the glyph
  // before: the step, 0 at least, is past the gap (NaN always is).
  bool cuts_at(float step) {
    if (within_bound(step)) return false;
    return past_gap(std::max(step, 0.0f));
  }
  // Whether the step is within the bound the least width sets, where the
  // clustering never cuts: the part of cuts_at that needs no call.
  bool within_bound(float step) const { return bounded_ && std::max(step, 0.0f) <= bound_; }
#if defined(__SSE2__)
  // The same of four steps, a lane each, all ones where within (maxps
  // keeps its second operand unless the first is greater, as std::max
  // keeps the step).
  __m128 within_bound4(__m128 step) const {
    if (!bounded_) return _mm_setzero_ps();
    return _mm_cmple_ps(_mm_max_ps(_mm_setzero_ps(), step), _mm_set1_ps(bound_));
  }
#endif

 private:
  // The cut taken by the gap itself, out of line: keeping the call off
  // the caller's path keeps its loop state in registers.
  bool past_gap(float step);

  std::span<const TextSpan> spans_;
  const PageGlyphs& page_;
  std::optional<float> gap_;
  bool bounded_;
  float bound_;
};

}  // namespace pdf_kolim
